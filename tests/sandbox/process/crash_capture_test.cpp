// A fault or hang in a module, captured in a child by the crash capture and named by plugin_frames:
// the innermost function and line of the module's own sources, then its callers.
#include "sandbox/process/crash_capture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "sandbox/process/plugin_frames.h"

// The handlers under test, not the sanitizer's, take the faults in a sanitizer build.
extern "C" const char* __asan_default_options() {
  // These options stop the sanitizer from handling SIGSEGV, SIGBUS, SIGFPE, SIGILL and abort, so
  // each of these signals reaches the handlers that installCrashCapture sets.
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

namespace {

using namespace sandbox;

// The module's path is both what the child opens and what baseOf looks up among the report's
// object lines, so the two must name the same file.
const std::string kModule = FAULTING_MODULE;
const std::string kModuleSource = FAULTING_MODULE_SOURCE;

// The line of the faulting module's source that carries `marker`.
int lineOf(const std::string& marker) {
  // Lines are counted from 1. The marker must end its line. When no line matches, the test fails
  // and 0 is returned, which no real line equals.
  std::ifstream in(kModuleSource);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.ends_with("// marker: " + marker)) return number;
  ADD_FAILURE() << "no marker " << marker;
  return 0;
}

std::string readAvailable(int fd) {
  std::string text;
  char buffer[4096];
  // Called only after waitpid, when the child has ended and the parent has closed its write end,
  // so read returns 0 at the report's end instead of blocking.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

struct ChildRun {
  std::optional<CapturedStack> stack;
  int status = 0;
};

// Runs `exported` of the module in a child with the capture installed; with `hang`, the child is
// sent the hang signal once it has reported the module, then killed.
ChildRun runInChild(const char* exported, bool hang = false) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    installCrashCapture(fds[1]);
    void* module = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Exit codes 90 and 91 mark a failed dlopen or a failed ready write. These are normal exits,
    // so the tests' WIFSIGNALED check catches them.
    if (module == nullptr) ::_exit(90);
    // The ready line tells the parent that the module is loaded and its function is about to run.
    // The parent waits for its newline before it signals.
    if (hang && ::write(fds[1], "ready\n", 6) != 6) ::_exit(91);
    reinterpret_cast<void (*)()>(::dlsym(module, exported))();
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  if (hang) {
    std::string text;
    char buffer[4096];
    while (text.find('\n') == std::string::npos) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    // The pause gives the child time to leave the write and enter hangForever's loop, so the
    // captured stack shows the module's function.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, kHangCaptureSignal);
    while (text.find("end\n") == std::string::npos) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    run.stack = parseCrashReport(text);
  } else {
    ::waitpid(child, &run.status, 0);
    run.stack = parseCrashReport(readAvailable(fds[0]));
  }
  ::close(fds[0]);
  return run;
}

NamedStack named(const ChildRun& run) {
  if (!run.stack) return {};
  // The module's load address in the child comes from the report's object lines. namePluginFrames
  // needs it, together with the module file, to turn frame addresses into functions and lines.
  const auto base = baseOf(*run.stack, kModule);
  EXPECT_TRUE(base.has_value());
  // If open fails, it passes -1, which names no frame (as the last test shows).
  return namePluginFrames(::open(kModule.c_str(), O_RDONLY | O_CLOEXEC), base.value_or(0), run.stack->frames,
                          SPINDREL_SOURCE_DIR);
}

// Frames are named relative to SPINDREL_SOURCE_DIR, so the expected file is a path inside the
// source tree.
const std::string kShownSource = "tests/sandbox/process/faulting_module.cpp";

TEST(CrashCaptureTest, EachFaultIsNamedAtItsLineWithTheChildEndedByItsSignal) {
  struct Case {
    const char* exported;
    int signal;
    std::string function;
    std::string marker;
    std::string firstMarker;  // the fault's line lies between this marker's and `marker`'s; empty: at `marker`
  };
  for (const Case& c : {Case{"faultNullWrite", SIGSEGV, "writeThroughNull", "null write", ""},
                        Case{"faultAbort", SIGABRT, "faultAbort", "abort", ""},
                        Case{"faultRecursion", SIGSEGV, "recurse", "recursion", "recursion's entry"}}) {
    SCOPED_TRACE(c.exported);
    const ChildRun run = runInChild(c.exported);
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), c.signal);
    ASSERT_TRUE(run.stack.has_value());
    EXPECT_EQ(run.stack->signal, c.signal);
    EXPECT_FALSE(run.stack->hang);
    const NamedStack stack = named(run);
    ASSERT_FALSE(stack.plugin.empty());
    EXPECT_EQ(stack.plugin[0].function, c.function);
    EXPECT_EQ(stack.plugin[0].file, kShownSource);
    if (c.firstMarker.empty()) {
      EXPECT_EQ(stack.plugin[0].line, lineOf(c.marker));
    } else {
      // A stack overflow faults at whichever line of recurse first touches a new page, so only the
      // range from its entry to the recursive call is checked.
      EXPECT_GE(stack.plugin[0].line, lineOf(c.firstMarker));
      EXPECT_LE(stack.plugin[0].line, lineOf(c.marker));
    }
    // abort's own frames in the C library are counted, never named.
    if (c.signal == SIGABRT) {
      EXPECT_GT(stack.otherFrames, 0u);
    }
  }
}

TEST(CrashCaptureTest, ACallersFrameIsNamedAtItsCallNotAfterIt) {
  const ChildRun run = runInChild("faultNullWrite");
  const NamedStack stack = named(run);
  ASSERT_GE(stack.plugin.size(), 2u);
  EXPECT_EQ(stack.plugin[1].function, "faultNullWrite");
  // A caller's frame holds a return address, which points past the call. The expected line is the
  // marker on the call itself.
  EXPECT_EQ(stack.plugin[1].line, lineOf("null write's caller"));
  const std::string expected = "  at writeThroughNull (" + kShownSource + ":" + std::to_string(lineOf("null write")) +
                               ")\n  at faultNullWrite (" + kShownSource + ":" +
                               std::to_string(lineOf("null write's caller")) + ")\n";
  // describeStack writes one "  at function (file:line)" line per named frame, innermost first.
  // Only the first two lines are compared.
  EXPECT_EQ(describeStack(stack).substr(0, expected.size()), expected);
}

TEST(CrashCaptureTest, AHangingChildGivesItsStackOnTheHangSignal) {
  const ChildRun run = runInChild("hangForever", true);
  ASSERT_TRUE(run.stack.has_value());
  EXPECT_TRUE(run.stack->hang);
  const NamedStack stack = named(run);
  ASSERT_FALSE(stack.plugin.empty());
  EXPECT_EQ(stack.plugin[0].function, "hangForever");
  EXPECT_EQ(stack.plugin[0].line, lineOf("hang"));
}

TEST(CrashCaptureTest, TheLastCompleteStackCountsWithItsObjects) {
  // The report holds three stacks. "fault 11" is complete, "fault 7" is complete and has objects,
  // and "hang 12" has no end line. The last complete stack, signal 7, is the one taken.
  const auto whole = parseCrashReport(
      "fault 11 0x0\nframe 0x1\nend\nfault 7 0xdead\nframe 0x10\nframe 0x20\nobject 0x7f00 /lib/b with space.so\n"
      "object 0x0 \nend\nhang 12 0x0\nframe 0x30");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->signal, 7);
  EXPECT_FALSE(whole->hang);
  EXPECT_EQ(whole->faultAddress, 0xdeadu);
  EXPECT_EQ(whole->frames, (std::vector<std::uintptr_t>{0x10, 0x20}));
  // The lookup matches the object's path through the "/lib/.." detour, and it keeps a path
  // containing spaces whole.
  EXPECT_EQ(baseOf(*whole, "/lib/../lib/b with space.so"), std::optional<std::uintptr_t>(0x7f00));
  EXPECT_EQ(baseOf(*whole, "/lib/c.so"), std::nullopt);
  // If the only stack is cut before its end line, nothing is returned.
  EXPECT_FALSE(parseCrashReport("fault 11 0x0\nframe 0x1\nen").has_value());
}

TEST(CrashCaptureTest, WithoutTheModuleFileEveryFrameIsSummarised) {
  const std::uintptr_t frames[] = {0x1000, 0x2000, 0x3000};
  // With no file descriptor, no frame can be named, so all three are counted into the summary
  // line.
  const NamedStack stack = namePluginFrames(-1, 0, frames, SPINDREL_SOURCE_DIR);
  EXPECT_TRUE(stack.plugin.empty());
  EXPECT_EQ(describeStack(stack), "  (3 frames of the host and the C library)\n");
}

}  // namespace
