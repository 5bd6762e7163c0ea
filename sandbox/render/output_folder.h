// Output files that lose nothing and touch nothing else. Each file is written to a temporary file
// in the folder of its final name and checked; once every file of the run is ready, the file system
// is flushed to disk and checked, and only then is each renamed over its final name. A rename within one folder never
// crosses a file system, so this works on any mount point and through a symlinked folder.
//
// Temporary files are named ".<name>.spindrel-<pid>.tmp". They are removed when the run fails or
// is interrupted; those of a run that was killed outright are removed by the next run into the
// same folder (once that process is gone).
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sandbox/host/result.h"

namespace sandbox {

class OutputFolder {
 public:
  // Creates `folder` and its parents if missing, checks that a file can be created in it, removes
  // temporary files that killed runs left there, and checks each of `names` (the files the run will
  // write): absent, a regular file, or a symlink to one (followed: the file it names is replaced).
  // Anything else (folder, FIFO, device, socket) is refused as BadInput and left as it is.
  // Messages name the files in the folder as `shownAs` ("" for the current folder).
  static Result<OutputFolder> open(const std::string& folder, const std::vector<std::string>& names,
                                   const std::string& shownAs);

  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&&) = delete;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  // Removes every temporary file not yet published.
  ~OutputFolder();

  // Writes `bytes` as the next version of `name` (one of the names given to open) to its
  // temporary file, every write and the close checked. Fails with Environment, naming the output.
  Result<void> stage(const std::string& name, std::string_view bytes);
  // Encodes `surface` as a PNG and stages it.
  Result<void> stagePng(const std::string& name, cairo_surface_t* surface);
  // Flushes the staged files to disk, then renames each over its final name, in the order staged.
  Result<void> publish();
  // Removes the regular files of the folder that `isOld` picks, except the ones this run wrote.
  Result<void> removeOld(const std::function<bool(const std::string&)>& isOld);

  const std::filesystem::path& path() const { return folder_; }

  // The temporary name of `name` for process `pid`, and whether a file name is such a name (the pid
  // of its writer in `pid`).
  static std::string temporaryName(const std::string& name, long pid);
  static bool isTemporaryName(const std::string& fileName, long& pid);

 private:
  struct Staged {
    std::filesystem::path temporary;
    std::filesystem::path target;
  };
  explicit OutputFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
  std::string shownAs_;
  std::unordered_map<std::string, std::filesystem::path> targets_;  // name -> the file it replaces
  std::vector<Staged> staged_;
};

// Writes one file so that nothing is lost (see OutputFolder), creating its folder if missing.
Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

// A PNG of `surface`, encoded in memory.
Result<std::string> encodePng(cairo_surface_t* surface);

}  // namespace sandbox
