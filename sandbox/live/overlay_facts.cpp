/*
 * Gathers one frame's overlay facts from the session view, the game state on screen and the live
 * module. It also names where the held input comes from.
 */
#include "sandbox/live/overlay_facts.h"

namespace sandbox {

const char* inputSource(bool playingBack, bool padPlugged, bool touched) {
  if (playingBack) return "playback";
  // Playback wins over both; a plugged gamepad counts only once touched.
  return padPlugged && touched ? "gamepad" : "keys";
}

OverlayFacts overlayFacts(const SessionView& view, const GameState& shown, const LiveModule& module,
                          WatchClock::time_point now) {
  OverlayFacts facts;
  // A shown frame time of zero or less gives 0 instead of dividing by it.
  facts.fps = view.tick.shown > 0.0 ? 1.0 / view.tick.shown : 0.0;
  if (shown.car) {
    facts.input = FlightInput{shown.car->input.Steer, shown.car->input.Pitch};
    facts.spin = shown.car->angularVelocity;
  }
  facts.input.airRoll = view.airRoll;
  facts.source = view.source;
  facts.paused = view.paused;
  facts.pageOpen = view.pageOpen;
  facts.module = module.status(view.fixedClock);
  facts.reloaded = module.recentlyReloaded(now);
  facts.notice = view.notice;
  // These point into the module's plugin and into `shown`, so both must outlive the facts.
  facts.cvars = &module.plugin().cvars();
  facts.shown = &shown;
  return facts;
}

}  // namespace sandbox
