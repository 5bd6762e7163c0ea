// Cost of one overlay frame through the sandbox against the host's own floor for the same calls,
// and the heap allocations a frame makes.
//
// For each configuration two benchmarks run: "frame/<config>" calls the loaded plugin's drawable
// once per iteration; "floor/<config>" replays that frame's host calls without the plugin
// (host_call_replay.h). Both run with the recorder off. The summary at the end prints frame / floor
// and the allocations per frame, split into the host's share (name arguments, host internals) and
// the plugin's own.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_scene.h"
#include "host_call_replay.h"

namespace {

using bench::BenchScene;
using bench::HostCallReplay;
using bench::Settings;

constexpr double kRatioTarget = 1.5;

struct Config {
  std::string name;
  Settings settings;
};

std::vector<Config> configs() {
  std::vector<Config> out{{"defaults", {}}, {"all_guides", bench::allGuidesOn()}};
  for (int n = 2; n <= 10; ++n) out.push_back({fmt::format("ring_{:02}", n), {{"qdr_segmentnum", std::to_string(n)}}});
  return out;
}

void frameBench(benchmark::State& state, const Settings& settings) {
  BenchScene scene(settings);
  if (!scene.ok()) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  std::string error;
  const auto replay = HostCallReplay::fromRecords(scene.recordFrame(), error);
  scene.frame();  // the host's first look-up of a name makes its slot; count a settled frame
  const std::int64_t allocations = bench::countAllocations([&] { scene.frame(); });
  for (auto _ : state) scene.frame();
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["lines"] = replay ? static_cast<double>(replay->lineCount()) : -1.0;
}

void floorBench(benchmark::State& state, const Settings& settings) {
  BenchScene scene(settings);
  if (!scene.ok()) {
    state.SkipWithError(scene.error().c_str());
    return;
  }
  std::string error;
  const auto replay = HostCallReplay::fromRecords(scene.recordFrame(), error);
  if (!replay) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto hostAddress = reinterpret_cast<std::uintptr_t>(&scene.host());
  // The plugin's own references, so that the calls go through the very same handles.
  CVarManagerWrapper& cvarManager = *scene.plugin().plugin()->cvarManager;
  GameWrapper& game = *scene.plugin().plugin()->gameWrapper;
  replay->run(hostAddress, cvarManager, game);
  const std::int64_t allocations = bench::countAllocations([&] { replay->run(hostAddress, cvarManager, game); });
  for (auto _ : state) replay->run(hostAddress, cvarManager, game);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["name_allocs"] = static_cast<double>(replay->nameArgumentAllocations());
  state.counters["calls"] = static_cast<double>(replay->callCount());
  state.counters["lines"] = static_cast<double>(replay->lineCount());
}

// The console table as usual, then the summary of frame / floor and allocations per configuration.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions only the median counts; a single run stands for itself.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      Figures& f = figures_[name.substr(slash + 1)];
      const bool isFrame = name.compare(0, slash, "frame") == 0;
      (isFrame ? f.frameNs : f.floorNs) = run.GetAdjustedCPUTime();
      auto counter = [&](const char* key) {
        auto it = run.counters.find(key);
        return it != run.counters.end() ? static_cast<double>(it->second) : 0.0;
      };
      (isFrame ? f.frameAllocs : f.floorAllocs) = counter("allocs");
      if (!isFrame) {
        f.nameAllocs = counter("name_allocs");
        f.lines = counter("lines");
        f.calls = counter("calls");
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nPer frame (CPU time, median of the repetitions when repeated):\n";
    out << fmt::format("{:<12} {:>10} {:>10} {:>7} {:>6} {:>6} | {:>7} {:>10} {:>13} {:>10}\n", "config", "frame ns",
                       "floor ns", "ratio", "calls", "lines", "allocs", "host:names", "host:internal", "plugin-own");
    bool ratioMet = true;
    bool allocationsMet = true;
    for (const auto& [name, f] : figures_) {
      const double ratio = f.floorNs > 0 ? f.frameNs / f.floorNs : 0.0;
      const double own = f.frameAllocs - f.floorAllocs;
      out << fmt::format(
          "{:<12} {:>10.0f} {:>10.0f} {:>7.2f} {:>6.0f} {:>6.0f} | {:>7.0f} {:>10.0f} {:>13.0f} {:>10.0f}\n", name,
          f.frameNs, f.floorNs, ratio, f.calls, f.lines, f.frameAllocs, f.nameAllocs, f.floorAllocs - f.nameAllocs,
          own);
      if (name == "all_guides" && ratio > kRatioTarget) ratioMet = false;
      if (own > 0) allocationsMet = false;
    }
    if (const auto it = figures_.find("all_guides"); it != figures_.end() && it->second.floorNs > 0) {
      out << fmt::format("\nall_guides frame / floor = {:.2f} (target <= {:.1f}: {})\n",
                         it->second.frameNs / it->second.floorNs, kRatioTarget, ratioMet ? "met" : "MISSED");
    }
    out << fmt::format("plugin-own heap allocations per frame: {} (target 0)\n",
                       allocationsMet ? "none: met" : "some: MISSED");
  }

 private:
  struct Figures {
    double frameNs = 0, floorNs = 0, frameAllocs = 0, floorAllocs = 0, nameAllocs = 0, lines = 0, calls = 0;
  };
  std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  for (const Config& config : configs()) {
    benchmark::RegisterBenchmark(("frame/" + config.name).c_str(), frameBench, config.settings);
    benchmark::RegisterBenchmark(("floor/" + config.name).c_str(), floorBench, config.settings);
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
