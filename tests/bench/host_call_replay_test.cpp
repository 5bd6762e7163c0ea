// The benchmark's floor against the frame it stands for: the same host calls, with the same
// results, and as many handle copies and releases of each kind, frame after frame.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "bench/host_call_replay.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/scenario/trace_json.h"

namespace {

using bench::BenchScene;
using bench::HandleCounts;
using bench::HostCallReplay;

// The calls `work()` makes, as trace lines without their frame number (the floor runs outside a frame).
std::vector<std::string> traceOf(sandbox::SandboxHost& host, const std::function<void()>& work) {
  sandbox::Recorder& recorder = host.recorder();
  recorder.clear();
  recorder.setEnabled(true);
  work();
  recorder.setEnabled(false);
  std::vector<std::string> lines;
  for (sandbox::CallRecord record : recorder.calls()) {
    record.frame = -1;
    lines.push_back(sandbox::traceLine(record));
  }
  recorder.clear();
  return lines;
}

// The first call where two traces part, or "" when they are the same.
std::string firstDifference(const std::vector<std::string>& floor, const std::vector<std::string>& frame) {
  for (std::size_t i = 0; i < floor.size() || i < frame.size(); ++i) {
    const std::string floorCall = i < floor.size() ? floor[i] : "(none)";
    const std::string frameCall = i < frame.size() ? frame[i] : "(none)";
    if (floorCall != frameCall) return "call " + std::to_string(i) + ": floor " + floorCall + ", frame " + frameCall;
  }
  return "";
}

struct SceneCase {
  const char* name;
  bench::Settings settings;
  std::function<void(sandbox::GameState&)> change;  // on the bench scene, before the floor is made
};

std::vector<SceneCase> sceneCases() {
  return {
      {"defaults", {}, nullptr},
      {"every guide on", bench::allGuidesOn(), nullptr},
      {"ring of 2", {{"qdr_segmentnum", "2"}}, nullptr},
      {"ring of 10 with every guide",
       [] {
         bench::Settings s = bench::allGuidesOn();
         s.emplace_back("qdr_segmentnum", "10");
         return s;
       }(),
       nullptr},
      {"not in freeplay", {}, [](sandbox::GameState& game) { game.freeplay = false; }},
      {"no camera", {}, [](sandbox::GameState& game) { game.camera.reset(); }},
      {"no car", {}, [](sandbox::GameState& game) { game.car.reset(); }},
  };
}

TEST(HostCallReplayTest, TheFloorMakesTheFramesHostCallsAndAsManyHandlesOfEachKind) {
  for (const SceneCase& c : sceneCases()) {
    SCOPED_TRACE(c.name);
    BenchScene scene(c.settings);
    ASSERT_TRUE(scene.ok()) << scene.error();
    if (c.change) c.change(scene.host().game());
    std::string error;
    const std::optional<HostCallReplay> replay = HostCallReplay::ofFrame(scene, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_TRUE(error.empty()) << error;

    const std::vector<std::string> frameCalls = traceOf(scene.host(), [&] { scene.frame(); });
    const std::vector<std::string> floorCalls = traceOf(scene.host(), [&] { replay->run(); });
    EXPECT_EQ(firstDifference(floorCalls, frameCalls), "");
    EXPECT_FALSE(frameCalls.empty());

    // Each run again, so that a count that drifts from frame to frame shows too.
    const long liveBefore = sandbox::liveHandleTotal();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const HandleCounts frame = bench::countHandlesMade([&] { scene.frame(); });
      const HandleCounts floor = bench::countHandlesMade([&] { replay->run(); });
      for (std::size_t kind = 0; kind < frame.size(); ++kind)
        EXPECT_EQ(floor[kind], frame[kind]) << bench::handleKindName(kind) << " handles made";
      // The host's own canvas handle for the frame, and the copies on the way into the drawable.
      EXPECT_GT(frame[static_cast<std::size_t>(sandbox::HandleKind::Canvas)], 1);
    }
    EXPECT_EQ(sandbox::liveHandleTotal(), liveBefore) << "every handle made was released";
  }
}

}  // namespace
