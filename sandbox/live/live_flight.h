// What the live window shows of the game each frame: a scenario played back one frame per displayed
// frame, then, when it runs out or the player touches an input, the car flown live from the state on
// screen with the chase camera following; without a scenario, from rest at kStartLocation.
#pragma once

#include <optional>

#include "sandbox/scenario/scenario.h"
#include "sandbox/world/flight_model.h"

namespace sandbox {

inline const Vector kStartLocation{0.0f, 0.0f, 600.0f};  // world units

// One displayed frame: the game state to show and the console values to apply first.
struct LiveFrame {
  GameState state;
  CvarAssignments cvars;
};

class LiveFlight {
 public:
  // `playback` may have no frames; its canvas and top-level console values are not used here.
  explicit LiveFlight(Scenario playback = {});

  // The next displayed frame: the next scenario frame while playing back, else `seconds` more
  // flight with `input` held. `touched`: the player is holding an input, which ends playback.
  LiveFrame next(double seconds, FlightInput input, bool touched);
  // The frame on screen again, unchanged (pause).
  LiveFrame repeat() const { return {shown_, {}}; }

  // Back to the start (the scenario's first car, or the default start), at rest, flown live.
  void reset();

  bool playingBack() const { return playing_; }
  const GameState& shown() const { return shown_; }

 private:
  void takeOver(const GameState& from);

  Scenario playback_;
  std::size_t nextFrame_ = 0;
  bool playing_ = false;
  GameState shown_;
  FlightModel model_;
  Vector location_ = kStartLocation;
  std::int32_t heading_ = 0;  // the chase camera's heading, Rotator units
};

// The heading a chase camera at `camera` has while following a car at `car` (Rotator units): the
// inverse of ChaseCamera::follow's placement.
std::int32_t chaseHeading(const CameraState& camera, Vector car);

}  // namespace sandbox
