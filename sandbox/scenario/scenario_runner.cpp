#include "scenario_runner.h"

#include <fmt/format.h>

#include "printable_text.h"

namespace sandbox {

std::optional<std::string> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where) {
  for (const auto& [name, value] : cvars) {
    if (auto problem = host.cvars().setFromText(name, value))
      return fmt::format("{}.{}: {}", where, printableText(name), *problem);
  }
  return std::nullopt;
}

std::optional<std::string> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                                       const std::function<void(int)>& afterFrame) {
  host.game().canvasSize = scenario.canvas;
  if (auto problem = applyCvars(host, scenario.cvars, "cvars")) return fmt::format("{}: {}", source, *problem);
  for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
    const ScenarioFrame& frame = scenario.frames[i];
    if (auto problem = applyCvars(host, frame.cvars, fmt::format("frames[{}].cvars", i)))
      return fmt::format("{}: {}", source, *problem);
    host.game() = frame.state;
    host.runFrame(static_cast<int>(i));
    if (afterFrame) afterFrame(static_cast<int>(i));
  }
  return std::nullopt;
}

}  // namespace sandbox
