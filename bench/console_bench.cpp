// Cost per call of the host's console as the table grows, from the plugin's 25 variables to the host's
// limit of 65,536: a registration, and a frame's look-ups (25 names spread over the table, each with
// and without its typed read). Each runs through the host surface with the recorder off; the
// "per_call" counter is the time of one call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"
#include "sandbox/core/sandbox_host.h"

namespace {

std::vector<std::string> names(std::int64_t count) {
  std::vector<std::string> out;
  for (std::int64_t i = 0; i < count; ++i) out.push_back("qdr_bench_" + std::to_string(i));
  return out;
}

// A host whose console holds `count` variables, registered as a plugin does.
struct Console {
  explicit Console(const std::vector<std::string>& all) {
    host.recorder().setEnabled(false);
    for (const std::string& name : all) manager->registerCvar(name, "1", "", true, true, 0, true, 10);
  }
  sandbox::SandboxHost host;
  std::shared_ptr<CVarManagerWrapper> manager = host.makeCvarManager();
};

void perCall(benchmark::State& state, std::int64_t callsPerIteration) {
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(callsPerIteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every variable registered into a fresh host; the host's making and freeing are not timed.
void registration(benchmark::State& state) {
  const auto all = names(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto console = std::make_unique<Console>(std::vector<std::string>{});
    state.ResumeTiming();
    for (const std::string& name : all) console->manager->registerCvar(name, "1", "", true, true, 0, true, 10);
    state.PauseTiming();
    console.reset();
    state.ResumeTiming();
  }
  perCall(state, state.range(0));
}

// The 25 names a frame reads, spread evenly over the table.
std::vector<std::string> frameNames(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < 25; ++i) out.push_back(all[i * all.size() / 25]);
  return out;
}

void lookUp(benchmark::State& state) {
  const auto all = names(state.range(0));
  Console console(all);
  const auto read = frameNames(all);
  for (const std::string& name : read) benchmark::DoNotOptimize(console.manager->getCvar(name));
  for (auto _ : state)
    for (const std::string& name : read) benchmark::DoNotOptimize(console.manager->getCvar(name));
  perCall(state, static_cast<std::int64_t>(read.size()));
}

// As the plugin's frame reads a setting: the look-up, then the value through its handle.
void lookUpAndRead(benchmark::State& state) {
  const auto all = names(state.range(0));
  Console console(all);
  const auto read = frameNames(all);
  for (const std::string& name : read) benchmark::DoNotOptimize(console.manager->getCvar(name));
  for (auto _ : state)
    for (const std::string& name : read) benchmark::DoNotOptimize(console.manager->getCvar(name).getIntValue());
  perCall(state, static_cast<std::int64_t>(read.size()));
}

BENCHMARK(registration)->RangeMultiplier(4)->Range(25, 65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(lookUp)->RangeMultiplier(4)->Range(25, 65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(lookUpAndRead)->RangeMultiplier(4)->Range(25, 65536)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
