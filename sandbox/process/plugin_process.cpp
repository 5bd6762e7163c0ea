// The plugin host process, the command's side: start, one request and its answer at a time, and
// an end that never waits on plugin code for longer than one hook timeout.
#include "sandbox/process/plugin_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "sandbox/core/shown_text.h"
#include "sandbox/process/plugin_frames.h"
#include "sandbox/process/sanitizer_report.h"

namespace sandbox {
namespace {

// "SIGSEGV", or "signal 64".
std::string signalName(int signal) {
  if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
  return fmt::format("signal {}", signal);
}

// A whole number of MiB from 64 to 1048576, as --plugin-memory-limit takes it.
std::optional<std::size_t> memoryLimitMiB(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long mib = std::strtoull(text, &end, 10);
  if (*end != '\0' || mib < 64 || mib > 1048576) return std::nullopt;
  return static_cast<std::size_t>(mib);
}

// "4 GiB", "512 MiB".
std::string bytesText(std::size_t bytes) {
  const std::size_t mib = bytes >> 20;
  return mib % 1024 == 0 ? fmt::format("{} GiB", mib / 1024) : fmt::format("{} MiB", mib);
}

// How long a hanging child has to give its stack before it is killed.
constexpr std::chrono::milliseconds kHangStackWait{500};

std::string secondsText(std::chrono::milliseconds timeout) {
  return fmt::format("{:g} s", static_cast<double>(timeout.count()) / 1000.0);
}

std::string hostProgramPath(const PluginProcessOptions& options) {
  if (!options.hostProgram.empty()) return options.hostProgram;
  if (const char* fromEnvironment = std::getenv("SPINDREL_PLUGIN_HOST"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "spindrel-plugin-host").string();
}

}  // namespace

std::chrono::milliseconds defaultHookTimeout() {
  if (const char* text = std::getenv("SPINDREL_HOOK_TIMEOUT_MS"); text != nullptr && *text) {
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end == '\0' && ms >= 1 && ms <= 60000) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(2000);
}

std::vector<std::string> defaultHostWrapper() {
  std::vector<std::string> words;
  const char* text = std::getenv("SPINDREL_PLUGIN_HOST_WRAPPER");
  std::istringstream in(text != nullptr ? text : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::size_t defaultMemoryLimit() {
  if (const auto mib = memoryLimitMiB(std::getenv("SPINDREL_PLUGIN_MEMORY_LIMIT_MIB"))) return *mib << 20;
  return std::size_t{4} << 30;
}

// The socket to the child and the child itself.
struct PluginProcess::Channel : HostChannel {};

PluginProcess::PluginProcess() : channel_(std::make_unique<Channel>()) {}

Result<std::unique_ptr<PluginProcess>> PluginProcess::start(const std::string& modulePath,
                                                            const PluginProcessOptions& options) {
  std::unique_ptr<PluginProcess> process(new PluginProcess());
  process->options_ = options;
  process->shown_ = printableText(options.shownPath.empty() ? modulePath : options.shownPath);
  if (options.recordSink) process->recorder_.setSink(options.recordSink);

  // Held open so that the module's line tables can be read after a reload deleted a private copy.
  process->modulePath_ = modulePath;
  process->moduleFile_ = ::open(modulePath.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string program = hostProgramPath(options);
  Channel& channel = *process->channel_;
  // A debugger may hold the child at a break point for as long as the author looks.
  channel.timeout = options.hostWrapper.empty() ? options.hookTimeout : std::chrono::hours(24);
  channel.wrapper = options.hostWrapper;
  channel.memoryLimit = options.hostWrapper.empty() ? options.memoryLimit : 0;
  channel.stopRequested = options.stopRequested;
  if (auto spawned = channel.spawn(program); !spawned) return spawned.failure();

  auto hello = process->call(HelloRequest{}, "starting", -1);
  if (!hello) return hello.failure();
  if (hello->magic != kMessageMagic || hello->version != kMessageVersion)
    return process->die(Failure::badInput(
        fmt::format("the plugin host process '{}' speaks message version {} (magic {:#x}), this command {}",
                    printableText(program), hello->version, hello->magic, kMessageVersion)));

  auto loaded = process->call(LoadRequest{modulePath, options.shownPath, options.moduleChecked}, "onLoad", -1);
  if (!loaded) return loaded.failure();
  if (loaded->failure) return *loaded->failure;
  if (!loaded->loaded)
    return process->die(Failure::badInput(fmt::format(
        "{}: the plugin sent a malformed message after onLoad (a load answer without the module)", process->shown_)));
  process->descriptor_ = loaded->loaded->descriptor;
  process->hasSettingsPage_ = loaded->loaded->hasSettingsPage;
  process->loaded_ = true;
  return process;
}

PluginProcess::~PluginProcess() {
  if (loaded_ && !dead()) (void)unload();
  channel_->close();
  channel_->reap(options_.hookTimeout);
  if (moduleFile_ >= 0) ::close(moduleFile_);
}

Failure PluginProcess::die(Failure failure) {
  channel_->close();
  if (!channel_->reaped && channel_->pid > 0) ::kill(-channel_->pid, SIGKILL);
  channel_->reap(std::chrono::milliseconds(0));
  loaded_ = false;
  death_ = failure;
  return failure;
}

Failure PluginProcess::lost(Transfer how, const char* hook, const std::string& at) {
  Channel& channel = *channel_;
  if (how == Transfer::Malformed) return malformed(hook, at, channel.malformed);
  if (how == Transfer::OverMemory)
    return die(
        Failure::badInput(fmt::format("{}: the plugin used more than its memory limit of {} in {}{} "
                                      "(--plugin-memory-limit, SPINDREL_PLUGIN_MEMORY_LIMIT_MIB)",
                                      shown_, bytesText(options_.memoryLimit), hook, at)));
  if (how == Transfer::Hung) {
    const auto stack = channel.hangStack(kHangStackWait);
    return die(Failure::badInput(fmt::format("{}: the plugin hung in {}{} (no answer after {}){}", shown_, hook, at,
                                             secondsText(options_.hookTimeout), framesText(stack))));
  }
  if (how == Transfer::Stopped)
    return die(Failure::interrupted(fmt::format("stopped by {}", signalName(channel.stopSignal)), channel.stopSignal));
  // The child is gone: what ended it, as the line says it.
  const auto stack = channel.crashStack();
  channel.close();
  channel.reap(options_.hookTimeout);
  const int status = channel.status;
  // A stop of the command ends the child first (endPluginHostsNow): that is the command's stop,
  // not a crash of the plugin's.
  if (options_.stopRequested)
    if (const int stop = options_.stopRequested(); stop != 0)
      return die(Failure::interrupted(fmt::format("stopped by {}", signalName(stop)), stop));
  if (WIFSIGNALED(status)) {
    const std::string frames = framesText(stack);
    const bool addressed =
        !frames.empty() && stack->signal == WTERMSIG(status) && (stack->signal == SIGSEGV || stack->signal == SIGBUS);
    return die(Failure::badInput(
        fmt::format("{}: the plugin crashed in {}{} ({}{}){}", shown_, hook, at, signalName(WTERMSIG(status)),
                    addressed ? fmt::format(" at address {:#x}", stack->faultAddress) : "", frames)));
  }
  if (const auto found = sanitizerFinding(channel.pid, SPINDREL_SOURCE_DIR))
    return die(Failure::badInput(fmt::format("{}: the plugin's {} in {}{}{}; the sanitizer's whole report: {}", shown_,
                                             found->kind, hook, at, found->where.empty() ? "" : ", at " + found->where,
                                             found->reportPath)));
  return die(Failure::badInput(fmt::format("{}: the plugin ended its process in {}{} (exit status {})", shown_, hook,
                                           at, WIFEXITED(status) ? WEXITSTATUS(status) : status)));
}

std::string PluginProcess::framesText(const std::optional<CapturedStack>& stack) const {
  if (!stack || moduleFile_ < 0) return {};
  const auto base = baseOf(*stack, modulePath_);
  if (!base) return {};
  const NamedStack named =
      namePluginFrames(::dup(moduleFile_), *base, stack->frames, SPINDREL_SOURCE_DIR, stack->deeper);
  // A module without line tables adds nothing to the line: there is nothing of the plugin's to name.
  if (named.plugin.empty()) return {};
  std::string text = "\n" + describeStack(named);
  text.pop_back();
  return text;
}

Failure PluginProcess::malformed(const char* hook, const std::string& at, const std::string& why) {
  return die(
      Failure::badInput(fmt::format("{}: the plugin sent a malformed message after {}{} ({})", shown_, hook, at, why)));
}

Result<PluginAnswer> PluginProcess::receive(MessageKind due, const char* hook, const std::string& at) {
  std::string body;
  if (const Transfer got = channel_->receive(body); got != Transfer::Done) return lost(got, hook, at);
  auto answer = decodeAnswer(body);
  if (!answer) return malformed(hook, at, answer.error());
  if (answer->kind != due)
    return malformed(hook, at, fmt::format("a {} where a {} was due", kindName(answer->kind), kindName(due)));
  for (CallRecord& record : answer->records) {
    if (const auto* line = callAs<Log>(record)) {
      if (options_.logSink) options_.logSink(line->text);
      log_.push_back(line->text);
      if (log_.size() > kLogTail) log_.pop_front();
    }
    if (recorder_.enabled()) {
      recorder_.setFrame(record.frame);
      recorder_.record(std::move(record.call));
    }
  }
  recorder_.setFrame(-1);
  answer->records.clear();
  if (answer->cvars) {
    cvars_ = ConsoleVariables();
    for (const ConsoleVariable& var : *answer->cvars) cvars_.registerCvar(var.registration) = var;
    answer->cvars.reset();
  }
  return answer;
}

Result<PluginAnswer> PluginProcess::call(const PluginRequest& request, const char* hook, int frame) {
  if (death_) return *death_;
  if (channel_->fd < 0) return Failure::badInput(fmt::format("{}: the plugin is unloaded", shown_));
  const std::string at = frame >= 0 ? fmt::format(" at frame {}", frame) : std::string();

  // The request, after the console input queued for it.
  std::string bytes;
  std::vector<MessageKind> queuedKinds;
  for (const PluginRequest& queued : pending_) {
    bytes += encodeRequest(queued);
    queuedKinds.push_back(kindOf(queued));
  }
  pending_.clear();
  bytes += encodeRequest(request);
  if (const Transfer sent = channel_->sendAll(bytes); sent != Transfer::Done) return lost(sent, hook, at);

  for (const MessageKind kind : queuedKinds) {
    auto queued = receive(answerTo(kind), hook, at);
    if (!queued) return queued.failure();
    // This side's copy of the console took it: the child's console must too.
    if (queued->failure)
      return malformed(hook, at,
                       fmt::format("a console value refused that its console took: {}", queued->failure->message));
  }
  return receive(answerTo(kindOf(request)), hook, at);
}

Result<void> PluginProcess::queueConsole(PluginRequest request) {
  // Bounded, so that the answers to a long queue never fill the socket while it is being written.
  constexpr std::size_t kMostQueued = 32;
  pending_.push_back(std::move(request));
  if (pending_.size() < kMostQueued) return {};
  PluginRequest last = std::move(pending_.back());
  pending_.pop_back();
  auto answer = call(last, "the console", -1);
  if (!answer) return answer.failure();
  if (answer->failure)
    return die(Failure::badInput(fmt::format(
        "{}: the plugin sent a malformed message after the console (a console value refused that its console took: "
        "{})",
        shown_, answer->failure->message)));
  return {};
}

Result<void> PluginProcess::runConsoleLine(std::string_view line) {
  if (death_) return *death_;
  if (auto done = cvars_.runConsoleLine(line); !done) return done;
  return queueConsole(ConsoleLineRequest{std::string(line)});
}

Result<void> PluginProcess::setFromText(std::string_view name, std::string_view value) {
  if (death_) return *death_;
  if (auto done = cvars_.setFromText(name, value); !done) return done;
  return queueConsole(SetValueRequest{std::string(name), std::string(value)});
}

Result<void> PluginProcess::runFrame(int index) {
  auto answer = call(FrameRequest{index, game_}, "onDraw", index);
  if (!answer) return answer.failure();
  if (answer->failure) return *answer->failure;
  return {};
}

Result<PageFrame> PluginProcess::drawSettings(const PageInput& input) {
  auto answer = call(PageRequest{input}, "RenderSettings", -1);
  if (!answer) return answer.failure();
  if (answer->failure) return *answer->failure;
  if (!answer->page)
    return die(Failure::badInput(fmt::format(
        "{}: the plugin sent a malformed message after RenderSettings (a page answer without the page)", shown_)));
  return std::move(*answer->page);
}

Result<void> PluginProcess::unload() {
  if (!loaded_) return death_ ? Result<void>(*death_) : Result<void>();
  auto answer = call(UnloadRequest{}, "onUnload", -1);
  loaded_ = false;
  if (!answer) return answer.failure();
  // Nothing of the module is left in the child: it may go.
  channel_->close();
  channel_->reap(options_.hookTimeout);
  if (answer->failure) return *answer->failure;
  return {};
}

}  // namespace sandbox
