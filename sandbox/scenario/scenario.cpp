/*
 * Turns parsed scenario JSON into a Scenario. readScenario checks the top-level fields, reads the
 * canvas and console values, then walks the frames carrying one GameState forward, so each frame
 * stores a complete state whose left-out fields come from the frame before. readCamera and readCar
 * read the nested objects, where every field is optional. parseScenario runs the reader through
 * parseJsonFields, which turns a thrown field error into "<source>: <path>: <problem>", and
 * loadScenarioFile reads the file before parsing it.
 */
#include "sandbox/scenario/scenario.h"

#include "sandbox/scenario/json_field.h"

#include <fmt/format.h>

#include "sandbox/core/input_file.h"

namespace sandbox {
namespace {

// Builds a fresh camera, so a frame's "camera" object replaces the whole camera: a field it leaves
// out takes CameraState's default, not the previous frame's value.
CameraState readCamera(const JsonField& r, const Json& j) {
  r.expectObject(j, {"location", "rotation", "fov"});
  CameraState camera;
  if (j.contains("location")) camera.location = r.at("location").vector(j["location"]);
  if (j.contains("rotation")) camera.rotation = r.at("rotation").rotator(j["rotation"]);
  if (j.contains("fov")) camera.fov = r.at("fov").number(j["fov"]);
  return camera;
}

CarState readCar(const JsonField& r, const Json& j) {
  r.expectObject(j, {"location", "rotation", "angularVelocity", "input"});
  CarState car;
  if (j.contains("location")) car.location = r.at("location").vector(j["location"]);
  if (j.contains("rotation")) car.rotation = r.at("rotation").rotator(j["rotation"]);
  if (j.contains("angularVelocity")) car.angularVelocity = r.at("angularVelocity").vector(j["angularVelocity"]);
  // The input's "lateral" goes to Steer and its "vertical" to Pitch; the other controller fields
  // keep their defaults.
  if (j.contains("input")) {
    const JsonField in = r.at("input");
    const Json& input = j["input"];
    in.expectObject(input, {"lateral", "vertical"});
    if (input.contains("lateral")) car.input.Steer = in.at("lateral").number(input["lateral"]);
    if (input.contains("vertical")) car.input.Pitch = in.at("vertical").number(input["vertical"]);
  }
  return car;
}

}  // namespace

Scenario readScenario(const Json& root) {
  const JsonField top("");
  top.expectObject(root, {"canvas", "cvars", "frames"});
  Scenario scenario;
  if (root.contains("canvas")) scenario.canvas = top.at("canvas").canvas(root["canvas"], scenario.canvas);
  if (root.contains("cvars")) scenario.cvars = top.at("cvars").cvars(root["cvars"]);
  // Only a missing "frames" fails; an empty list is a legal scenario with no frames.
  if (!root.contains("frames")) top.at("frames").fail("missing (give a list of frames)");
  const Json& frames = root["frames"];
  if (!frames.is_array()) top.at("frames").fail("expected a list of frames");
  // The cap is checked before any frame is read, so an oversized list fails without reading its
  // frames.
  if (frames.size() > kMaxScenarioFrames)
    top.at("frames").fail(
        fmt::format("{} frames, more than the {} a scenario may hold", frames.size(), kMaxScenarioFrames));
  // The state carried between frames starts in freeplay with the scenario's canvas and neither
  // camera nor car.
  GameState state;
  state.freeplay = true;
  state.canvasSize = scenario.canvas;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const JsonField r = top.at("frames").at(i);
    const Json& f = frames[i];
    r.expectObject(f, {"freeplay", "camera", "car", "cvars"});
    ScenarioFrame frame;
    if (f.contains("freeplay")) state.freeplay = r.at("freeplay").boolean(f["freeplay"]);
    // Three cases: absent keeps the previous camera, null clears it, and an object replaces it.
    // For example, frame 0 sets a car, frame 1 omits "car" and keeps it, and frame 2 gives null
    // and has none.
    if (f.contains("camera"))
      state.camera = f["camera"].is_null() ? std::nullopt : std::optional(readCamera(r.at("camera"), f["camera"]));
    if (f.contains("car"))
      state.car = f["car"].is_null() ? std::nullopt : std::optional(readCar(r.at("car"), f["car"]));
    if (f.contains("cvars")) frame.cvars = r.at("cvars").cvars(f["cvars"]);
    // A copy of the carried state, so later frames' changes do not reach this frame.
    frame.state = state;
    scenario.frames.push_back(std::move(frame));
  }
  return scenario;
}

const char* airRollName(AirRoll airRoll) {
  static constexpr const char* kNames[] = {"none", "free", "left", "right"};  // in AirRoll's order
  // Indexes by the enumerator's value, so this order must match AirRoll's declaration:
  // AirRoll::left is 2 and gives "left".
  return kNames[static_cast<int>(airRoll)];
}

Result<Scenario> parseScenario(const std::string& text, const std::string& source) {
  return parseJsonFields(text, source, readScenario);
}

Result<Scenario> loadScenarioFile(const std::string& path) {
  auto file = readInputFile(path, "scenario file", InputText::Text);
  if (!file) return file.failure();
  return parseScenario(file->bytes, file->name);
}

}  // namespace sandbox
