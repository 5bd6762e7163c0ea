// A small Windows host: loads spindrel.dll with the Windows loader and drives it as the real host does,
// against the sandbox core. Prints every failed check and exits non-zero if there was one.
//
// Usage: spindrel_test_host [PATH_TO_MODULE]   (default: spindrel.dll beside this program)
#include <windows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bakkesmod/plugin/PluginSettingsWindow.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/render/plugin_variables.h"

namespace {

using BakkesMod::Plugin::BakkesModPlugin;
using PluginRef = std::shared_ptr<BakkesModPlugin>;

// Running totals across every check in the run; main prints them and derives the exit code from
// failed.
int passed = 0;
int failed = 0;

bool check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
  return ok;
}

template <typename A, typename B>
bool checkEqual(const A& actual, const B& expected, const std::string& what) {
  // The message is formatted even when the check passes, so both types need fmt support; vectors
  // rely on fmt/ranges.h.
  return check(actual == expected, fmt::format("{}: got {}, expected {}", what, actual, expected));
}

// Host operations that change host state: a frame pass only reads settings and draws.
const std::set<std::string> kNotInAFrame{"registerCvar", "setValue", "log", "RegisterDrawable"};

std::string moduleBesideThisProgram() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  dir.erase(dir.find_last_of("\\/") + 1);
  return dir + "spindrel.dll";
}

// Returned as void* so checkDescriptor can compare exported addresses directly against the
// descriptor's function pointers.
void* exported(HMODULE module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }

// The names of the calls of frame `frame`, in call order.
std::vector<std::string> opsOf(const sandbox::SandboxHost& host, int frame) {
  std::vector<std::string> out;
  for (const auto& record : host.calls())
    if (record.frame == frame) out.push_back(sandbox::opName(record.call));
  return out;
}

void checkDescriptor(const BakkesMod::Plugin::PluginInfo& d, HMODULE module) {
  checkEqual(d.apiBuildVersion, 95, "descriptor interface version");
  // A null fileName becomes an empty string, so the suffix test fails and reports an empty path
  // instead of building a string from null.
  const std::string file = d.fileName != nullptr ? d.fileName : "";
  check(file.ends_with("spindrel\\spindrel.cpp") || file.ends_with("spindrel/spindrel.cpp"),
        "descriptor source path ends in spindrel/spindrel.cpp: " + file);
  checkEqual(std::string(d.className), "spindrel", "descriptor class name");
  checkEqual(std::string(d.pluginName), "Quendra", "descriptor display name");
  checkEqual(std::string(d.pluginVersion), "2.0.0.416", "descriptor version text");
  checkEqual(d.pluginType, 1UL, "descriptor plugin type");
  check(reinterpret_cast<void*>(d.initializeFunc) == exported(module, "getPlugin"),
        "descriptor factory is the exported getPlugin");
  check(reinterpret_cast<void*>(d.delFunc) == exported(module, "deleteMe"),
        "descriptor teardown is the exported deleteMe");
}

void setUpFreeplay(sandbox::GameState& game) {
  // Frames 0 and 1 see freeplay true; checkFrames clears it only before frame 2.
  game.freeplay = true;
  game.camera = sandbox::CameraState{{-1000.0f, 0.0f, 300.0f}, {-2000, 0, 0}, 90.0f};
  sandbox::CarState car;
  car.location = {0.0f, 0.0f, 17.0f};
  car.rotation = {0, 16384, 0};
  car.angularVelocity = {0.0f, 0.0f, 3.0f};
  car.input.Steer = 0.5f;
  car.input.Pitch = -0.25f;
  game.car = car;
}

// Frames 0 and 1 in freeplay with camera and car, frame 2 outside freeplay.
void checkFrames(sandbox::SandboxHost& host) {
  setUpFreeplay(host.game());
  for (int frame = 0; frame < 3; ++frame) {
    // The flag must change before runFrame(2) so that pass sees it at its first IsInFreeplay call.
    if (frame == 2) host.game().freeplay = false;
    host.runFrame(frame);
    const auto ops = opsOf(host, frame);
    // A frame with no recorded calls skips its remaining checks, since front() on an empty list
    // would be invalid.
    if (!check(!ops.empty(), fmt::format("frame {} reached the plugin", frame))) continue;
    checkEqual(ops.front(), std::string("IsInFreeplay"), fmt::format("frame {} first call", frame));
    for (const auto& op : ops) {
      check(!kNotInAFrame.contains(op), fmt::format("frame {}: {} during a frame", frame, op));
    }
    for (auto kind : {sandbox::HandleKind::CVar, sandbox::HandleKind::Canvas, sandbox::HandleKind::Camera,
                      sandbox::HandleKind::Car}) {
      // Checked after every frame: zero for each kind means every handle the plugin obtained
      // during that pass was released before it returned.
      checkEqual(sandbox::liveHandles(kind), 0L,
                 fmt::format("frame {}: live handles of kind {} after the frame", frame, static_cast<int>(kind)));
    }
  }
  // Outside freeplay the pass stops at its first gate.
  checkEqual(opsOf(host, 2).size(), std::size_t{1}, "calls of a frame outside freeplay");
}

void checkRegistrations(sandbox::SandboxHost& host) {
  // Frame -1, distinct from the 0 to 2 that checkFrames runs, selects the registrations made
  // outside any frame pass, that is during onLoad.
  const auto registrations = sandbox::callsOf<sandbox::RegisterCvar>(host.calls(), -1);
  const auto& expected = sandbox::kPluginVariables;
  // Stopping on a count mismatch keeps the loop below from indexing past the end of registrations.
  if (!checkEqual(registrations.size(), expected.size(), "registerCvar calls")) return;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    checkEqual(registrations[i].registration.name, std::string(expected[i].name),
               fmt::format("registerCvar call {}", i + 1));
    check(registrations[i].registration.searchable && registrations[i].registration.saveToCfg,
          fmt::format("registerCvar call {} has both flags true", i + 1));
  }
  checkEqual(sandbox::callsOf<sandbox::RegisterDrawable>(host.calls(), -1).size(), std::size_t{1},
             "RegisterDrawable calls");
  checkEqual(host.drawableCount(), std::size_t{1}, "drawables held by the host");
}

// The "~..." release records, in order.
std::vector<std::string> releases(sandbox::SandboxHost& host) {
  std::vector<std::string> out;
  for (const auto& record : host.calls()) {
    const std::string op = sandbox::opName(record.call);
    // Release records are told apart from ordinary calls only by a leading '~' in their name.
    if (op.front() == '~') out.push_back(op);
  }
  return out;
}

int run(const std::string& modulePath) {
  // Declared before the module is loaded: the host outlives every handle it gives out.
  sandbox::SandboxHost host;

  HMODULE module = LoadLibraryA(modulePath.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "spindrel_test_host: %s: cannot load module (Windows error %lu)\n", modulePath.c_str(),
                 GetLastError());
    // Exit code 2 separates a module that would not load from failed checks; main then exits
    // without printing the summary.
    return 2;
  }
  const auto* descriptor = static_cast<const BakkesMod::Plugin::PluginInfo*>(exported(module, "exports"));
  if (!check(descriptor != nullptr, "'exports' is exported")) return 1;
  checkDescriptor(*descriptor, module);
  // Failures here are already counted by checkDescriptor; returning avoids calling a null factory
  // or teardown.
  if (descriptor->initializeFunc == nullptr || descriptor->delFunc == nullptr) return 1;

  auto* first = reinterpret_cast<PluginRef*>(descriptor->initializeFunc());
  auto* second = reinterpret_cast<PluginRef*>(descriptor->initializeFunc());
  // The same address from both calls means the module hands out one stored shared_ptr rather than
  // creating a new object each time.
  check(first == second, "getPlugin twice gives the same address");
  if (!check(first != nullptr && *first, "getPlugin gives a plugin object")) return 1;
  // One owner after two calls confirms the second call did not create another reference.
  checkEqual(first->use_count(), 1L, "plugin object owners after getPlugin");
  check(!(*first)->cvarManager && !(*first)->gameWrapper, "both base references start empty");
  // dynamic_cast yields null when the object is not also a PluginSettingsWindow, so the name check
  // runs only when the cast succeeds.
  auto* window = dynamic_cast<BakkesMod::Plugin::PluginSettingsWindow*>(first->get());
  if (check(window != nullptr, "the plugin object has a settings-window side"))
    checkEqual(window->GetPluginName(), std::string("spindrel"), "plugin name");

  BakkesModPlugin* plugin = first->get();
  // Both references are injected before onLoad, because onLoad registers its cvars and drawable
  // through them.
  plugin->cvarManager = host.makeCvarManager();
  plugin->gameWrapper = host.makeGameWrapper();
  plugin->onLoad();
  checkRegistrations(host);
  checkFrames(host);
  plugin->onUnload();

  const std::vector<std::string> expectedLog{">>>>>>>>>>>>>>>> QDR Plugin 2.0 loaded!",
                                             ">>>>>>>>>>>>>>>> QDR Plugin 2.0 unloaded!"};
  // Equality requires exactly these two lines in this order, so any other console output during
  // load, frames or unload fails the check.
  check(host.consoleLog() == expectedLog,
        fmt::format("console log is the load and unload lines; got {} line(s)", host.consoleLog().size()));

  // Teardown: drawables hold module code and go first; deleteMe destroys the object, which lets go of
  // the game before its cvar manager reference; module teardown then releases sharedCvarManager.
  host.clearDrawables();
  // Two owners: the plugin object's cvarManager and the module's sharedCvarManager; the count
  // should fall to 1 after deleteMe and to 0 after FreeLibrary.
  checkEqual(host.cvarManagerUseCount(), 2L, "cvar manager owners before deleteMe");
  descriptor->delFunc();
  check(!*first, "deleteMe empties the module's reference");
  // Only the game wrapper is released at deleteMe, because sharedCvarManager still keeps the cvar
  // manager alive.
  checkEqual(releases(host), std::vector<std::string>{"~GameWrapper"}, "releases after deleteMe");
  checkEqual(host.cvarManagerUseCount(), 1L, "cvar manager owners after deleteMe (sharedCvarManager)");
  // FreeLibrary returns nonzero on success; unloading runs module teardown, which drops the last
  // cvar manager owner.
  check(FreeLibrary(module) != 0, "FreeLibrary");
  checkEqual(releases(host), std::vector<std::string>{"~GameWrapper", "~CVarManagerWrapper"},
             "releases after FreeLibrary");
  checkEqual(host.cvarManagerUseCount(), 0L, "cvar manager owners after FreeLibrary");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // More than one argument is a usage error and shares exit code 2 with a load failure.
  if (argc > 2) {
    std::fprintf(stderr, "usage: spindrel_test_host [PATH_TO_MODULE]\n");
    return 2;
  }
  const std::string modulePath = argc == 2 ? argv[1] : moduleBesideThisProgram();
  // An early return of 1 from run still falls through to the summary, where the failed count
  // decides between exit 0 and 1.
  if (run(modulePath) == 2) return 2;
  std::printf("spindrel_test_host: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
