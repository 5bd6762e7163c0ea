// The command's side of the plugin host process: the module runs in a child of its own (the game),
// so that a crash, an exception or a hang in plugin code ends the child, never the command.
//
// When the child dies, stops answering in time or sends bytes that do not decode, the call fails
// (bad input) with one line naming the module, the hook, the frame and the cause, e.g.
// "./m.so: the plugin crashed in onDraw at frame 12 (SIGSEGV)", and the object is dead() from then
// on: every later call fails at once with the same line.
#pragma once

#include <chrono>
#include <cstddef>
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
#include "sandbox/process/call_journal.h"
#include "sandbox/process/host_child.h"
#include "sandbox/process/message_channel.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/ui/page_frame.h"

namespace sandbox {

// The command put in front of the plugin host: $SPINDREL_PLUGIN_HOST_WRAPPER ("gdb -q --args"),
// split at spaces; none when unset.
std::vector<std::string> defaultHostWrapper();
// The range --plugin-memory-limit and $SPINDREL_PLUGIN_MEMORY_LIMIT_MIB take, in MiB.
inline constexpr int kMinMemoryLimitMiB = 64;
inline constexpr int kMaxMemoryLimitMiB = 1'048'576;
// The plugin host's resident memory limit in bytes: $SPINDREL_PLUGIN_MEMORY_LIMIT_MIB, else 4 GiB.
std::size_t defaultMemoryLimit();

struct PluginProcessOptions {
  // The hang rule: a hook whose answer makes no progress for this long has hung.
  std::chrono::milliseconds hookTimeout{2000};
  // The same for the child's own start, up to its first answer.
  std::chrono::milliseconds startTimeout{2000};
  // The child's program; empty: $SPINDREL_PLUGIN_HOST, else spindrel-plugin-host beside the command.
  std::string hostProgram;
  // Put in front of the child (a debugger, valgrind): no hook then counts as hung, and the memory
  // limit (which would count the wrapper's own) is off.
  std::vector<std::string> hostWrapper = defaultHostWrapper();
  // The child's resident memory at which it is ended, in bytes.
  std::size_t memoryLimit = defaultMemoryLimit();
  // The child writes each call record to shared memory as it is made, so that the calls a crashing
  // or hanging request made before its end still reach the recorder (trace prints them).
  bool journalCalls = false;
  // The module file as lines name it (the one the author built); empty: the path given to start().
  std::string shownPath;
  // The module file is a private copy checked as it was written: the child opens it unread.
  bool moduleChecked = false;
  // Asked when a wait is interrupted by a signal: non-zero ends the child and fails the call as
  // Interrupted (the command prints its own stop line).
  std::function<int()> stopRequested;
  // Takes every call record as it arrives, the load's included, in place of the recorder.
  std::function<void(const CallRecord&)> recordSink;
  // Every line the plugin logs, as it arrives.
  std::function<void(const std::string&)> logSink;
};

class PluginProcess final : public GameSession {
 public:
  // Starts the child and loads the module in it, as LoadedPlugin::load does, with its lines.
  static Result<std::unique_ptr<PluginProcess>> start(const std::string& modulePath,
                                                      const PluginProcessOptions& options = {});
  // Unloads if still loaded and ends the child, waiting at most one hook timeout.
  ~PluginProcess() override;
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  GameState& game() override { return game_; }
  const GameState& game() const { return game_; }
  Recorder& recorder() override { return recorder_; }
  // The child's console as of its last answer; written only through the two calls below.
  const ConsoleVariables& cvars() const override { return cvars_; }
  // The last kLogTail lines the plugin logged (the log sink has them all).
  static constexpr std::size_t kLogTail = 100;
  const std::deque<std::string>& consoleLog() const { return log_; }
  const DescriptorCopy& descriptor() const { return descriptor_; }
  bool hasSettingsPage() const { return hasSettingsPage_; }
  const std::string& shownPath() const { return shown_; }

  // Console input runs no plugin code: it is checked on cvars() and goes to the child in front of
  // the next call that does, so that a frame and its values are one exchange.
  Result<void> runConsoleLine(std::string_view line) override;
  Result<void> setFromText(std::string_view name, std::string_view value) override;
  Result<void> runFrame(int index) override;
  Result<PageFrame> drawSettings(const PageInput& input);
  // onUnload, deleteMe and the module's teardown; the child then ends.
  Result<void> unload();
  // The hang rule for the calls from now on.
  void setHookTimeout(std::chrono::milliseconds timeout) { options_.hookTimeout = timeout; }

  bool dead() const { return death_.has_value(); }
  const std::optional<Failure>& death() const { return death_; }

 private:
  PluginProcess() = default;
  // Sends the queued console requests and `request`, and reads their answers in order; `hook` and
  // `frame` (-1: none) name what runs.
  Result<PluginAnswer> call(const PluginRequest& request, const char* hook, int frame);
  Result<PluginAnswer> receive(MessageKind due, const char* hook, const std::string& at,
                               std::chrono::milliseconds timeout);
  Failure lost(const Transfer& how, const char* hook, const std::string& at, std::chrono::milliseconds timeout);
  Failure malformed(const char* hook, const std::string& at, const std::string& why);
  // The lines naming the plugin's own frames of `stack`, each after a newline; empty when none is named.
  std::string framesText(const std::optional<CapturedStack>& stack) const;
  // What every wait for the child also watches.
  ChannelWait waitFor(std::chrono::milliseconds timeout);
  // Hands the records of an answer to the log, the log sink and the recorder.
  void takeRecords(std::vector<CallRecord>& records);
  // The records the journal holds of a request that never answered.
  void takeJournal();
  Result<void> queueConsole(PluginRequest request);
  // Ends the child and keeps `failure` as the death.
  Failure die(Failure failure);

  PluginProcessOptions options_;
  HostChild child_;
  MessageChannel channel_;
  std::vector<PluginRequest> pending_;  // console requests, in order
  std::string shown_;
  std::string modulePath_;  // the file the child opens
  int moduleFile_ = -1;
  CallJournal journal_;  // that file, held open: a reload may delete a private copy before a crash is named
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
