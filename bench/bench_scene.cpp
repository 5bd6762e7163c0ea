/*
 * Builds the one benchmark scene. The constructor loads the plugin module into the host, applies
 * the console settings and writes a fixed freeplay game state with a car and a camera. The
 * recorder stays off for ordinary frames, and recordFrame() switches it on for exactly one frame.
 */
#include "bench/bench_scene.h"
#include "sandbox/core/recorder.h"

namespace bench {

Settings allGuidesOn() {
  return {{"qdr_ar2_enabled", "1"},        {"qdr_ar1_enabled", "1"}, {"qdr_arr2_extendL", "1"},
          {"qdr_arr1_extendL", "1"},       {"qdr_highlighter", "1"}, {"qdr_segmentenabled", "1"},
          {"qdr_segmentlineenabled", "1"}, {"qdr_segmentMix", "1"}};
}

BenchScene::BenchScene(const Settings& settings) {
  // On a load failure error_ is set and the constructor returns early, leaving plugin_ empty,
  // which is why the destructor tests it before unloading.
  auto loaded = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host_);
  if (!loaded) {
    error_ = loaded.error();
    return;
  }
  plugin_ = std::move(*loaded);
  for (const auto& [name, value] : settings) {
    // Settings apply in order and the first one the console rejects stops construction; later
    // settings are not applied, and error_ names the rejected variable.
    if (auto done = host_.cvars().setFromText(name, value); !done) {
      error_ = name + ": " + done.error();
      return;
    }
  }
  sandbox::GameState& game = host_.game();
  game.freeplay = true;
  game.canvasSize = Vector2{1920, 1080};
  sandbox::CarState car;
  car.location = Vector{1200.0f, -300.0f, 80.0f};
  car.rotation = Rotator{1200, 9000, -2500};
  car.angularVelocity = Vector{1.8f, -2.6f, 3.1f};
  car.input.Steer = 0.45f;  // lateral
  car.input.Pitch = -0.7f;  // vertical
  game.car = car;
  sandbox::CameraState camera;
  // 290 behind (along -X), 70 to the side, 95 above, looking at the car.
  camera.location = Vector{910.0f, -230.0f, 175.0f};
  camera.rotation = Rotator{-3216, -2470, 0};
  camera.fov = 90.0f;
  game.camera = camera;
  // Switched off so that frames run by frame() leave no records behind.
  host_.recorder().setEnabled(false);
}

BenchScene::~BenchScene() {
  // The benchmark is over by now; a failing unload hook has nothing left to spoil.
  if (plugin_) (void)plugin_->unload();
}

std::vector<sandbox::CallRecord> BenchScene::recordFrame() {
  sandbox::Recorder& recorder = host_.recorder();
  // Clearing before enabling makes the result hold only this frame's calls, not leftovers from
  // earlier recording.
  recorder.clear();
  recorder.setEnabled(true);
  host_.runFrame(0);
  recorder.setEnabled(false);
  // Copied out before the second clear, so the returned calls survive it and the recorder is left
  // empty.
  std::vector<sandbox::CallRecord> calls = recorder.calls();
  recorder.clear();
  return calls;
}

}  // namespace bench
