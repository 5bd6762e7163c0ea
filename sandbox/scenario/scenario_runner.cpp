#include "sandbox/scenario/scenario_runner.h"

#include <fmt/format.h>

#include <string_view>

#include "sandbox/host/console_text.h"
#include "sandbox/host/input_file.h"

namespace sandbox {

Result<void> applyCvars(SandboxHost& host, const CvarAssignments& cvars, const std::string& where) {
  for (const auto& [name, value] : cvars) {
    if (auto done = host.cvars().setFromText(name, value); !done)
      return Failure::badInput(fmt::format("{}.{}: {}", where, printableText(name), done.error()));
  }
  return {};
}

Result<void> runScenario(SandboxHost& host, const Scenario& scenario, const std::string& source,
                         const std::function<bool(int)>& afterFrame) {
  host.game().canvasSize = scenario.canvas;
  if (auto done = applyCvars(host, scenario.cvars, "cvars"); !done)
    return Failure::badInput(fmt::format("{}: {}", source, done.error()));
  for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
    const ScenarioFrame& frame = scenario.frames[i];
    if (auto done = applyCvars(host, frame.cvars, fmt::format("frames[{}].cvars", i)); !done)
      return Failure::badInput(fmt::format("{}: {}", source, done.error()));
    host.game() = frame.state;
    host.runFrame(static_cast<int>(i));
    if (host.pluginFault()) return *host.pluginFault();
    if (afterFrame && !afterFrame(static_cast<int>(i))) break;
  }
  return {};
}

Result<void> runConfigFile(ConsoleVariables& cvars, const std::string& path) {
  auto file = readInputFile(path, "config file", InputText::Text);
  if (!file) return file.failure();
  std::string_view rest = file->bytes;
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a config saved on Windows
    if (auto done = cvars.runConsoleLine(line); !done)
      return Failure::badInput(fmt::format("{}:{}: {}", file->name, number, done.error()));
  }
  return {};
}

}  // namespace sandbox
