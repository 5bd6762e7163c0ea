// Output files that lose nothing and touch nothing else: each is written beside its final name,
// flushed to disk, and renamed into place with the run's other files, all or nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sandbox/core/result.h"

namespace sandbox {

// Files are staged as ".<name>.spindrel-<pid>.tmp", which the next run into the folder removes once
// that process has ended; a streamed file grows as "....partial", which no run removes, so that a
// recording outlives a process that died.
class OutputFolder {
 public:
  // Makes `folder` if missing, checks that a file can be made in it, removes the temporary files of
  // ended runs, and refuses (BadInput, left as it is) any of `names` that is not absent, a regular
  // file or a symlink to one (followed). Messages name the files as in `shownAs` ("": the current one).
  static Result<OutputFolder> open(const std::string& folder, const std::vector<std::string>& names,
                                   const std::string& shownAs);
  OutputFolder(OutputFolder&&) noexcept = default;
  OutputFolder& operator=(OutputFolder&&) = delete;
  ~OutputFolder();  // removes what was staged and not published

  // Writes `bytes` as the next version of `name` (one given to open), flushed to disk. A streamed file
  // (startStream, then append as the run goes) gets `bytes` last.
  Result<void> stage(const std::string& name, std::string_view bytes);
  Result<void> startStream(const std::string& name);
  Result<void> append(const std::string& name, std::string_view bytes);
  // Renames the staged files into place in the order staged. If one fails, those already moved are
  // taken back (each old file keeps a second name until the end) and the line names the file. A
  // streamed file that another process changed is not published, and is kept.
  Result<void> publish();
  // Removes the regular files of the folder that `isOld` picks, except this run's.
  Result<void> removeOld(const std::function<bool(const std::string&)>& isOld);

  static std::string temporaryName(const std::string& name, long pid);
  static bool isTemporaryName(const std::string& fileName, long& pid);  // its writer in `pid`
  static std::string partialName(const std::string& name, long pid);

  // For the stop line, async-signal-safe: whether this process has put an output in place (never
  // cleared), is moving outputs into place, has temporary files.
  static bool published() noexcept;
  static bool publishing() noexcept;
  static bool holdsTemporaryFiles() noexcept;

  // For tests: the errno with which a step of publish ("place", "undo") of `name` fails, or 0.
  using FaultSeam = int (*)(std::string_view step, const std::string& name);
  static void setFaultSeamForTests(FaultSeam seam);

 private:
  struct Staged {
    std::filesystem::path temporary, target, backup;  // backup: the old file's second name, if any
    std::string name;
    int stream = -1;  // open while being written
    bool streamed = false;
    bool keep = false;  // a changed partial file: not ours to remove
    dev_t device = 0;   // a streamed file: the file opened, and the bytes written to it
    ino_t inode = 0;
    std::uint64_t written = 0;
  };
  OutputFolder(std::filesystem::path folder, std::string shownAs);
  std::string shown(const std::string& name) const;
  Result<void> create(const std::string& name, bool streamed);
  Staged* streaming(const std::string& name);
  Result<void> unchanged(Staged& s);
  int place(Staged& s);
  Failure takeBack(std::size_t done, int error);

  std::filesystem::path folder_;
  std::string shownAs_;
  std::unordered_map<std::string, std::filesystem::path> targets_;  // name -> the file it replaces
  std::vector<Staged> staged_;
};

// Writes one file so that nothing is lost (see OutputFolder), creating its folder if missing.
Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

}  // namespace sandbox
