#include "scenario_runner.h"

#include <fmt/format.h>

#include "console_text.h"

namespace sandbox {

Result<void> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where) {
  for (const auto& [name, value] : cvars) {
    if (auto done = host.cvars().setFromText(name, value); !done)
      return Failure::badInput(fmt::format("{}.{}: {}", where, printableText(name), done.error()));
  }
  return {};
}

Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<void(int)>& afterFrame) {
  host.game().canvasSize = scenario.canvas;
  if (auto done = applyCvars(host, scenario.cvars, "cvars"); !done)
    return Failure::badInput(fmt::format("{}: {}", source, done.error()));
  for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
    const ScenarioFrame& frame = scenario.frames[i];
    if (auto done = applyCvars(host, frame.cvars, fmt::format("frames[{}].cvars", i)); !done)
      return Failure::badInput(fmt::format("{}: {}", source, done.error()));
    host.game() = frame.state;
    host.runFrame(static_cast<int>(i));
    if (afterFrame) afterFrame(static_cast<int>(i));
  }
  return {};
}

}  // namespace sandbox
