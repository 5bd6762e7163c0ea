// What the live window's overlay shows for a frame, gathered from the session's parts: the frame
// time, the held input and where it comes from, the air-roll button held, the car's spin, whether the game is paused,
// the module's line, the last notice and the guides' legend.
#pragma once

#include <string>

#include "sandbox/core/game_state.h"
#include "sandbox/live/frame_clock.h"
#include "sandbox/live/live_module.h"
#include "sandbox/live/live_overlay.h"

namespace sandbox {

// Where the held input comes from.
const char* inputSource(bool playingBack, bool padPlugged, bool touched);

// Where the session stands this frame, beside the game state on screen.
struct SessionView {
  FrameTick tick;
  const char* source = "";
  AirRoll airRoll = AirRoll::none;  // the air-roll button the player holds
  bool paused = false;
  bool pageOpen = false;    // the settings page is on screen beside the overlay
  bool fixedClock = false;  // --fixed-clock: the module is said to be written at 00:00:00
  std::string notice;
};

// The overlay's facts for a frame showing `shown` (which must outlive them), `now`.
OverlayFacts overlayFacts(const SessionView& view, const GameState& shown, const LiveModule& module,
                          WatchClock::time_point now);

}  // namespace sandbox
