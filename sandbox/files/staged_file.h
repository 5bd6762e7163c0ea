// A file of a run staged beside its final name: its temporary and partial names, and the steps that
// put it in place over its target, take that back, or settle it once the whole run is in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sandbox/files/output_folder.h"

namespace sandbox {

// A staged file: its temporary name, the file it replaces, its name as given to stage(), and how
// publish() put it in place (so that the step can be undone).
struct OutputFolder::Staged {
  enum class Placed { No, Renamed, Swapped, BackedUp };
  std::filesystem::path temporary;
  std::filesystem::path target;
  std::string name;
  Placed placed = Placed::No;
  std::filesystem::path backup;  // BackedUp: the old file's second name
  int stream = -1;               // a streamed file still being written: its descriptor
  bool keep = false;             // an undo failed: the temporary name (or backup) holds the old file
  // A streamed file: the file it was opened as, and the bytes written to it, checked before publishing.
  bool streamed = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t written = 0;
};

// ".<name>.spindrel-<pid>.tmp", ".partial" for a streamed file.
inline constexpr std::string_view kTemporaryMark = ".spindrel-";
inline constexpr std::string_view kTemporaryEnd = ".tmp";
inline constexpr std::string_view kPartialEnd = ".partial";
// The longest file name the systems we run on take, in bytes.
inline constexpr std::size_t kMaxFileName = 255;

// Writes all of `bytes` to `fd`; the first error's errno, or 0.
int writeAll(int fd, std::string_view bytes);
// Flushes the file system holding `folder` to disk: one call for all the files of a run, where one
// fsync per file would cost a disk round trip each. 0 or the errno.
int flushFileSystem(const std::filesystem::path& folder);

// Puts `s` in place over its target, keeping an old file at hand for undo(); 0 or the errno.
int place(OutputFolder::Staged& s, long pid);
// Takes back what place() did: the old file, or no file, under the final name again.
bool undo(OutputFolder::Staged& s);
// Drops what place() kept for undo() once the whole run is in place.
void settle(const OutputFolder::Staged& s);

}  // namespace sandbox
