#include "sandbox/world/flown_scenario.h"

#include <fmt/format.h>

#include <cmath>

#include "sandbox/core/input_file.h"
#include "sandbox/scenario/flight_scenario.h"
#include "sandbox/scenario/json_field.h"
#include "sandbox/world/flight_model.h"

namespace sandbox {
namespace {

// Flies the plan into frames at `fps` (1 or more): the car, its button and the chase camera, in freeplay.
Scenario flyPlan(const FlightPlan& plan, int fps) {
  Scenario scenario;
  scenario.canvas = plan.canvas;
  scenario.cvars = plan.cvars;
  double total = 0.0;
  for (const FlightStep& step : plan.steps) total += step.seconds;
  const double frameSeconds = 1.0 / fps;
  // Frames at i / fps while below the total; the tolerance keeps 6 s at 30 fps at 180 frames.
  const int frameCount = static_cast<int>(std::ceil(total * fps - 1e-6));

  FlightModel model(plan.startRotation);
  std::size_t step = 0;
  double stepEnd = plan.steps.empty() ? 0.0 : plan.steps[0].seconds;  // time the current step ends
  double now = 0.0;
  std::size_t cvarsDone = 0;  // steps whose console values are already handed to a frame
  for (int i = 0; i < frameCount; ++i) {
    const double target = i * frameSeconds;
    // Fly from `now` to `target`, each stretch with the input of the step it lies in. A step ends
    // at the frame whose time reaches its end (within rounding): that frame shows the next step.
    while (true) {
      while (now >= stepEnd - 1e-9 && step + 1 < plan.steps.size()) stepEnd += plan.steps[++step].seconds;
      if (now >= target) break;
      const bool last = step + 1 == plan.steps.size();
      const double until = last ? target : std::min(target, stepEnd);
      model.advance(until - now, plan.steps[step].input);
      now = until;
    }
    ScenarioFrame frame;
    for (; cvarsDone <= step && cvarsDone < plan.steps.size(); ++cvarsDone)
      frame.cvars.insert(frame.cvars.end(), plan.steps[cvarsDone].cvars.begin(), plan.steps[cvarsDone].cvars.end());
    frame.state = flownState(model, plan.startLocation, plan.startRotation.Yaw, plan.steps[step].input, plan.canvas);
    frame.airRoll = plan.steps[step].input.airRoll;
    scenario.frames.push_back(std::move(frame));
  }
  return scenario;
}

}  // namespace

Result<FlownScenario> parseFlownScenario(const std::string& text, const std::string& source, int fps) {
  return parseJsonFields(text, source, [&](const Json& root) {
    const bool flight = root.is_object() && root.contains("flight");
    const bool frames = root.is_object() && root.contains("frames");
    if (flight && frames) JsonField().fail("give either frames or flight, not both");
    if (root.is_object() && !flight && !frames) JsonField().fail("missing frames or flight (give one of them)");
    FlownScenario out{{}, source, {}};
    if (!flight) {  // anything else that is not a flight: the frames reader names what is wrong
      out.scenario = readScenario(root);
      for (std::size_t i = 0; i < out.scenario.frames.size(); ++i)
        out.laterCvars.emplace_back(fmt::format("frames[{}].cvars", i), out.scenario.frames[i].cvars);
      return out;
    }
    const FlightPlan plan = readFlightPlan(root);
    out.scenario = flyPlan(plan, fps);
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
      out.laterCvars.emplace_back(fmt::format("flight[{}].cvars", i), plan.steps[i].cvars);
    return out;
  });
}

Result<FlownScenario> loadFlownScenario(const std::string& path, int fps) {
  if (path.empty()) return parseFlownScenario(kDefaultFlightJson, kDefaultFlightName, fps);
  auto file = readInputFile(path, "scenario file", InputText::Text);
  if (!file) return file.failure();
  return parseFlownScenario(file->bytes, file->name, fps);
}

std::string frameLabel(const ScenarioFrame& frame, int index, int fps) {
  const std::string time = fmt::format("t {:.2f} s", static_cast<double>(index) / fps);
  if (!frame.state.freeplay) return time + "  not in freeplay";
  if (!frame.state.car) return time + "  no car";
  const ControllerInput& in = frame.state.car->input;
  const std::string held = fmt::format("{}  lateral {:+.2f}  vertical {:+.2f}", time, in.Steer, in.Pitch);
  return frame.airRoll ? held + "  air roll " + airRollName(*frame.airRoll) : held;
}

}  // namespace sandbox
