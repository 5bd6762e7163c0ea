// The private copies the live window loads a module from, so that a build can rewrite the module file
// at any time, and the stamp that tells a rewritten file from one left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "sandbox/core/result.h"

namespace sandbox {

// A file as it is now, to tell a rewritten file from one left alone.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;                        // bytes
  std::filesystem::file_time_type modified = {};  // last write
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path);

// A folder "spindrel-modules-<process id>" under the temporary folder, gone with the object; making
// one removes those of processes killed before they could remove theirs.
class ModuleCopies {
 public:
  // An environment failure when the folder cannot be made or lies on a noexec mount (naming TMPDIR).
  static Result<std::unique_ptr<ModuleCopies>> create();
  ~ModuleCopies();
  ModuleCopies(const ModuleCopies&) = delete;
  ModuleCopies& operator=(const ModuleCopies&) = delete;

  // Copies the file at `path` under a new name, reading it once, and checks the bytes copied as
  // moduleFileProblem does (module_file.h): the copy's path and the stamp it was copied at. A file
  // that is no loadable module, cannot be read or changed meanwhile is bad input naming `path`, the
  // copy removed; a full temporary folder is said as such.
  Result<std::pair<std::string, FileStamp>> copy(const std::string& path);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit ModuleCopies(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
  int copies_ = 0;
};

}  // namespace sandbox
