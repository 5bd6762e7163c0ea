// The process's side of every output folder: whether it has published, whether a publish or a file
// system call is under way, and the folders whose temporary files a process ending at once removes.
// All of it is read from a signal handler (OutputFolder::endAtOnce): lock-free atomics only.
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// A file system call on an output folder: endAtOnce leaves the folders alone while one is in
// progress, as it may be blocked on that file system. Once the process is ending, none starts.
class FileSystemCall {
 public:
  FileSystemCall();
  ~FileSystemCall();
  FileSystemCall(const FileSystemCall&) = delete;
  FileSystemCall& operator=(const FileSystemCall&) = delete;
  bool refused() const;
};

// A publish holds the gate against ending at once: false when the process is already ending.
bool beginPublishing();
void endPublishing();
// Something of this run is in place (and is not taken back); never cleared.
void recordPublished();
// A temporary name holds an old file whose undo failed: ending at once must not sweep.
void keepTemporaryFiles();

// The errno a test's fault seam picks for this step of publish(), or 0.
int injectedFault(std::string_view step, const std::string& name);

// Hands the folder open as `fd` to ending at once, which sweeps it: the slot taken, or -1 when the
// table is full. Releasing closes the descriptor.
int claimSweepSlot(int fd);
void releaseSweepSlot(int slot);

}  // namespace sandbox
