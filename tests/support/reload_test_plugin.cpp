// A plugin module small enough to tell apart from the real one at a glance, for swapping into a
// running host: it registers four of the real plugin's variables with other defaults (one of them a
// colour where the real one is a number), one of its own, and draws two fixed lines of its own. Its hooks fail on
// request: onUnload throws while qdr_test_throw is 1, onLoad while the environment has RELOAD_TEST_PLUGIN_FAIL_LOAD.
// With RELOAD_TEST_PLUGIN_ONLY_SEGMENTNUM in the environment it registers qdr_segmentnum alone, as a
// build that dropped the other variables for a while would.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarwrapper.h"

namespace {

class ReloadTestPlugin final : public BakkesMod::Plugin::BakkesModPlugin {
 public:
  void onLoad() override {
    if (std::getenv("RELOAD_TEST_PLUGIN_FAIL_LOAD") != nullptr) throw std::runtime_error("asked to fail");
    cvarManager->registerCvar("qdr_segmentnum", "9", "", true, true, 0, true, 10, true);
    if (std::getenv("RELOAD_TEST_PLUGIN_ONLY_SEGMENTNUM") == nullptr) {
      cvarManager->registerCvar("qdr_segmentsize", "33", "", true, true, 1, true, 90, true);
      cvarManager->registerCvar("qdr_ar2_l", "#0A0B0C", "", false, false, 0, false, 0, true);
      cvarManager->registerCvar("qdr_segmentoffset", "#010203", "", false, false, 0, false, 0, true);
      cvarManager->registerCvar("qdr_test_throw", "0", "", true, true, 0, true, 1, true);
    }
    gameWrapper->RegisterDrawable([this](CanvasWrapper canvas) { draw(canvas); });
  }
  void onUnload() override {
    CVarWrapper throwing = cvarManager->getCvar("qdr_test_throw");
    if (throwing && throwing.getIntValue() != 0) throw std::runtime_error("asked to throw");
  }

 private:
  // The first line ends at x = qdr_segmentnum, so a kept value shows in what is drawn.
  void draw(CanvasWrapper canvas) {
    if (CVarWrapper color = cvarManager->getCvar("qdr_ar2_l")) canvas.SetColor(color.getColorValue());
    canvas.DrawLine(Vector2F{1, 2},
                    Vector2F{static_cast<float>(cvarManager->getCvar("qdr_segmentnum").getIntValue()), 4});
    canvas.DrawLine(Vector2F{5, 6}, Vector2F{7, 8}, 3.0f);
  }
};

std::shared_ptr<ReloadTestPlugin> pluginInstance;

}  // namespace

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::uintptr_t getPlugin() {
  if (!pluginInstance) pluginInstance = std::make_shared<ReloadTestPlugin>();
  return reinterpret_cast<std::uintptr_t>(&pluginInstance);
}

BAKKESMOD_PLUGIN_EXPORT void deleteMe() { pluginInstance.reset(); }

BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
const BakkesMod::Plugin::PluginInfo exports{BAKKESMOD_PLUGIN_API_VERSION,
                                            __FILE__,
                                            "reload_test_plugin",
                                            "Reload test plugin",
                                            "1.0",
                                            PLUGINTYPE_FREEPLAY,
                                            &getPlugin,
                                            &deleteMe};

}  // extern "C"
