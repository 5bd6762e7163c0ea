// Output files that lose nothing and touch nothing else. Each file is written to a temporary file
// in the folder of its final name and checked; once every file of the run is ready, the file system
// is flushed to disk and checked, and only then is each renamed over its final name. A rename within
// one folder never crosses a file system, so this works on any mount point and through a symlinked
// folder. Publishing is all or nothing: a file that replaces another is swapped with it, so that the
// old one stays at hand until every rename has succeeded; if one fails, those already made are
// undone and the folder is left as it was.
//
// Temporary files are named ".<name>.spindrel-<pid>.tmp" (a name too long for that keeps its head
// and gets a hash of the whole, so that every legal final name has one). They are removed when the
// run fails or is interrupted, even by another thread while this one is busy elsewhere
// (abandonUnpublished); those of a run that was killed outright are removed by the next run into
// the same folder (once that process is gone).
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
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
  // Anything else (folder, FIFO, device, socket, a symlink that leads nowhere) is refused as
  // BadInput and left as it is.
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
  // If a rename fails, the ones already made are undone (the old files back in place, new names
  // removed) and the failure names the file that could not be moved and why.
  Result<void> publish();
  // Removes the regular files of the folder that `isOld` picks, except the ones this run wrote.
  Result<void> removeOld(const std::function<bool(const std::string&)>& isOld);

  const std::filesystem::path& path() const { return folder_; }

  // The temporary name of `name` for process `pid`, and whether a file name is such a name (the pid
  // of its writer in `pid`).
  static std::string temporaryName(const std::string& name, long pid);
  static bool isTemporaryName(const std::string& fileName, long& pid);

  // For a process about to end at once, from any thread: unless files have already been published,
  // removes the temporary files of every OutputFolder and returns true, leaving no thread able to
  // stage or publish again. Waits for a publish in progress; returns false (removing nothing) while
  // a folder that has published is alive, as that run's outputs are then in place.
  static bool abandonUnpublished();
  // Whether an OutputFolder alive in this process has published (waits for a publish in progress).
  static bool anyPublished();

  struct Staged;

 private:
  explicit OutputFolder(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::string shownAs_;
  std::unordered_map<std::string, std::filesystem::path> targets_;  // name -> the file it replaces
  // Heap-held so that its address, which abandonUnpublished walks, survives moves of the folder.
  std::unique_ptr<std::vector<Staged>> staged_;
  bool published_ = false;
};

// Writes one file so that nothing is lost (see OutputFolder), creating its folder if missing.
Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

// A PNG of `surface`, encoded in memory.
Result<std::string> encodePng(cairo_surface_t* surface);

}  // namespace sandbox
