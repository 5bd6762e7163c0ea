/*
 * Plays a scenario back one frame per call and then flies the car live with a flight model,
 * continuing from whatever was on screen. takeOver turns a shown game state into the model's
 * location, orientation, body rates and chase-camera heading, and ends playback. reset starts from
 * the scenario's first car, or the default start, at rest. next either hands out the next scenario
 * frame or advances the model; both paths store the result in shown_, which repeat and takeOver
 * read later.
 */
#include "sandbox/live/live_flight.h"

#include <cmath>

#include "sandbox/core/projection.h"
#include "sandbox/core/vec3.h"
#include "sandbox/world/chase_camera.h"

namespace sandbox {
std::int32_t chaseHeading(const CameraState& camera, Vector car) {
  // The camera sits kBack behind and kSide left of the heading, so the line from it to the car
  // runs atan(kSide / kBack) to the right of the heading.
  const double dx = double(car.X) - camera.location.X;
  const double dy = double(car.Y) - camera.location.Y;
  // With the car straight above or below the camera, atan2 has no direction to give, so the
  // camera's own yaw is kept.
  if (dx == 0.0 && dy == 0.0) return camera.rotation.Yaw;
  const double heading = std::atan2(dy, dx) - std::atan2(ChaseCamera::kSide, ChaseCamera::kBack);
  // remainder wraps the angle into -pi to pi before it is scaled, so the result stays within one
  // turn.
  return static_cast<std::int32_t>(std::lround(std::remainder(heading, 2.0 * kPi) * kUnitsPerRadian));
}

LiveFlight::LiveFlight(Scenario playback) : playback_(std::move(playback)) {
  playing_ = !playback_.frames.empty();
  if (playing_)
    shown_ = playback_.frames.front().state;
  else
    reset();
}

void LiveFlight::reset() {
  playing_ = false;
  GameState start;
  start.car = CarState{};
  start.car->location = kStartLocation;
  start.camera = ChaseCamera::follow(kStartLocation, 0);
  // Frames without a car are skipped; if none has one, the default start built above stays.
  for (const ScenarioFrame& frame : playback_.frames)
    if (frame.state.car) {
      start = frame.state;
      // Only the spin is cleared; the car keeps its frame's location and rotation.
      start.car->angularVelocity = Vector{0.0f, 0.0f, 0.0f};
      break;
    }
  takeOver(start);
  shown_ = flownState(model_, location_, heading_, {}, shown_.canvasSize);
}

void LiveFlight::takeOver(const GameState& from) {
  playing_ = false;
  const CarState car = from.car.value_or(CarState{kStartLocation, {}, {}, {}});
  location_ = car.location;
  model_ = FlightModel(car.rotation);
  // W = -roll * nose - pitch * right side + yaw * roof (flight_model.h), and the axes are orthonormal.
  const Vec3 spin = toVec3(car.angularVelocity);
  const Orientation& axes = model_.orientation();
  // Projecting the world spin onto each body axis gives that axis's rate; roll and pitch take the
  // minus signs from the formula above.
  model_.setBodyRates(-dot(spin, axes.forward), -dot(spin, axes.right), dot(spin, axes.up));
  heading_ = from.camera ? chaseHeading(*from.camera, location_) : car.rotation.Yaw;
}

LiveFrame LiveFlight::next(double seconds, FlightInput input, bool touched) {
  if (playing_ && touched) takeOver(shown_);
  if (playing_) {
    if (nextFrame_ < playback_.frames.size()) {
      const ScenarioFrame& frame = playback_.frames[nextFrame_++];
      shown_ = frame.state;
      return {shown_, frame.cvars};
    }
    // Playback has run out: control falls through and flies this same frame, so no frame is
    // skipped.
    takeOver(shown_);
  }
  model_.advance(seconds, input);
  shown_ = flownState(model_, location_, heading_, input, shown_.canvasSize);
  return {shown_, {}};
}

}  // namespace sandbox
