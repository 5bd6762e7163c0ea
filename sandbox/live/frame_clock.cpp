/*
 * Picks each frame's duration from a replayed recording, the fixed 1/60 s, or the real time since
 * the last start, and keeps each frame's cost on the real clock.
 */
#include "sandbox/live/frame_clock.h"

#include <algorithm>

namespace sandbox {

double millisecondsSince(LiveClock::time_point start) {
  return std::chrono::duration<double, std::milli>(LiveClock::now() - start).count();
}

FrameTick FrameClock::start(int frame, std::optional<double> scripted, LiveClock::time_point now) {
  // Frame 0 has no frame before it, so its real duration is zero.
  const double real = frame == 0 ? 0.0 : std::chrono::duration<double>(now - started_).count();
  started_ = now;
  measured_ = LiveClock::now();
  FrameTick tick;
  tick.seconds = scripted ? *scripted : fixedFrames_ ? kScriptedFrameSeconds : real;
  // A real 0.25 s stall keeps seconds at 0.25, but the game advances only 0.1.
  tick.advance = std::min(kMaxFrameSeconds, tick.seconds);
  tick.shown = fixedClock_ ? kScriptedFrameSeconds : tick.seconds;
  return tick;
}

void FrameClock::finish(FrameTimes times) {
  // The total runs from the matching start's real-clock reading, so finish must follow that
  // frame's start.
  times.total = millisecondsSince(measured_);
  times_.push_back(times);
}

}  // namespace sandbox
