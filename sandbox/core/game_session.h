// The running game as a command drives it, wherever the plugin runs (this process for tests, the
// plugin host process for the commands): the console, the game state, frames and their call records.
#pragma once

#include <string_view>

#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/result.h"
#include "sandbox/core/sandbox_host.h"

namespace sandbox {

class GameSession {
 public:
  virtual ~GameSession() = default;

  // The console as of the last call: read here, written only through the two calls below.
  virtual const ConsoleVariables& cvars() const = 0;
  // One console line as the host's console runs it; a refused value fails with the console's
  // message and changes nothing.
  virtual Result<void> runConsoleLine(std::string_view line) = 0;
  virtual Result<void> setFromText(std::string_view name, std::string_view value) = 0;

  // The game state the next frame shows (canvas size included).
  virtual GameState& game() = 0;
  // Every drawable once, recorded as frame `index`. Fails with one line naming the module when
  // plugin code failed in this or an earlier frame (no drawable is called after that).
  virtual Result<void> runFrame(int index) = 0;
  // Every call record so far (until cleared), in call order.
  virtual Recorder& recorder() = 0;
};

// A SandboxHost in this process as a GameSession.
class HostSession final : public GameSession {
 public:
  explicit HostSession(SandboxHost& host) : host_(host) {}

  const ConsoleVariables& cvars() const override { return host_.cvars(); }
  Result<void> runConsoleLine(std::string_view line) override { return host_.cvars().runConsoleLine(line); }
  Result<void> setFromText(std::string_view name, std::string_view value) override {
    return host_.cvars().setFromText(name, value);
  }
  GameState& game() override { return host_.game(); }
  Result<void> runFrame(int index) override {
    host_.runFrame(index);
    if (host_.pluginFault()) return *host_.pluginFault();
    return {};
  }
  Recorder& recorder() override { return host_.recorder(); }

 private:
  SandboxHost& host_;
};

}  // namespace sandbox
