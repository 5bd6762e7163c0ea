/*
 * Keeps the last stamp seen and the time it was first seen, and reports a change once it has held
 * still for the quiet period.
 */
#include "sandbox/live/file_watch.h"

namespace sandbox {

bool FileWatch::settled(const FileStamp& stamp, WatchClock::time_point now) {
  if (stamp != seen_) {
    seen_ = stamp;
    seenSince_ = now;
    return false;
  }
  // A stamp first seen at t=0 gives true at the first call from t=300 ms, then false, because it
  // now equals taken_.
  if (!stamp.exists || stamp == taken_ || now - seenSince_ < kQuietPeriod) return false;
  taken_ = stamp;
  return true;
}

}  // namespace sandbox
