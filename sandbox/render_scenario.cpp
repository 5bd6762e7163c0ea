/*
 * Builds the scenario a render runs from a scenario text, which is either a flight plan flown into
 * frames at the given frame rate or a plain list of frames, as scenarioKind decides. Both forms
 * also keep each step's or frame's console values, labelled with the field path they came from.
 * frameLabel makes the caption for one frame.
 */
#include "render_scenario.h"

#include <fmt/format.h>

#include "default_flight.h"
#include "flight_scenario.h"
#include "input_file.h"
#include "json_field.h"

namespace sandbox {

std::optional<RenderScenario> parseRenderScenario(const std::string& text, const std::string& source, int fps,
                                                  std::string& error) {
  const auto kind = scenarioKind(text, source, error);
  if (!kind) return std::nullopt;
  RenderScenario out;
  out.source = source;
  if (*kind == ScenarioKind::Flight) {
    const auto plan = parseFlightPlan(text, source, error);
    if (!plan) return std::nullopt;
    out.scenario = flyPlan(*plan, fps);
    // A flight plan's console values belong to its steps, not to the flown frames, so the labels
    // count steps.
    for (std::size_t i = 0; i < plan->steps.size(); ++i)
      out.laterCvars.emplace_back(fmt::format("flight[{}].cvars", i), plan->steps[i].cvars);
    return out;
  }
  auto scenario = parseScenario(text, source, error);
  if (!scenario) return std::nullopt;
  out.scenario = std::move(*scenario);
  for (std::size_t i = 0; i < out.scenario.frames.size(); ++i)
    out.laterCvars.emplace_back(fmt::format("frames[{}].cvars", i), out.scenario.frames[i].cvars);
  return out;
}

Result<RenderScenario> loadRenderScenario(const std::string& path, int fps) {
  std::string error;
  std::optional<RenderScenario> scenario;
  // An empty path reads the built-in default flight instead of a file.
  if (path.empty()) {
    scenario = parseRenderScenario(kDefaultFlightJson, kDefaultFlightName, fps, error);
  } else {
    auto file = readInputFile(path, "scenario file", InputText::Text);
    if (!file) return file.failure();
    scenario = parseRenderScenario(file->bytes, file->name, fps, error);
  }
  if (!scenario) return Failure::badInput(error);
  return std::move(*scenario);
}

std::string frameLabel(const ScenarioFrame& frame, int index, int fps) {
  // The frame index over the frame rate gives seconds; for example, frame 45 at 30 fps reads "t
  // 1.50 s".
  const std::string time = fmt::format("t {:.2f} s", static_cast<double>(index) / fps);
  if (!frame.state.freeplay) return time + "  not in freeplay";
  if (!frame.state.car) return time + "  no car";
  const ControllerInput& in = frame.state.car->input;
  // The file's lateral and vertical are read into Steer and Pitch; the + flag always prints the
  // sign.
  return fmt::format("{}  lateral {:+.2f}  vertical {:+.2f}", time, in.Steer, in.Pitch);
}

}  // namespace sandbox
