// The sandbox host: the state behind the host SDK surface (cvars, console log, game, drawables, trace).
//
// One SandboxHost stands for one running game. A plugin reaches it only through the host/ handles,
// whose addresses point back here; tests and tools reach it directly. A host must outlive every
// handle it gave out: unload plugins (module_loader.h) before destroying it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/canvaswrapper.h"
#include "bakkesmod/wrappers/cvarmanagerwrapper.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/result.h"

namespace sandbox {

// Kinds of host handles, for counting the ones alive (a plugin must release every handle it takes).
enum class HandleKind { CVar, Canvas, Camera, Car, Count };

// Handles of `kind` alive in this process right now.
long liveHandles(HandleKind kind);
// Handles of every kind alive in this process right now.
long liveHandleTotal();
// Handles of `kind` made in this process so far, each construction and copy counted: the difference
// over a stretch of work is how many handle copies and releases it made.
long handlesMade(HandleKind kind);

class SandboxHost {
 public:
  SandboxHost() = default;
  SandboxHost(const SandboxHost&) = delete;
  SandboxHost& operator=(const SandboxHost&) = delete;

  ConsoleVariables& cvars() { return cvars_; }
  const ConsoleVariables& cvars() const { return cvars_; }
  Recorder& recorder() { return recorder_; }
  const Recorder& recorder() const { return recorder_; }
  // Every host call recorded so far, in call order.
  const std::vector<CallRecord>& calls() const { return recorder_.calls(); }
  GameState& game() { return game_; }
  const GameState& game() const { return game_; }
  const std::vector<std::string>& consoleLog() const { return log_; }
  // Off: logged lines are not kept (the plugin host process sends each as its Log call record).
  void setLogKept(bool kept) { logKept_ = kept; }

  // Fresh references for a plugin object's two base fields. The manager is owned only by the
  // plugin's references; the host watches its use count and records when each object is released
  // (teardown order is observable that way).
  std::shared_ptr<CVarManagerWrapper> makeCvarManager();
  std::shared_ptr<GameWrapper> makeGameWrapper();
  long cvarManagerUseCount() const { return cvarManager_.use_count(); }

  // Makes the n-th registerCvar call from now on (1-based) throw, as a failing host would; 0: never.
  void failRegistrationAt(int n) {
    failRegistrationAt_ = n;
    registrationCalls_ = 0;
  }

  // Forgets the console variables registered after the first `count`, as the host does with those of
  // a plugin it unloads. Handles to them stay safe to use: they reach whatever variable of that name
  // exists when they are used (none: reads give zero, writes do nothing).
  void forgetCvarsAfter(std::size_t count);

  std::size_t drawableCount() const { return drawables_.size(); }
  // Forgets every drawable, and the fault of one that threw; the host does this when it unloads a
  // plugin, before freeing its module. A plugin loaded after that has its drawables called again.
  void clearDrawables() {
    drawables_.clear();
    pluginFault_.reset();
  }
  // One rendered frame: calls every drawable once with a canvas handle, recording as frame `index`.
  // A drawable that throws is caught here (pluginFault); after that no drawable is called again.
  void runFrame(int index);
  // The first exception out of a drawable, as one line naming the module; nullopt while none threw.
  const std::optional<Failure>& pluginFault() const { return pluginFault_; }
  // The module file as messages show it, set by the loader.
  void setModuleName(std::string shownPath) { moduleName_ = std::move(shownPath); }
  const std::string& moduleName() const { return moduleName_; }

 private:
  // The host surface implementation (host_surface.cpp) alone reaches what follows.
  friend class HostSurface;

  std::uintptr_t cvarAddress(std::string_view name);  // 0 for an unknown name
  // Actor handles always point at a slot of this host, so that even a null handle's tests are
  // recorded; the null slots stand for "no camera" and "no car".
  std::uintptr_t cameraAddress();
  std::uintptr_t carAddress();
  void addDrawable(std::function<void(CanvasWrapper)> drawable) { drawables_.push_back(std::move(drawable)); }
  void appendLog(std::string text) {
    if (logKept_) log_.push_back(std::move(text));
  }
  // Counts a registration and says whether this one must fail.
  bool nextRegistrationFails() { return ++registrationCalls_ == failRegistrationAt_; }

  struct CvarSlot {
    SandboxHost* host;
    std::string name;
  };
  enum class ActorKind { Camera, Car };
  struct ActorSlot {
    SandboxHost* host;
    ActorKind kind;
    bool null;
  };

  ConsoleVariables cvars_;
  Recorder recorder_;
  GameState game_;
  std::vector<std::string> log_;
  bool logKept_ = true;
  std::vector<std::function<void(CanvasWrapper)>> drawables_;
  std::weak_ptr<CVarManagerWrapper> cvarManager_;
  std::deque<CvarSlot> cvarSlots_;
  // Looked up by string_view without building a key: a plugin looks variables up every frame.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, CvarSlot*, NameHash, std::equal_to<>> cvarSlotByName_;
  ActorSlot cameraSlot_{this, ActorKind::Camera, false};
  ActorSlot carSlot_{this, ActorKind::Car, false};
  ActorSlot nullCameraSlot_{this, ActorKind::Camera, true};
  ActorSlot nullCarSlot_{this, ActorKind::Car, true};
  int failRegistrationAt_ = 0;
  int registrationCalls_ = 0;
  std::optional<Failure> pluginFault_;
  std::string moduleName_;
};

}  // namespace sandbox
