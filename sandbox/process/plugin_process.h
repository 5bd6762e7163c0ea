// The command's side of the plugin host process: the module, libsandbox_core and the host's ImGui
// context run in a child process of their own (the game), and the command (the host's shell) talks
// to it in typed messages (plugin_messages.h). A crash, an exception or a hang in plugin code ends
// the child, never the command.
//
// Every call that runs a plugin hook waits at most `hookTimeout` for its answer. When the child
// dies (a signal, an exit), stops answering in time, or sends a message that does not decode, the
// call fails with one line naming the hook, the frame and the cause:
//   "the plugin crashed in onDraw at frame 12 (SIGSEGV)"
//   "the plugin hung in onLoad (no answer after 2 s)"
//   "the plugin sent a malformed message after onDraw at frame 3 (record 7: unknown call kind 99)"
// the child is ended, and the object is dead() from then on: every later call fails at once with the
// same line. An exception out of a hook is caught in the child and reported with the host's line for
// it (plugin_call.h); the child stays alive, as the host's boundary does today.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/host/call_records.h"
#include "sandbox/host/console_variables.h"
#include "sandbox/host/game_state.h"
#include "sandbox/host/module_loader.h"
#include "sandbox/host/recorder.h"
#include "sandbox/host/result.h"
#include "sandbox/process/page_frame.h"

namespace sandbox {

struct PluginProcessOptions {
  std::chrono::milliseconds hookTimeout{2000};
  // The child's program; empty: spindrel-plugin-host beside the running command (or
  // $SPINDREL_PLUGIN_HOST).
  std::string hostProgram;
};

class PluginProcess {
 public:
  // Starts the child and loads the module at `modulePath` in it (getPlugin, references, onLoad), as
  // LoadedPlugin::load does; its failures are LoadedPlugin::load's lines, naming `modulePath`. The
  // load's call records reach recorder() (frame -1).
  static Result<std::unique_ptr<PluginProcess>> start(const std::string& modulePath,
                                                      const PluginProcessOptions& options = {});
  // Unloads if still loaded and ends the child; never blocks longer than one hook timeout.
  ~PluginProcess();
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // --- the shell's view of the game
  // The game state the next runFrame sends (canvas size included).
  GameState& game() { return game_; }
  const GameState& game() const { return game_; }
  // Receives every call record the child sends, in call order; its sink sees each as it arrives.
  Recorder& recorder() { return recorder_; }
  // The child's console variables as of its last answer: read only here, written through
  // runConsoleLine / setFromText (which go to the child and come back).
  const ConsoleVariables& cvars() const { return cvars_; }
  // Every console line the plugin has logged so far.
  const std::vector<std::string>& consoleLog() const { return log_; }
  const DescriptorCopy& descriptor() const { return descriptor_; }
  bool hasSettingsPage() const { return hasSettingsPage_; }

  // --- calls into the child
  // One console line as the host's console runs it (console_variables.h); a refused value fails as
  // bad input with the console's message, and changes nothing.
  Result<void> runConsoleLine(const std::string& line);
  Result<void> setFromText(const std::string& name, const std::string& value);
  // One rendered frame with game(): every drawable once, recorded as frame `index`.
  Result<void> runFrame(int index);
  // One frame of the settings page with `input`; what it drew.
  Result<PageFrame> drawSettings(const PageInput& input);
  // onUnload, drawables forgotten, deleteMe, module closed; the records reach recorder(). The child
  // then ends.
  Result<void> unload();

  // Whether the child has died, hung or misbehaved; why (the line above).
  bool dead() const { return death_.has_value(); }
  const std::optional<Failure>& death() const { return death_; }

 private:
  PluginProcess() = default;
  struct Channel;
  std::unique_ptr<Channel> channel_;
  GameState game_;
  Recorder recorder_;
  ConsoleVariables cvars_;
  std::vector<std::string> log_;
  DescriptorCopy descriptor_;
  bool hasSettingsPage_ = false;
  std::optional<Failure> death_;
};

}  // namespace sandbox
