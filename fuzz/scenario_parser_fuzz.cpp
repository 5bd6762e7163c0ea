// Fuzz target: the sandbox's scenario parser, and running what it accepts on a host without a plugin.
//
// Invariants: no crash, hang or sanitizer report; the parser either gives a scenario or a one-line
// error that begins with the source name; running a parsed scenario either finishes or stops with
// such a line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox/core/sandbox_host.h"
#include "sandbox/scenario/scenario.h"
#include "sandbox/scenario/scenario_runner.h"

namespace {

constexpr const char* kSource = "fuzz.json";

void expectOneLineError(const std::string& error, const char* what) {
  const std::string prefix = std::string(kSource) + ": ";
  if (error.compare(0, prefix.size(), prefix) != 0 || error.find('\n') != std::string::npos ||
      error.size() == prefix.size()) {
    std::fprintf(stderr, "invariant broken: %s is not one line naming the source: '%s'\n", what, error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto scenario = sandbox::parseScenario(text, kSource);
  if (!scenario) {
    expectOneLineError(scenario.error(), "the parse error");
    return 0;
  }
  sandbox::SandboxHost host;
  host.recorder().setEnabled(false);
  if (auto ran = sandbox::runScenario(host, *scenario, kSource); !ran) expectOneLineError(ran.error(), "the run error");
  return 0;
}
