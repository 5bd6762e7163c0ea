// A small plugin module for the tests of the host's boundary: it fails in the hook that the
// environment variable SPINDREL_TEST_FAULT names, in the way it names:
//   "<hook>"           the hook throws a std::runtime_error ("<hook> gave up")
//   "<hook>:other"     the hook throws an int, which is no std::exception
//   "<hook>:hang"      the hook never returns
//   "<hook>:crash"     the hook writes through a null pointer (SIGSEGV)
//   "<hook>:abort"     the hook calls std::abort (SIGABRT)
//   "<hook>:overflow"  the hook recurses until the stack runs out (SIGSEGV)
//   "<hook>:leak"      the hook allocates 1 MiB every millisecond and never returns
//   "<hook>:helpers"   the hook starts a shell's background job and a forked copy of itself (both
//                      sleep a minute in its process group), then crashes (SIGSEGV)
// with <hook> one of getPlugin, onLoad, onUnload, deleteMe, GetPluginName, SetImGuiContext,
// RenderSettings, drawable. "drawable@N..." fails from frame N on (the frames before are drawn).
// Before it hangs it creates the file SPINDREL_TEST_HANG_MARK names, if set, so that a test knows
// the hook has been reached; before it crashes with helpers it writes its process group there.
// It registers the preview's guide variables, so that every command runs it as far as its hooks,
// and SPINDREL_TEST_CVARS more (qdr_many_0, ...) when that is set.
// With SPINDREL_TEST_CRASH_ON_OPEN set, a static constructor crashes while the system loader opens
// the module, before any hook.
// With SPINDREL_TEST_LOG_BYTES=N each frame logs one line of N bytes that starts "frame <index> ".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "sandbox/render/plugin_variables.h"

namespace {

// The hook named by SPINDREL_TEST_FAULT, its way of failing, and the first frame it fails on.
struct Fault {
  std::string hook;
  std::string how;
  int fromFrame = 0;
};

Fault fault() {
  const char* text = std::getenv("SPINDREL_TEST_FAULT");
  Fault f;
  std::string wanted = text != nullptr ? text : "";
  if (const auto colon = wanted.find(':'); colon != std::string::npos) {
    f.how = wanted.substr(colon + 1);
    wanted.resize(colon);
  }
  if (const auto at = wanted.find('@'); at != std::string::npos) {
    f.fromFrame = std::atoi(wanted.c_str() + at + 1);
    wanted.resize(at);
  }
  f.hook = wanted;
  return f;
}

// A write through a null pointer that reaches the hardware, also in a sanitizer build.
__attribute__((no_sanitize("undefined", "address"))) void writeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;  // marker: null write
}

__attribute__((noinline)) int recurse(int depth) {  // marker: recursion's entry
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  // The stack runs out long before the count does; the test keeps the compiler from seeing an endless call.
  return depth < 0 ? 0 : recurse(depth + 1) + pad[0];  // marker: recursion
}

void failIfNamed(const char* hook, int frame = 0) {
  const Fault f = fault();
  if (f.hook != hook || frame < f.fromFrame) return;
  if (f.how == "hang") {
    if (const char* mark = std::getenv("SPINDREL_TEST_HANG_MARK")) std::ofstream(mark) << hook;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // marker: hang
  }
  if (f.how == "helpers") {
    if (std::system("sleep 60 &") != 0) return;
    if (::fork() == 0) {
      ::sleep(60);
      ::_exit(0);
    }
    if (const char* mark = std::getenv("SPINDREL_TEST_HANG_MARK")) std::ofstream(mark) << ::getpgrp();
    writeThroughNull();
  }
  if (f.how == "crash") writeThroughNull();
  if (f.how == "abort") std::abort();  // marker: abort
  if (f.how == "overflow") recurse(0);
  if (f.how == "leak") {
    // Kept where the compiler must assume they are used, so that no allocation is optimised away.
    static std::vector<char*> leaked;
    for (;;) {
      leaked.push_back(static_cast<char*>(std::memset(new char[1 << 20], 1, 1 << 20)));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (f.how == "other") throw 42;
  throw std::runtime_error(std::string(hook) + " gave up");
}

class MisbehavingPlugin : public BakkesMod::Plugin::BakkesModPlugin, public BakkesMod::Plugin::PluginSettingsWindow {
 public:
  void onLoad() override {
    for (const char* name : sandbox::kPreviewGuides) cvarManager->registerCvar(name, "0", "", true, true, 0, true, 1);
    const char* many = std::getenv("SPINDREL_TEST_CVARS");
    for (int i = 0, n = many != nullptr ? std::atoi(many) : 0; i < n; ++i)
      cvarManager->registerCvar("qdr_many_" + std::to_string(i), "1", "", true, true, 0, true, 10);
    const char* logBytes = std::getenv("SPINDREL_TEST_LOG_BYTES");
    const std::size_t lineBytes = logBytes != nullptr ? std::strtoul(logBytes, nullptr, 10) : 0;
    gameWrapper->RegisterDrawable([this, lineBytes](CanvasWrapper canvas) {
      if (lineBytes > 0) {
        std::string line = "frame " + std::to_string(frame_) + " ";
        line.resize(std::max(lineBytes, line.size()), 'x');
        cvarManager->log(line);
      }
      failIfNamed("drawable", frame_++);
      canvas.DrawLine({0, 0}, {8, 8});
    });
    failIfNamed("onLoad");
  }
  void onUnload() override { failIfNamed("onUnload"); }
  void RenderSettings() override { failIfNamed("RenderSettings"); }
  std::string GetPluginName() override {
    failIfNamed("GetPluginName");
    return "misbehaving";
  }
  void SetImGuiContext(uintptr_t) override { failIfNamed("SetImGuiContext"); }

 private:
  int frame_ = 0;
};

std::shared_ptr<MisbehavingPlugin> instance;

// Runs when the module is opened, as every static constructor of a module does.
[[maybe_unused]] const bool crashedOnOpen = [] {
  if (std::getenv("SPINDREL_TEST_CRASH_ON_OPEN") != nullptr) writeThroughNull();
  return false;
}();

}  // namespace

extern "C" {

BAKKESMOD_PLUGIN_EXPORT std::uintptr_t getPlugin() {
  failIfNamed("getPlugin");
  if (!instance) instance = std::make_shared<MisbehavingPlugin>();
  return reinterpret_cast<std::uintptr_t>(&instance);
}

BAKKESMOD_PLUGIN_EXPORT void deleteMe() {
  instance.reset();
  failIfNamed("deleteMe");
}

BAKKESMOD_PLUGIN_EXPORT extern const BakkesMod::Plugin::PluginInfo exports;
const BakkesMod::Plugin::PluginInfo exports{
    BAKKESMOD_PLUGIN_API_VERSION, __FILE__,   "misbehaving", "Misbehaving", "1.0",
    PLUGINTYPE_FREEPLAY,          &getPlugin, &deleteMe};

}  // extern "C"
