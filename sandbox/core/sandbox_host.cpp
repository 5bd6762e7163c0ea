/*
 * Builds the plugin's shared objects with deleters that record their release, runs each frame
 * through the registered drawables, and hands out the addresses that plugin handles point back to.
 * Console variable handles point to CvarSlot entries kept in a deque and found by name. Forgetting
 * variables drops only the name lookup, and the slots stay where they are. Actor handles point to
 * one of four fixed slots, chosen by whether the game has a camera or car at the time of the call.
 * A drawable's exception is kept as pluginFault_ and stops every later drawable until
 * clearDrawables resets it.
 */
#include "sandbox/core/sandbox_host.h"

#include "sandbox/core/plugin_call.h"

namespace sandbox {

// The shared objects' releases are recorded by their deleters rather than by the wrappers'
// destructors: a plugin may copy a wrapper, and a copy going away releases nothing of the host's.
std::shared_ptr<CVarManagerWrapper> SandboxHost::makeCvarManager() {
  std::shared_ptr<CVarManagerWrapper> manager(new CVarManagerWrapper(reinterpret_cast<std::uintptr_t>(this)),
                                              [this](CVarManagerWrapper* released) {
                                                if (recorder_.enabled()) recorder_.record(CvarManagerReleased{});
                                                delete released;
                                              });
  // Only a weak reference is kept, so cvarManagerUseCount counts the plugin's references alone and
  // falls to 0 once they are all gone.
  cvarManager_ = manager;
  return manager;
}

std::shared_ptr<GameWrapper> SandboxHost::makeGameWrapper() {
  return std::shared_ptr<GameWrapper>(new GameWrapper(reinterpret_cast<std::uintptr_t>(this)),
                                      [this](GameWrapper* released) {
                                        // Records the manager's use count at the moment the game
                                        // wrapper goes, which shows whether the manager was
                                        // released before or after it.
                                        if (recorder_.enabled())
                                          recorder_.record(GameWrapperReleased{cvarManagerUseCount()});
                                        delete released;
                                      });
}

void SandboxHost::forgetCvarsAfter(std::size_t count) {
  // The slots stay where handles may point; only the name stops leading to them.
  const auto vars = cvars_.all();
  // Names are erased before keepFirst shrinks the list, while the dropped variables can still be
  // read.
  for (std::size_t i = count; i < vars.size(); ++i) cvarSlotByName_.erase(vars[i]->registration.name);
  cvars_.keepFirst(count);
}

void SandboxHost::runFrame(int index) {
  recorder_.setFrame(index);
  {
    const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(this));
    for (auto& drawable : drawables_) {
      // Checked before each call, so a fault from an earlier frame or an earlier drawable in this
      // one stops every drawable after it.
      if (pluginFault_) break;
      if (auto done = callPlugin(moduleName_, "the drawable", [&] { drawable(canvas); }); !done)
        pluginFault_ = done.failure();
    }
  }
  // Calls recorded between frames carry -1, as they do before the first frame.
  recorder_.setFrame(-1);
}

std::uintptr_t SandboxHost::cvarAddress(std::string_view name) {
  if (auto it = cvarSlotByName_.find(name); it != cvarSlotByName_.end())
    return reinterpret_cast<std::uintptr_t>(it->second);
  // A known variable gets its slot on first lookup, and an unknown name gets none. Adding to the
  // deque keeps earlier slots at their addresses.
  if (cvars_.find(name) == nullptr) return 0;
  CvarSlot& slot = cvarSlots_.emplace_back(CvarSlot{this, std::string(name)});
  cvarSlotByName_.emplace(slot.name, &slot);
  return reinterpret_cast<std::uintptr_t>(&slot);
}

std::uintptr_t SandboxHost::cameraAddress() {
  // Chosen anew on each call, so the result follows whether the game has a camera right now.
  return reinterpret_cast<std::uintptr_t>(game_.camera ? &cameraSlot_ : &nullCameraSlot_);
}

std::uintptr_t SandboxHost::carAddress() {
  return reinterpret_cast<std::uintptr_t>(game_.car ? &carSlot_ : &nullCarSlot_);
}

}  // namespace sandbox
