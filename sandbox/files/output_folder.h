// Output files that lose nothing and touch nothing else. Each file is written to a temporary file
// in the folder of its final name and checked; once every file of the run is ready, the file system
// is flushed to disk and checked, and only then is each renamed over its final name. A rename within
// one folder never crosses a file system, so this works on any mount point and through a symlinked
// folder. Publishing is all or nothing: a file that replaces another is swapped with it, so that the
// old one stays at hand until every rename has succeeded; if one fails, those already made are
// undone and the folder is left as it was. An old file whose undo fails is never deleted: the
// failure says which name now holds it.
//
// Temporary files are named ".<name>.spindrel-<pid>.tmp" (a name too long for that keeps its head
// and gets a hash of the whole, so that every legal final name has one). They are removed when the
// run fails or is interrupted; a process ending at once removes them from a signal handler
// (endAtOnce); those of a run that was killed outright are removed by the next run into the same
// folder (once that process is gone). A streamed file (startStream) grows under
// ".<name>.spindrel-<pid>.partial" instead, which no clean-up of another run touches: if the
// process dies, what it held so far stays.
//
// Whether this process has published belongs to the process, not to a folder object: it is set
// inside publish(), never cleared, and read by the command's stop line (published()). No lock is
// held across a call that can block on the file system.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sandbox/core/result.h"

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
  // Removes every temporary file not yet published, except one that holds an old file.
  ~OutputFolder();

  // Writes `bytes` as the next version of `name` (one of the names given to open) to its
  // temporary file, every write and the close checked. Fails with Environment, naming the output.
  Result<void> stage(const std::string& name, std::string_view bytes);
  // A file written as the run goes: startStream creates its partial file, append adds to it (each
  // call reaches the file system before it returns), and stage() then adds its bytes, closes it and
  // stages it like any other. Fails with Environment, naming the output.
  Result<void> startStream(const std::string& name);
  Result<void> append(const std::string& name, std::string_view bytes);
  // Flushes the staged files to disk, then renames each over its final name, in the order staged.
  // If a rename fails, the ones already made are undone (the old files back in place, new names
  // removed) and the failure names the file that could not be moved and why.
  Result<void> publish();
  // Removes the regular files of the folder that `isOld` picks, except the ones this run wrote.
  Result<void> removeOld(const std::function<bool(const std::string&)>& isOld);

  const std::filesystem::path& path() const { return folder_; }

  // The temporary name of `name` for process `pid`, and whether a file name is such a name (the pid
  // of its writer in `pid`); the partial name of a streamed file.
  static std::string temporaryName(const std::string& name, long pid);
  static bool isTemporaryName(const std::string& fileName, long& pid);
  static std::string partialName(const std::string& name, long pid);

  // Whether this process has put any output in place (and not taken it back). Async-signal-safe.
  static bool published() noexcept;

  // For a process about to end at once, from a signal handler (async-signal-safe). Unless a publish
  // is in progress, no file can be staged or published any more, and the temporary files of every
  // folder alive are removed, except while a file system call of this process is in progress (it
  // may be blocked on that file system) or when one holds an old file whose undo failed.
  struct AtOnceEnd {
    bool publishing = false;          // a publish was in progress: nothing was done
    bool temporariesRemoved = false;  // every temporary file is gone
  };
  static AtOnceEnd endAtOnce() noexcept;

  // For tests: a step of publish() that fails on purpose. Called with "place" or "undo" and the
  // output's name before the step; a non-zero errno makes the step fail with it. Null: none.
  using FaultSeam = int (*)(std::string_view step, const std::string& name);
  static void setFaultSeamForTests(FaultSeam seam);

  struct Staged;

 private:
  explicit OutputFolder(std::filesystem::path folder);

  std::filesystem::path folder_;
  std::string shownAs_;
  std::unordered_map<std::string, std::filesystem::path> targets_;  // name -> the file it replaces
  std::vector<Staged> staged_;
  std::vector<int> sweepSlots_;  // this folder's entries in the table endAtOnce walks
  bool moved_ = false;
};

// Writes one file so that nothing is lost (see OutputFolder), creating its folder if missing.
Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

}  // namespace sandbox
