/*
 * Runs a plugin module in a host child process of its own and talks to it with the messages of
 * plugin_messages. start spawns the child, checks the hello answer's magic and version, then sends
 * the load. Each later hook goes through call, which sends the queued console requests and then
 * the request, and reads one answer per message, in order, through receive. A send, receive,
 * decode or order problem goes through lost or malformed to die. die closes the channel, reaps the
 * child and keeps the failure, so later calls return it at once. Records from answers, or from the
 * shared-memory journal when no answer came, pass through takeRecords to the log and the recorder.
 */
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
  // sigabbrev_np gives the abbreviation without "SIG", or null for a number it has no name for; 64
  // then gives "signal 64".
  if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
  return fmt::format("signal {}", signal);
}

// The option comes first, then a non-empty $SPINDREL_PLUGIN_HOST, and then the host program in the
// running executable's directory, found through /proc/self/exe.
std::string hostProgramPath(const PluginProcessOptions& options) {
  if (!options.hostProgram.empty()) return options.hostProgram;
  if (const char* fromEnvironment = std::getenv("SPINDREL_PLUGIN_HOST"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  std::error_code ec;
  return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "spindrel-plugin-host").string();
}

// A whole number of MiB in the range --plugin-memory-limit takes.
std::optional<std::size_t> memoryLimitMiB(const char* text) {
  // A leading digit is required because strtoull alone accepts leading spaces and a sign, and "-1"
  // would wrap to a huge value.
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long mib = std::strtoull(text, &end, 10);
  // *end must be the terminator, so "512M" is refused. A value outside
  // kMinMemoryLimitMiB..kMaxMemoryLimitMiB also gives nullopt.
  if (*end != '\0' || mib < kMinMemoryLimitMiB || mib > kMaxMemoryLimitMiB) return std::nullopt;
  return static_cast<std::size_t>(mib);
}

// "4 GiB", "512 MiB".
std::string bytesText(std::size_t bytes) {
  // Rounds down to whole MiB. 4294967296 bytes is 4096 MiB, a multiple of 1024, so the text is "4
  // GiB"; 512 MiB stays "512 MiB".
  const std::size_t mib = bytes >> 20;
  return mib % 1024 == 0 ? fmt::format("{} GiB", mib / 1024) : fmt::format("{} MiB", mib);
}

// How long a hanging child has to give its stack before it is killed.
constexpr std::chrono::milliseconds kHangStackWait{500};

// An interruption rather than bad input, and it carries the signal number.
Failure stopped(int signal) { return Failure::interrupted(fmt::format("stopped by {}", signalName(signal)), signal); }

}  // namespace

std::vector<std::string> defaultHostWrapper() {
  std::vector<std::string> words;
  const char* text = std::getenv("SPINDREL_PLUGIN_HOST_WRAPPER");
  // Split by stream extraction at any whitespace. An unset or empty variable gives no words, and
  // so no wrapper.
  std::istringstream in(text != nullptr ? text : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::size_t defaultMemoryLimit() {
  // The shift turns MiB into bytes. An unset or invalid value falls through to 4 << 30 bytes, 4
  // GiB.
  if (const auto mib = memoryLimitMiB(std::getenv("SPINDREL_PLUGIN_MEMORY_LIMIT_MIB"))) return *mib << 20;
  return std::size_t{4} << 30;
}

Result<std::unique_ptr<PluginProcess>> PluginProcess::start(const std::string& modulePath,
                                                            const PluginProcessOptions& options) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<PluginProcess> process(new PluginProcess());
  process->options_ = options;
  // Made printable once here; every failure message starts with it.
  process->shown_ = printableText(options.shownPath.empty() ? modulePath : options.shownPath);
  if (options.recordSink) process->recorder_.setSink(options.recordSink);
  process->modulePath_ = modulePath;
  // A failed open leaves -1, which is no error here: framesText then names no frames.
  process->moduleFile_ = ::open(modulePath.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string program = hostProgramPath(options);
  // Room for the calls of any frame the sandbox draws.
  constexpr std::size_t kJournalBytes = std::size_t{64} << 20;
  // The journal exists only when asked for. Its descriptor goes to the child, and -1 means none.
  if (options.journalCalls) process->journal_ = CallJournal::create(kJournalBytes);
  auto child = HostChild::spawn(program, process->channel_, options.hostWrapper,
                                process->journal_.isOpen() ? process->journal_.fd() : -1);
  // The spawn failure is returned as it is: no child exists, so there is nothing for die to end.
  if (!child) return child.failure();
  process->child_ = std::move(*child);

  // Frame -1 keeps " at frame" out of the messages. call gives the hello startTimeout instead of
  // hookTimeout.
  auto hello = process->call(HelloRequest{}, "starting", -1);
  if (!hello) return hello.failure();
  if (hello->magic != kMessageMagic || hello->version != kMessageVersion)
    return process->die(Failure::badInput(
        fmt::format("the plugin host process '{}' speaks message version {} (magic {:#x}), this command {}",
                    printableText(program), hello->version, hello->magic, kMessageVersion)));
  auto loaded = process->call(LoadRequest{modulePath, options.shownPath, options.moduleChecked}, "onLoad", -1);
  if (!loaded) return loaded.failure();
  // A load the plugin refused returns its failure. loaded_ is still false, so the destructor sends
  // no onUnload and only closes the channel and reaps the child.
  if (loaded->failure) return *loaded->failure;
  if (!loaded->loaded) return process->malformed("onLoad", "", "a load answer without the module");
  process->descriptor_ = loaded->loaded->descriptor;
  process->hasSettingsPage_ = loaded->loaded->hasSettingsPage;
  // Set last, so that only a module that loaded is sent onUnload.
  process->loaded_ = true;
  return process;
}

PluginProcess::~PluginProcess() {
  // An unload failure is dropped here, and a dead process is not asked at all.
  if (loaded_ && !dead()) (void)unload();
  channel_.close();  // the child ends at the end of its stream
  child_.reap(options_.hookTimeout);
  if (moduleFile_ >= 0) ::close(moduleFile_);
}

Failure PluginProcess::die(Failure failure) {
  channel_.close();
  // Given no wait, unlike the destructor's hookTimeout. loaded_ is cleared so the destructor does
  // not try to unload.
  child_.reap(std::chrono::milliseconds(0));
  loaded_ = false;
  death_ = failure;
  return failure;
}

Failure PluginProcess::lost(const Transfer& how, const char* hook, const std::string& at,
                            std::chrono::milliseconds timeout) {
  // A malformed transfer carries its own reason in why.
  if (how.kind == Transfer::Malformed) return malformed(hook, at, how.why);
  // An over-limit or hung child may have journalled calls of this request, so they are handed over
  // before die ends it.
  if (how.kind == Transfer::OverLimit || how.kind == Transfer::Hung) takeJournal();
  if (how.kind == Transfer::OverLimit)
    return die(
        Failure::badInput(fmt::format("{}: the plugin used more than its memory limit of {} in {}{} "
                                      "(--plugin-memory-limit, SPINDREL_PLUGIN_MEMORY_LIMIT_MIB)",
                                      shown_, bytesText(options_.memoryLimit), hook, at)));
  if (how.kind == Transfer::Hung) {
    // Asked for before die ends the child; kHangStackWait bounds the wait.
    const auto stack = child_.hangStack(kHangStackWait);
    // {:g} prints the timeout in seconds without trailing zeros: 2000 ms gives "2 s".
    return die(Failure::badInput(fmt::format("{}: the plugin hung in {}{} (no answer after {:g} s){}", shown_, hook, at,
                                             static_cast<double>(timeout.count()) / 1000.0, framesText(stack))));
  }
  if (how.kind == Transfer::Stopped) return die(stopped(how.signal));
  // The remaining kinds mean the child ended or its stream closed.
  takeJournal();
  // The child is gone, or going: what ended it, as the line says it.
  channel_.close();
  // The exit status read here picks which message follows.
  const int status = child_.reap(options_.hookTimeout);
  const auto stack = child_.crashStack();
  // A stop of the command ends the child first (endPluginHostsNow): that is no crash of the plugin's.
  if (options_.stopRequested)
    if (const int signal = options_.stopRequested(); signal != 0) return die(stopped(signal));
  if (WIFSIGNALED(status)) {
    const std::string frames = framesText(stack);
    // The address is added only when frames were named and the captured signal is the one that
    // ended the child and is SIGSEGV or SIGBUS, the signals that carry a fault address.
    const bool addressed =
        !frames.empty() && stack->signal == WTERMSIG(status) && (stack->signal == SIGSEGV || stack->signal == SIGBUS);
    return die(Failure::badInput(
        fmt::format("{}: the plugin crashed in {}{} ({}{}){}", shown_, hook, at, signalName(WTERMSIG(status)),
                    addressed ? fmt::format(" at address {:#x}", stack->faultAddress) : "", frames)));
  }
  // A child that was not killed by a signal is checked for a sanitizer report under its pid.
  if (const auto found = sanitizerFinding(child_.pid(), SPINDREL_SOURCE_DIR))
    return die(Failure::badInput(fmt::format("{}: the plugin's {} in {}{}{}; the sanitizer's whole report: {}", shown_,
                                             found->kind, hook, at, found->where.empty() ? "" : ", at " + found->where,
                                             found->reportPath)));
  // WEXITSTATUS when the child exited, otherwise the raw status.
  return die(Failure::badInput(fmt::format("{}: the plugin ended its process in {}{} (exit status {})", shown_, hook,
                                           at, WIFEXITED(status) ? WEXITSTATUS(status) : status)));
}

std::string PluginProcess::framesText(const std::optional<CapturedStack>& stack) const {
  // Without a stack or an open module file, no frame can be named.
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

void PluginProcess::takeRecords(std::vector<CallRecord>& records) {
  for (CallRecord& record : records) {
    // Log records also go to the sink and to the tail of kLogTail lines: the 101st line drops the
    // oldest.
    if (const auto* line = callAs<Log>(record)) {
      if (options_.logSink) options_.logSink(line->text);
      log_.push_back(line->text);
      if (log_.size() > kLogTail) log_.pop_front();
    }
    if (recorder_.enabled()) {
      recorder_.setFrame(record.frame);
      // The call is moved out, which is why the vector is cleared after the loop.
      recorder_.record(std::move(record.call));
    }
  }
  recorder_.setFrame(-1);
  records.clear();
}

void PluginProcess::takeJournal() {
  for (const std::string& entry : journal_.entries()) {
    // Each entry is a whole answer with its length field. The first entry that is short or does
    // not decode ends the walk.
    if (entry.size() < kMessageHeaderBytes) break;
    auto one = decodeAnswer(std::string_view(entry).substr(kMessageHeaderBytes));
    if (!one) break;  // the child died inside this entry: the ones before stand
    takeRecords(one->records);
  }
  // Replaced by a default-built journal, so its records are handed over at most once.
  journal_ = CallJournal();
}

ChannelWait PluginProcess::waitFor(std::chrono::milliseconds timeout) {
  ChannelWait wait{timeout, child_.exitedFd(), options_.stopRequested, {}};
  // Under a wrapper a break point may hold a hook as long as the author looks, and the memory seen
  // would be the wrapper's.
  if (!options_.hostWrapper.empty())
    return ChannelWait{std::chrono::milliseconds(-1), child_.exitedFd(), options_.stopRequested, {}};
  // A zero limit turns the check off; otherwise the child's resident bytes are compared on each
  // wait.
  if (options_.memoryLimit > 0) wait.overLimit = [this] { return child_.residentBytes() > options_.memoryLimit; };
  return wait;
}

Failure PluginProcess::malformed(const char* hook, const std::string& at, const std::string& why) {
  return die(
      Failure::badInput(fmt::format("{}: the plugin sent a malformed message after {}{} ({})", shown_, hook, at, why)));
}

Result<PluginAnswer> PluginProcess::receive(MessageKind due, const char* hook, const std::string& at,
                                            std::chrono::milliseconds timeout) {
  std::string body;
  const Transfer got = channel_.receive(body, waitFor(timeout));
  if (got.kind != Transfer::Done) return lost(got, hook, at, timeout);
  auto answer = decodeAnswer(body);
  if (!answer) return malformed(hook, at, answer.error());
  // Answers must come in request order, so any kind other than the due one is malformed.
  if (answer->kind != due)
    return malformed(hook, at, fmt::format("a {} where a {} was due", kindName(answer->kind), kindName(due)));
  // Records are handed over before the console is taken.
  takeRecords(answer->records);
  if (answer->cvars) {
    // A console table replaces cvars_ as a whole: each variable is registered again from its
    // registration and then given its full value.
    cvars_ = ConsoleVariables();
    for (const ConsoleVariable& var : *answer->cvars) cvars_.registerCvar(var.registration) = var;
    // Reset so the caller's answer does not carry the table.
    answer->cvars.reset();
  }
  return answer;
}

Result<PluginAnswer> PluginProcess::call(const PluginRequest& request, const char* hook, int frame) {
  // A dead process returns its death; a closed channel means unload already ran.
  if (death_) return *death_;
  if (!channel_.isOpen()) return Failure::badInput(fmt::format("{}: the plugin is unloaded", shown_));
  const std::string at = frame >= 0 ? fmt::format(" at frame {}", frame) : std::string();
  const auto timeout = kindOf(request) == MessageKind::Hello ? options_.startTimeout : options_.hookTimeout;
  std::string bytes;
  std::vector<MessageKind> queued;
  // The queued requests and this one go out in one send, so the child applies console input before
  // the hook runs.
  for (const PluginRequest& console : pending_) {
    bytes += encodeRequest(console);
    queued.push_back(kindOf(console));
  }
  pending_.clear();
  bytes += encodeRequest(request);
  if (const Transfer sent = channel_.send(bytes, waitFor(timeout)); sent.kind != Transfer::Done)
    return lost(sent, hook, at, timeout);
  // One answer per queued request, in order, then the request's own. Two queued values and a frame
  // expect SetValueAnswer, SetValueAnswer, FrameAnswer.
  for (const MessageKind kind : queued) {
    auto answer = receive(answerTo(kind), hook, at, timeout);
    if (!answer) return answer.failure();
    if (answer->failure)  // this side's copy of the console took it: the child's must too
      return malformed(hook, at,
                       fmt::format("a console value refused that its console took: {}", answer->failure->message));
  }
  return receive(answerTo(kindOf(request)), hook, at, timeout);
}

Result<void> PluginProcess::queueConsole(PluginRequest request) {
  // Bounded, so that the answers to a long queue never fill the socket while it is being written.
  constexpr std::size_t kMostQueued = 32;
  pending_.push_back(std::move(request));
  // On the 32nd request, the last one is taken back and sent through call, which sends the 31
  // still queued in front of it: all 32 go in one exchange.
  if (pending_.size() < kMostQueued) return {};
  PluginRequest last = std::move(pending_.back());
  pending_.pop_back();
  auto answer = call(last, "the console", -1);
  if (!answer) return answer.failure();
  if (answer->failure)
    return malformed("the console", "",
                     fmt::format("a console value refused that its console took: {}", answer->failure->message));
  return {};
}

Result<void> PluginProcess::runConsoleLine(std::string_view line) {
  if (death_) return *death_;
  // Checked on this side's console first, so refused input never reaches the child.
  if (auto done = cvars_.runConsoleLine(line); !done) return done;
  return queueConsole(ConsoleLineRequest{std::string(line)});
}

Result<void> PluginProcess::setFromText(std::string_view name, std::string_view value) {
  if (death_) return *death_;
  if (auto done = cvars_.setFromText(name, value); !done) return done;
  return queueConsole(SetValueRequest{std::string(name), std::string(value)});
}

Result<void> PluginProcess::runFrame(int index) {
  // The request gets a copy of the current game state.
  auto answer = call(FrameRequest{index, game_}, "onDraw", index);
  if (!answer) return answer.failure();
  if (answer->failure) return *answer->failure;
  return {};
}

Result<PageFrame> PluginProcess::drawSettings(const PageInput& input) {
  auto answer = call(PageRequest{input}, "RenderSettings", -1);
  if (!answer) return answer.failure();
  if (answer->failure) return *answer->failure;
  // A page answer without a failure must carry the page.
  if (!answer->page) return malformed("RenderSettings", "", "a page answer without the page");
  return std::move(*answer->page);
}

Result<void> PluginProcess::unload() {
  // When not loaded, returns the death if there is one, otherwise success, as for a second unload.
  if (!loaded_) return death_ ? Result<void>(*death_) : Result<void>();
  auto answer = call(UnloadRequest{}, "onUnload", -1);
  // Cleared even when the call fails, so the destructor does not try again.
  loaded_ = false;
  if (!answer) return answer.failure();
  channel_.close();  // nothing of the module is left in the child: it may go
  // Waits at most one hook timeout for the child to end.
  child_.reap(options_.hookTimeout);
  if (answer->failure) return *answer->failure;
  return {};
}

}  // namespace sandbox
