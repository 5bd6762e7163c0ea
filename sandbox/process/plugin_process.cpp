// The plugin host process, the command's side: start, one request and its answer at a time, and
// an end that never waits on plugin code for longer than one hook timeout.
#include "sandbox/process/plugin_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sandbox/core/shown_text.h"

extern char** environ;

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// Children alive and not yet reaped, for endPluginHostsNow: a slot holds a pid or 0.
constexpr std::size_t kHostSlots = 32;
std::array<std::atomic<pid_t>, kHostSlots> liveHosts{};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler");

void addLiveHost(pid_t pid) {
  for (auto& slot : liveHosts) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
  // More children than slots: the extra ones still die with the command (PR_SET_PDEATHSIG).
}

void removeLiveHost(pid_t pid) {
  for (auto& slot : liveHosts) {
    pid_t mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// "SIGSEGV", or "signal 64".
std::string signalName(int signal) {
  if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
  return fmt::format("signal {}", signal);
}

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

void endPluginHostsNow() {
  for (auto& slot : liveHosts)
    if (const pid_t pid = slot.load(); pid > 0) ::kill(pid, SIGKILL);
}

// The socket to the child and the child itself.
struct PluginProcess::Channel {
  int fd = -1;
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;  // waitpid's, once reaped

  // Waits up to `timeout` for the child to end on its own, then ends it; reaps it either way.
  void reap(std::chrono::milliseconds timeout) {
    if (reaped || pid <= 0) return;
    const auto deadline = Clock::now() + timeout;
    siginfo_t info{};
    for (;;) {
      info.si_pid = 0;
      // Seen without reaping first, so that endPluginHostsNow never signals a recycled pid.
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
      if (Clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    removeLiveHost(pid);
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    reaped = true;
  }

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

PluginProcess::PluginProcess() : channel_(std::make_unique<Channel>()) {}

Result<std::unique_ptr<PluginProcess>> PluginProcess::start(const std::string& modulePath,
                                                            const PluginProcessOptions& options) {
  std::unique_ptr<PluginProcess> process(new PluginProcess());
  process->options_ = options;
  process->shown_ = printableText(options.shownPath.empty() ? modulePath : options.shownPath);
  if (options.recordSink) process->recorder_.setSink(options.recordSink);

  const std::string program = hostProgramPath(options);
  if (::access(program.c_str(), X_OK) != 0)
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(errno)));
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return Failure::environment(fmt::format("cannot start the plugin host process: {}", std::strerror(errno)));
  if (ends[1] == 3) {  // dup2 onto itself would leave close-on-exec set
    const int moved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    ::close(3);
    ends[1] = moved;
  }
  // posix_spawn rather than fork: the command's address space is not copied, which is most of the
  // start-up time of a child of a large process.
  const std::string parent = std::to_string(::getpid());
  const char* argv[] = {program.c_str(), "--channel", "3", "--parent", parent.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  ::posix_spawnattr_init(&attributes);
  // A process group of its own: a terminal's Ctrl-C reaches the command, which ends the child. The
  // command's signal dispositions stay behind.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return Failure::environment(
        fmt::format("cannot start the plugin host process '{}': {}", printableText(program), std::strerror(spawned)));
  }
  addLiveHost(pid);
  Channel& channel = *process->channel_;
  channel.fd = ends[0];
  channel.pid = pid;
  ::fcntl(channel.fd, F_SETFL, ::fcntl(channel.fd, F_GETFL) | O_NONBLOCK);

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
}

Failure PluginProcess::die(Failure failure) {
  channel_->close();
  if (!channel_->reaped && channel_->pid > 0) ::kill(channel_->pid, SIGKILL);
  channel_->reap(std::chrono::milliseconds(0));
  loaded_ = false;
  death_ = failure;
  return failure;
}

Result<PluginAnswer> PluginProcess::call(const PluginRequest& request, const char* hook, int frame) {
  if (death_) return *death_;
  Channel& channel = *channel_;
  if (channel.fd < 0) return Failure::badInput(fmt::format("{}: the plugin is unloaded", shown_));
  const std::string at = frame >= 0 ? fmt::format(" at frame {}", frame) : std::string();
  const std::string timeout = secondsText(options_.hookTimeout);

  // The child is gone: what ended it, as the line says it.
  auto ended = [&]() -> Failure {
    channel.close();
    channel.reap(options_.hookTimeout);
    const int status = channel.status;
    // A stop of the command ends the child first (endPluginHostsNow): that is the command's stop,
    // not a crash of the plugin's.
    if (options_.stopRequested)
      if (const int stop = options_.stopRequested(); stop != 0)
        return die(Failure::interrupted(fmt::format("stopped by {}", signalName(stop)), stop));
    if (WIFSIGNALED(status))
      return die(Failure::badInput(
          fmt::format("{}: the plugin crashed in {}{} ({})", shown_, hook, at, signalName(WTERMSIG(status)))));
    return die(Failure::badInput(fmt::format("{}: the plugin ended its process in {}{} (exit status {})", shown_, hook,
                                             at, WIFEXITED(status) ? WEXITSTATUS(status) : status)));
  };
  auto hung = [&]() -> Failure {
    return die(
        Failure::badInput(fmt::format("{}: the plugin hung in {}{} (no answer after {})", shown_, hook, at, timeout)));
  };
  auto malformed = [&](const std::string& why) -> Failure {
    return die(Failure::badInput(
        fmt::format("{}: the plugin sent a malformed message after {}{} ({})", shown_, hook, at, why)));
  };
  // Waits for `events` on the socket until `deadline`: 1 ready, 0 timed out, -1 stopped by a signal.
  auto wait = [&](short events, Clock::time_point deadline, int& signal) -> int {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{channel.fd, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
      if (ready > 0) return 1;
      if (ready == 0) return 0;
      if (errno != EINTR) return 1;  // the read or write that follows says what is wrong
      if (options_.stopRequested)
        if ((signal = options_.stopRequested()) != 0) return -1;
    }
  };
  int signal = 0;
  auto stopped = [&]() -> Failure {
    return die(Failure::interrupted(fmt::format("stopped by {}", signalName(signal)), signal));
  };

  // --- the request, after the console input queued for it
  std::string bytes;
  for (const PluginRequest& queued : pending_) bytes += encodeRequest(queued);
  std::vector<MessageKind> queuedKinds;
  for (const PluginRequest& queued : pending_) queuedKinds.push_back(kindOf(queued));
  pending_.clear();
  bytes += encodeRequest(request);
  std::size_t sent = 0;
  auto deadline = Clock::now() + options_.hookTimeout;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(channel.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      deadline = Clock::now() + options_.hookTimeout;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int ready = wait(POLLOUT, deadline, signal);
      if (ready == 0) return hung();
      if (ready < 0) return stopped();
      continue;
    }
    return ended();  // EPIPE, ECONNRESET: the child has gone
  }

  // --- the answers: the length, then the body; no progress for one hook timeout is a hang
  auto receive = [&](MessageKind due) -> Result<PluginAnswer> {
    std::string body;
    unsigned char header[kMessageHeaderBytes];
    std::size_t got = 0;
    std::size_t want = kMessageHeaderBytes;
    bool inBody = false;
    deadline = Clock::now() + options_.hookTimeout;
    while (got < want) {
      char* into = inBody ? body.data() + got : reinterpret_cast<char*>(header) + got;
      const ssize_t n = ::recv(channel.fd, into, want - got, 0);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        deadline = Clock::now() + options_.hookTimeout;
        if (!inBody && got == want) {
          auto length = messageLength(header);
          if (!length) return malformed(length.error());
          body.resize(*length);
          inBody = true;
          got = 0;
          want = *length;
        }
        continue;
      }
      if (n == 0) return ended();
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        const int ready = wait(POLLIN, deadline, signal);
        if (ready == 0) return hung();
        if (ready < 0) return stopped();
        continue;
      }
      return ended();
    }
    auto answer = decodeAnswer(body);
    if (!answer) return malformed(answer.error());
    if (answer->kind != due)
      return malformed(fmt::format("a {} where a {} was due", kindName(answer->kind), kindName(due)));

    // What the answer carries.
    if (recorder_.enabled()) {
      for (CallRecord& record : answer->records) {
        recorder_.setFrame(record.frame);
        recorder_.record(std::move(record.call));
      }
      recorder_.setFrame(-1);
    }
    answer->records.clear();
    for (std::string& line : answer->log) log_.push_back(std::move(line));
    answer->log.clear();
    if (answer->cvars) {
      cvars_ = ConsoleVariables();
      for (const ConsoleVariable& var : *answer->cvars) cvars_.registerCvar(var.registration) = var;
      answer->cvars.reset();
    }
    return answer;
  };
  for (const MessageKind kind : queuedKinds) {
    auto queued = receive(answerTo(kind));
    if (!queued) return queued.failure();
    // This side's copy of the console took it: the child's console must too.
    if (queued->failure)
      return malformed(fmt::format("a console value refused that its console took: {}", queued->failure->message));
  }
  return receive(answerTo(kindOf(request)));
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
