// The live window's time: each frame lasts the time since the one before on the session's clock,
// exactly kScriptedFrameSeconds with --frames (the same frames on any machine), or what a replayed
// recording gives it, which the overlay shows so that a replay draws what its recording drew; and the
// frame times --stats reports.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "sandbox/live/frame_stats.h"

namespace sandbox {

using LiveClock = std::chrono::steady_clock;

inline constexpr double kScriptedFrameSeconds = 1.0 / 60.0;
inline constexpr double kMaxFrameSeconds = 0.1;  // a longer stall (a dragged window) does not fling the car

// Milliseconds from `start` to now: the measured cost of work, on the real clock whatever the session's.
double millisecondsSince(LiveClock::time_point start);

// One frame's time, seconds.
struct FrameTick {
  double seconds = 0.0;  // the frame's duration: what --record writes
  double advance = 0.0;  // what the game moves on by: `seconds`, at most kMaxFrameSeconds
  double shown = 0.0;    // the frame time the overlay shows: `seconds` (1/60 s on a fixed clock); 0: not known yet
};

class FrameClock {
 public:
  // `fixedFrames`: --frames was given; `fixedClock`: the overlay always shows kScriptedFrameSeconds.
  FrameClock(bool fixedFrames = false, bool fixedClock = false) : fixedFrames_(fixedFrames), fixedClock_(fixedClock) {}

  // Starts frame `frame` at `now`; `scripted`: the duration a replayed recording gives it.
  FrameTick start(int frame, std::optional<double> scripted, LiveClock::time_point now);
  // Ends the frame started last with its plugin's share of `times`; the whole frame's time is measured here.
  void finish(FrameTimes times);

  const std::vector<FrameTimes>& times() const { return times_; }

 private:
  bool fixedFrames_;
  bool fixedClock_;
  LiveClock::time_point started_{};   // on the session's clock
  LiveClock::time_point measured_{};  // on the real one
  std::vector<FrameTimes> times_;
};

}  // namespace sandbox
