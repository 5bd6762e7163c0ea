// The command's side of the plugin host process: the module, libsandbox_core and the host's ImGui
// context run in a child process of their own (the game), and the command (the host's shell) talks
// to it in typed messages (plugin_messages.h). A crash, an exception or a hang in plugin code ends
// the child, never the command.
//
// Every call that runs a plugin hook waits at most `hookTimeout` for its answer. When the child
// dies (a signal, an exit), stops answering in time, or sends a message that does not decode, the
// call fails (bad input, exit code 2 in a command) with one line naming the module, the hook, the
// frame and the cause:
//   "./m.so: the plugin crashed in onDraw at frame 12 (SIGSEGV)"
//   "./m.so: the plugin hung in onLoad (no answer after 2 s)"
//   "./m.so: the plugin sent a malformed message after onDraw at frame 3 (frame answer: record 7:
//    unknown call kind 99)"
// the child is ended, and the object is dead() from then on: every later call fails at once with the
// same line. An exception out of a hook is caught in the child and reported with the host's line for
// it (plugin_call.h); the child stays alive, as the host's boundary does today.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/core/call_records.h"
#include "sandbox/core/console_variables.h"
#include "sandbox/core/game_session.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/result.h"
#include "sandbox/process/host_channel.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/ui/page_frame.h"

namespace sandbox {

// The hook timeout: 2 s, or $SPINDREL_HOOK_TIMEOUT_MS (1 to 60000) in tests.
std::chrono::milliseconds defaultHookTimeout();
// The command put in front of the plugin host: $SPINDREL_PLUGIN_HOST_WRAPPER ("gdb -q --args"),
// split at spaces; none when unset.
std::vector<std::string> defaultHostWrapper();
// The plugin host's resident memory limit in bytes: $SPINDREL_PLUGIN_MEMORY_LIMIT_MIB, else 4 GiB.
std::size_t defaultMemoryLimit();

struct PluginProcessOptions {
  // How long a hook may run before it counts as hung.
  std::chrono::milliseconds hookTimeout = defaultHookTimeout();
  // The child's program; empty: $SPINDREL_PLUGIN_HOST, else spindrel-plugin-host beside the running
  // command.
  std::string hostProgram;
  // Put in front of the child (a debugger, valgrind): a hook then never counts as hung, and the
  // memory limit (which would count the wrapper's own) is off.
  std::vector<std::string> hostWrapper = defaultHostWrapper();
  // The child's resident memory at which it is ended, in bytes.
  std::size_t memoryLimit = defaultMemoryLimit();
  // The module file as messages name it (the file the author built, where the child opens a private
  // copy); empty: the path given to start().
  std::string shownPath;
  // The module file is a private copy whose bytes were checked as they were written
  // (ModuleCopies::copy): the child opens it with the system loader alone.
  bool moduleChecked = false;
  // Asked when a wait for the child is interrupted by a signal: a non-zero signal number ends the
  // child and fails the call as Interrupted (the command then prints its own stop line).
  std::function<int()> stopRequested;
  // Set as the recorder's sink before the load, so that the load's records reach it as well.
  std::function<void(const CallRecord&)> recordSink;
  // Every line the plugin logs, as its answer arrives (the load's included).
  std::function<void(const std::string&)> logSink;
};

// Ends every plugin host process this process has started and not yet reaped, with SIGKILL.
// Async-signal-safe: a command's signal handler calls it so that a stop never waits on plugin code.
void endPluginHostsNow();

class PluginProcess final : public GameSession {
 public:
  // Starts the child and loads the module at `modulePath` in it (getPlugin, references, onLoad), as
  // LoadedPlugin::load does; its failures are LoadedPlugin::load's lines, naming `modulePath`. The
  // load's call records reach recorder() (frame -1).
  static Result<std::unique_ptr<PluginProcess>> start(const std::string& modulePath,
                                                      const PluginProcessOptions& options = {});
  // Unloads if still loaded and ends the child; never blocks longer than one hook timeout.
  ~PluginProcess() override;
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // --- the shell's view of the game
  // The game state the next runFrame sends (canvas size included).
  GameState& game() override { return game_; }
  const GameState& game() const { return game_; }
  // Receives every call record the child sends, in call order; its sink sees each as it arrives.
  Recorder& recorder() override { return recorder_; }
  // The child's console variables as of its last answer: read only here, written through
  // runConsoleLine / setFromText (which go to the child and come back).
  const ConsoleVariables& cvars() const override { return cvars_; }
  // The last kLogTail console lines the plugin logged: the rest went to the log sink only.
  static constexpr std::size_t kLogTail = 100;
  const std::deque<std::string>& consoleLog() const { return log_; }
  const DescriptorCopy& descriptor() const { return descriptor_; }
  bool hasSettingsPage() const { return hasSettingsPage_; }

  // --- calls into the child
  // One console line as the host's console runs it (console_variables.h); a refused value fails as
  // bad input with the console's message, and changes nothing. Console input runs no plugin code:
  // it is checked on cvars(), this side's exact copy of the child's console, and goes to the child
  // with the next call that does (a frame, the page, unload), in one exchange with it.
  Result<void> runConsoleLine(std::string_view line) override;
  Result<void> setFromText(std::string_view name, std::string_view value) override;
  // One rendered frame with game(): every drawable once, recorded as frame `index`. A drawable that
  // threw (in this frame or before) fails it with the host's line; the child lives on.
  Result<void> runFrame(int index) override;
  // One frame of the settings page with `input`; what it drew.
  Result<PageFrame> drawSettings(const PageInput& input);
  // onUnload, drawables forgotten, deleteMe, module closed; the records reach recorder(). The child
  // then ends.
  Result<void> unload();

  // Whether the child has died, hung or misbehaved; why (the line above).
  bool dead() const { return death_.has_value(); }
  const std::optional<Failure>& death() const { return death_; }
  // The module file as messages name it.
  const std::string& shownPath() const { return shown_; }

 private:
  struct Channel;
  PluginProcess();
  // Sends `request` and waits for its answer, which updates the console, the log and the
  // recorder; `hook` and `frame` (-1: none) name what runs for messages.
  // Console requests checked here and not yet sent go first, their answers read before this one's.
  Result<PluginAnswer> call(const PluginRequest& request, const char* hook, int frame);
  // Reads the answer of kind `due` and takes what it carries (records, log lines, the console).
  Result<PluginAnswer> receive(MessageKind due, const char* hook, const std::string& at);
  // The line for a transfer that did not go through while `hook` ran (`at`: " at frame 3" or "").
  Failure lost(Transfer how, const char* hook, const std::string& at);
  Failure malformed(const char* hook, const std::string& at, const std::string& why);
  // The lines naming the plugin's own frames of `stack`, each after a newline; empty when none is named.
  std::string framesText(const std::optional<CapturedStack>& stack) const;
  // Queues a console request that cvars() has taken; sends the queue once it is long.
  Result<void> queueConsole(PluginRequest request);
  // Ends the child (SIGKILL unless it has ended) and records `failure` as the death.
  Failure die(Failure failure);

  std::unique_ptr<Channel> channel_;
  PluginProcessOptions options_;
  std::vector<PluginRequest> pending_;  // console requests, in order
  std::string shown_;
  std::string modulePath_;  // the file the child opens
  int moduleFile_ = -1;     // that file, open
  bool loaded_ = false;
  GameState game_;
  Recorder recorder_;
  ConsoleVariables cvars_;
  std::deque<std::string> log_;
  DescriptorCopy descriptor_;
  bool hasSettingsPage_ = false;
  std::optional<Failure> death_;
};

}  // namespace sandbox
