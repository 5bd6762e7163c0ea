// Soak: the module loaded, drawn and unloaded a thousand times into one host, in one process.
//
// Every cycle must leave the host as it found it: no handle alive, no drawable, the cvar manager
// released, and module teardown in its order (the object lets go of the game while the module's
// second reference still holds the manager; the manager goes with module teardown). Under
// LeakSanitizer (asan preset) the test also asks for a leak check after the last cycle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SPINDREL_LEAK_CHECK 1
#endif

namespace {

constexpr int kCycles = 1000;
constexpr int kFramesPerCycle = 3;

// Every guide on, so that every drawing path runs in each cycle.
const char* const kAllGuides[] = {"qdr_ar2_enabled", "qdr_ar1_enabled",    "qdr_arr2_extendL",       "qdr_arr1_extendL",
                                  "qdr_highlighter", "qdr_segmentenabled", "qdr_segmentlineenabled", "qdr_segmentMix"};

void setScene(sandbox::GameState& game) {
  game.freeplay = true;
  sandbox::CameraState camera;
  camera.location = Vector{-300.0f, 60.0f, 120.0f};
  camera.rotation = Rotator{-2700, -1500, 0};
  game.camera = camera;
  sandbox::CarState car;
  car.rotation = Rotator{1500, 8000, -3000};
  car.angularVelocity = Vector{1.5f, -2.0f, 3.0f};
  car.input.Steer = 0.4f;
  car.input.Pitch = -0.6f;
  game.car = car;
}

TEST(SoakTest, AThousandLoadDrawUnloadCyclesLeaveNothingBehind) {
  sandbox::SandboxHost host;
  setScene(host.game());
  std::size_t firstCycleLines = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    host.recorder().clear();
    auto loaded = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host);
    ASSERT_TRUE(loaded) << loaded.error();
    auto plugin = std::move(*loaded);
    for (const char* name : kAllGuides) ASSERT_TRUE(host.cvars().setFromText(name, "1"));
    for (int frame = 0; frame < kFramesPerCycle; ++frame) host.runFrame(frame);

    // Nothing carries over between loads: every cycle draws exactly what the first one drew.
    const std::size_t lines = sandbox::allCallsOf<sandbox::DrawLine>(host.calls()).size();
    if (cycle == 0) {
      firstCycleLines = lines;
      ASSERT_GT(lines, 0u) << "the frames drew nothing";
    }
    ASSERT_EQ(lines, firstCycleLines);

    host.recorder().clear();
    plugin.reset();  // onUnload, drawables forgotten, deleteMe, module freed

    // The two releases, in order: the game reference, then the manager.
    std::vector<const sandbox::CallRecord*> releases;
    for (const auto& record : host.calls())
      if (sandbox::callAs<sandbox::GameWrapperReleased>(record) ||
          sandbox::callAs<sandbox::CvarManagerReleased>(record))
        releases.push_back(&record);
    ASSERT_EQ(releases.size(), 2u);
    const auto* game = sandbox::callAs<sandbox::GameWrapperReleased>(*releases[0]);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->cvarManagerUseCount, 2);  // the object's reference and sharedCvarManager
    ASSERT_NE(sandbox::callAs<sandbox::CvarManagerReleased>(*releases[1]), nullptr);
    ASSERT_EQ(host.cvarManagerUseCount(), 0);
    ASSERT_EQ(host.drawableCount(), 0u);
    ASSERT_EQ(sandbox::liveHandleTotal(), 0);
    ASSERT_EQ(host.consoleLog().size(), 2u * static_cast<std::size_t>(cycle + 1));  // loaded, unloaded
  }
  EXPECT_EQ(host.consoleLog().front(), ">>>>>>>>>>>>>>>> QDR Plugin 2.0 loaded!");
  EXPECT_EQ(host.consoleLog().back(), ">>>>>>>>>>>>>>>> QDR Plugin 2.0 unloaded!");
#if defined(SPINDREL_LEAK_CHECK)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (report above)";
#endif
}

}  // namespace
