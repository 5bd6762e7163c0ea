// Tells when a rewritten file has settled. A build writes a module in pieces, so a changed file is
// taken only once it has stayed the same for a quiet period.
#pragma once

#include <chrono>

#include "sandbox/core/module_reload.h"

namespace sandbox {

using WatchClock = std::chrono::steady_clock;

// A file that changed has settled once it differs from the one last taken and has stayed the same
// for the quiet period. A file that is missing is waited for.
class FileWatch {
 public:
  static constexpr std::chrono::milliseconds kQuietPeriod{300};

  // `taken`: the file as it is already in use.
  FileWatch(const FileStamp& taken, WatchClock::time_point now) : taken_(taken), seen_(taken), seenSince_(now) {}
  // The file as it is `now`: true once for each settled change, which counts as taken from then on.
  bool settled(const FileStamp& stamp, WatchClock::time_point now);
  // The file as it was taken some other way (a reload on demand).
  void take(const FileStamp& stamp) { taken_ = stamp; }
  // Whether the file as it is now is one not taken yet.
  bool changed(const FileStamp& stamp) const { return stamp.exists && stamp != taken_; }

 private:
  FileStamp taken_;
  FileStamp seen_;
  WatchClock::time_point seenSince_;
};

}  // namespace sandbox
