// Cost of one overlay frame through the sandbox against the host's own floor for the same calls,
// and the heap allocations a frame makes.
//
// For each configuration two benchmarks run: "frame/<config>" calls the loaded plugin's drawable
// once per iteration; "floor/<config>" replays that frame's host calls and handle copies without
// the plugin (host_call_replay.h). Both run with the recorder off. The summary at the end prints
// frame / floor by CPU time and, when scripts/bench --instructions has counted them, by
// instructions (instruction_counts.h), and the allocations per frame, split into the host's share
// (name arguments, host internals) and the plugin's own.
//
// Own arguments, taken out before Google Benchmark reads the rest:
//   --list_configs                      print the configuration names, one a line, and exit
//   --count_instructions=<kind>/<config> --frames=<n>
//                                       run n frames (kind "frame") or floors ("floor") of one
//                                       configuration inside countedFrames(), for callgrind, and exit
//   --instructions_file=<path>          per-frame instruction counts for the summary
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_scene.h"
#include "bench/host_call_replay.h"
#include "bench/instruction_counts.h"

namespace {

using bench::BenchScene;
using bench::HostCallReplay;
using bench::Settings;

// Frame / floor at most these in every configuration.
constexpr double kTimeRatioTarget = 1.20;
constexpr double kInstructionRatioTarget = 1.20;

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
  const auto replay = HostCallReplay::ofFrame(scene, error);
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
  const auto replay = HostCallReplay::ofFrame(scene, error);
  if (!replay) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::int64_t allocations = bench::countAllocations([&] { replay->run(); });
  for (auto _ : state) replay->run();
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["name_allocs"] = static_cast<double>(replay->nameArgumentAllocations());
  state.counters["calls"] = static_cast<double>(replay->callCount());
  state.counters["lines"] = static_cast<double>(replay->lineCount());
  state.counters["copies"] = static_cast<double>(replay->handleCopyCount());
}

// CPU time of this thread, in nanoseconds.
double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Frame / floor by CPU time, robust against load from elsewhere on the machine: blocks of frames
// and blocks of floors alternate (which goes first alternates too), each pair of blocks gives one
// ratio, and the median of those ratios counts. A pair lasts well under a millisecond, so both of
// its blocks meet the same machine. Returns 0 when the scene cannot be set up.
double pairedRatio(const Settings& settings) {
  constexpr int kPairs = 51;
  constexpr int kBlock = 20;  // frames per block
  BenchScene scene(settings);
  if (!scene.ok()) return 0.0;
  std::string error;
  const auto replay = HostCallReplay::ofFrame(scene, error);
  if (!replay) return 0.0;
  auto frames = [&] {
    const double start = threadCpuNs();
    for (int i = 0; i < kBlock; ++i) scene.frame();
    return threadCpuNs() - start;
  };
  auto floors = [&] {
    const double start = threadCpuNs();
    for (int i = 0; i < kBlock; ++i) replay->run();
    return threadCpuNs() - start;
  };
  frames();
  floors();
  std::vector<double> ratios;
  for (int pair = 0; pair < kPairs; ++pair) {
    double frameNs = 0, floorNs = 0;
    if (pair % 2 == 0) {
      frameNs = frames();
      floorNs = floors();
    } else {
      floorNs = floors();
      frameNs = frames();
    }
    if (floorNs > 0) ratios.push_back(frameNs / floorNs);
  }
  if (ratios.empty()) return 0.0;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  return ratios[ratios.size() / 2];
}

// The console table as usual, then the summary of frame / floor and allocations per configuration.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter(std::map<std::string, double> pairedRatios, std::optional<bench::InstructionCounts> instructions)
      : pairedRatios_(std::move(pairedRatios)), instructions_(std::move(instructions)) {}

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
        f.copies = counter("copies");
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nPer frame. CPU time: median of the repetitions, and the median ratio of paired blocks of frames and\n"
           "floors (pairedRatio); instructions: callgrind; copies: handle copies the floor replays after the calls.\n";
    out << fmt::format(
        "{:<12} {:>9} {:>9} {:>6} {:>6} | {:>8} {:>8} {:>6} | {:>5} {:>5} {:>6} | {:>6} {:>10} {:>13} {:>10}\n",
        "config", "frame ns", "floor ns", "ratio", "paired", "frame Ir", "floor Ir", "ratio", "calls", "lines",
        "copies", "allocs", "host:names", "host:internal", "plugin-own");
    Worst time;
    Worst pairedTime;
    Worst instructions;
    bool allocationsMet = true;
    for (const auto& [name, f] : figures_) {
      const double ratio = f.floorNs > 0 ? f.frameNs / f.floorNs : 0.0;
      const double own = f.frameAllocs - f.floorAllocs;
      const double frameIr = instructionsOf("frame/" + name);
      const double floorIr = instructionsOf("floor/" + name);
      const double irRatio = floorIr > 0 ? frameIr / floorIr : 0.0;
      const auto pairedIt = pairedRatios_.find(name);
      const double paired = pairedIt != pairedRatios_.end() ? pairedIt->second : 0.0;
      out << fmt::format(
          "{:<12} {:>9.0f} {:>9.0f} {:>6.2f} {:>6} | {:>8} {:>8} {:>6} | {:>5.0f} {:>5.0f} {:>6.0f} | {:>6.0f} "
          "{:>10.0f} "
          "{:>13.0f} {:>10.0f}\n",
          name, f.frameNs, f.floorNs, ratio, counted(paired, 3), counted(frameIr, 0), counted(floorIr, 0),
          counted(irRatio, 3), f.calls, f.lines, f.copies, f.frameAllocs, f.nameAllocs, f.floorAllocs - f.nameAllocs,
          own);
      time.consider(name, ratio);
      if (paired > 0) pairedTime.consider(name, paired);
      if (irRatio > 0) instructions.consider(name, irRatio);
      if (own > 0) allocationsMet = false;
    }
    out << fmt::format("\nplugin-own heap allocations per frame: {} (target 0)\n",
                       allocationsMet ? "none: met" : "some: MISSED");
    out << "worst frame / floor: " << time.describe("CPU time", kTimeRatioTarget) << "; "
        << pairedTime.describe("paired CPU time", kTimeRatioTarget) << "; "
        << (instructions.config.empty() ? std::string("instructions not counted (scripts/bench --instructions)")
                                        : instructions.describe("instructions", kInstructionRatioTarget))
        << "\n";
  }

 private:
  struct Figures {
    double frameNs = 0, floorNs = 0, frameAllocs = 0, floorAllocs = 0, nameAllocs = 0, lines = 0, calls = 0, copies = 0;
  };
  struct Worst {
    std::string config;
    double ratio = 0;
    void consider(const std::string& name, double value) {
      if (value < ratio) return;
      config = name;
      ratio = value;
    }
    std::string describe(const char* kind, double target) const {
      return fmt::format("{} {:.3f} ({}; target <= {:.2f}: {})", kind, ratio, config, target,
                         ratio <= target ? "met" : "MISSED");
    }
  };

  double instructionsOf(const std::string& key) const {
    if (!instructions_) return 0.0;
    const auto it = instructions_->find(key);
    return it != instructions_->end() ? it->second : 0.0;
  }
  // A count or ratio with `decimals` places, or "-" where nothing was counted.
  static std::string counted(double value, int decimals) {
    return value > 0 ? fmt::format("{:.{}f}", value, decimals) : std::string("-");
  }

  std::map<std::string, double> pairedRatios_;
  std::optional<bench::InstructionCounts> instructions_;
  std::map<std::string, Figures> figures_;
};

const Config* findConfig(const std::string& name) {
  static const std::vector<Config> all = configs();
  for (const Config& config : all)
    if (config.name == name) return &config;
  return nullptr;
}

// One callgrind run: `frames` frames or floors of one configuration inside countedFrames(), after a
// settled frame outside it. Returns the exit code.
int countInstructions(const std::string& what, int frames) {
  const auto slash = what.find('/');
  const std::string kind = what.substr(0, slash);
  const Config* config = slash == std::string::npos ? nullptr : findConfig(what.substr(slash + 1));
  if (config == nullptr || (kind != "frame" && kind != "floor") || frames <= 0) {
    std::fprintf(stderr,
                 "frame_bench: --count_instructions=%s: expected frame/<config> or floor/<config> and "
                 "--frames above 0\n",
                 what.c_str());
    return 2;
  }
  BenchScene scene(config->settings);
  if (!scene.ok()) {
    std::fprintf(stderr, "frame_bench: %s\n", scene.error().c_str());
    return 1;
  }
  if (kind == "frame") {
    scene.frame();
    bench::countedFrames([&] { scene.frame(); }, frames);
    return 0;
  }
  std::string error;
  const auto replay = HostCallReplay::ofFrame(scene, error);
  if (!replay) {
    std::fprintf(stderr, "frame_bench: %s\n", error.c_str());
    return 1;
  }
  bench::countedFrames([&] { replay->run(); }, frames);
  return 0;
}

// Takes `--<name>=<value>` (or `--<name>` alone) out of argv; returns the value.
std::optional<std::string> takeArgument(int& argc, char** argv, const std::string& name) {
  const std::string flag = "--" + name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != flag && arg.rfind(flag + "=", 0) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return arg == flag ? std::string() : arg.substr(flag.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (takeArgument(argc, argv, "list_configs")) {
    for (const Config& config : configs()) std::printf("%s\n", config.name.c_str());
    return 0;
  }
  if (const auto what = takeArgument(argc, argv, "count_instructions")) {
    const auto frames = takeArgument(argc, argv, "frames");
    return countInstructions(*what, frames ? std::atoi(frames->c_str()) : 0);
  }
  std::optional<bench::InstructionCounts> instructions;
  if (const auto path = takeArgument(argc, argv, "instructions_file")) {
    std::string error;
    instructions = bench::readInstructionCounts(*path, error);
    if (!instructions) {
      std::fprintf(stderr, "frame_bench: %s\n", error.c_str());
      return 2;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  for (const Config& config : configs()) {
    benchmark::RegisterBenchmark(("frame/" + config.name).c_str(), frameBench, config.settings);
    benchmark::RegisterBenchmark(("floor/" + config.name).c_str(), floorBench, config.settings);
  }
  // Paired ratios first, for the configurations the filter selects, while the machine is as it is
  // for the repetitions that follow.
  std::map<std::string, double> pairedRatios;
  const std::regex selected(benchmark::GetBenchmarkFilter());
  for (const Config& config : configs()) {
    if (std::regex_search("frame/" + config.name, selected)) pairedRatios[config.name] = pairedRatio(config.settings);
  }
  SummaryReporter reporter(std::move(pairedRatios), std::move(instructions));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
