// What swapping a plugin's module for a rebuilt one needs from the file system: a stamp that tells a
// rewritten module file from one left alone, and a private folder of copies, so that every load goes
// through a copy and a build can rewrite the module file at any time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A folder of this process's own under the system's temporary folder, holding the private copies of
// module files; it goes, with whatever is left in it, when the object does. Making one removes those
// of processes that no longer run (killed before they could remove theirs).
class ModuleCopies {
 public:
  // Makes the folder ("spindrel-modules-<process id>"); an environment failure when it cannot, or
  // when the temporary folder is on a noexec mount (the line says so and names TMPDIR).
  static Result<std::unique_ptr<ModuleCopies>> create();
  ~ModuleCopies();
  ModuleCopies(const ModuleCopies&) = delete;
  ModuleCopies& operator=(const ModuleCopies&) = delete;

  // Copies the file at `path` under a name not used before in this folder, reading it once, and
  // checks the bytes it copied as checkModuleFile checks a module file (module_file.h): the path of
  // the copy and the file's stamp as it was copied. A file that is not a module this host can load,
  // cannot be read or changed while it was copied is refused (bad input, naming `path`, the copy
  // removed); a full temporary folder is told as "no space left", naming it.
  Result<std::pair<std::string, FileStamp>> copy(const std::string& path);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit ModuleCopies(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
  int copies_ = 0;
};

}  // namespace sandbox
