// How a command stops, in forked children that install the handlers: the first signal only noted and
// the child process ended, the grace ending a command that never checks, a second SIGINT or SIGTERM
// ending it at once, a repeated SIGHUP or SIGPIPE changing nothing, and each stop line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "sandbox/cli/interrupt.h"
#include "sandbox/files/output_folder.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;
using sandbox::OutputFolder;
using spindrel_test::readFile;

int reportFd = -1;  // the child's pipe to the test
void report(char c) { (void)!::write(reportFd, &c, 1); }
void childEnded() { report('E'); }  // stands for ending the plugin's process
void waitForASignal() {
  sigset_t none;
  sigemptyset(&none);
  ::sigsuspend(&none);
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spindrel-interrupt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Forks a "render" whose stderr is the file err: it installs the handlers, runs `prepare`, reports
  // 'R' and then waits for signals for ever, reporting 'W' each time a handler has run ('S' if it
  // asked for the signal, as a command's check does, after which no grace runs).
  template <typename Prepare>
  pid_t start(Prepare prepare, bool checks) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      reportFd = ends[1];
      const int err = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      sandbox::onFirstSignal(childEnded);
      sandbox::installInterruptHandlers("render", "the output folder is as it was");
      // Signals wait until the child waits for them, so that none is taken before it does.
      sigset_t all;
      sigfillset(&all);
      ::sigprocmask(SIG_BLOCK, &all, nullptr);
      prepare();
      report('R');
      for (;;) {
        waitForASignal();
        report(checks && sandbox::interruptSignal() != 0 ? 'S' : 'W');
      }
    }
    ::close(ends[1]);
    from_ = ends[0];
    return pid;
  }
  // The child's next report, or 0 when it has ended (or after a generous time-out).
  char next() const {
    pollfd p{from_, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 30000) != 1 || ::read(from_, &c, 1) != 1) return 0;
    return c;
  }
  // The child's exit code, ending it if it is still there after a generous time-out.
  int exitCode(pid_t pid) {
    for (int i = 0; i < 30000; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ::close(from_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(from_);
    return -1;
  }
  std::string err() const { return readFile(dir_ / "err"); }

  fs::path dir_;
  int from_ = -1;
};

// A command that never reaches a check is ended by the grace, its line saying what it leaves: a
// staged file is left to the next run, which removes it.
TEST_F(InterruptTest, TheGraceEndsACommandThatNeverChecks) {
  static fs::path folder;
  folder = dir_ / "out";
  struct Case {
    const char* what;
    void (*prepare)();
    std::string line;
  };
  static std::optional<OutputFolder> held;  // alive in the child until it ends
  const Case cases[] = {
      {"nothing staged", [] {}, "spindrel-sandbox render: stopped by SIGINT; the output folder is as it was\n"},
      {"a file staged",
       [] {
         held.emplace(std::move(*OutputFolder::open(folder.string(), {"a.png"}, "out")));
         (void)held->stage("a.png", "a");
       },
       "spindrel-sandbox render: stopped by SIGINT; the output folder is as it was, but for temporary files that "
       "the next run into the folder removes\n"},
      {"a file published",
       [] {
         held.emplace(std::move(*OutputFolder::open(folder.string(), {"a.png"}, "out")));
         (void)(held->stage("a.png", "a") && held->publish());
       },
       "spindrel-sandbox render: stopped by SIGINT after its outputs were written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    const pid_t pid = start(c.prepare, false);
    EXPECT_EQ(next(), 'R');
    ::kill(pid, SIGINT);
    EXPECT_EQ(next(), 'E');
    EXPECT_EQ(next(), 'W');
    EXPECT_EQ(next(), 0) << "the grace ends it";
    EXPECT_EQ(exitCode(pid), 130);
    EXPECT_EQ(err(), c.line);
  }
  EXPECT_EQ(fs::exists(folder / "a.png"), true);
  // The staged file of the second case went with the next run into the folder (the third).
  for (const auto& entry : fs::directory_iterator(folder)) EXPECT_EQ(entry.path().filename(), "a.png");
}

// A grace that runs out while the outputs are being moved into place waits for the move to end.
TEST_F(InterruptTest, TheGraceNeverCutsShortAMoveIntoPlace) {
  static fs::path folder;
  folder = dir_ / "out";
  static std::optional<OutputFolder> held;
  const pid_t pid = start(
      [] {
        held.emplace(std::move(*OutputFolder::open(folder.string(), {"a.png"}, "out")));
        (void)held->stage("a.png", "a");
        OutputFolder::setFaultSeamForTests([](std::string_view step, const std::string&) {
          if (step != "place") return 0;
          report('P');
          waitForASignal();  // the stop
          report('I');
          waitForASignal();  // the grace running out
          report('G');
          return 0;
        });
        (void)held->publish();
      },
      false);
  EXPECT_EQ(next(), 'P');
  ::kill(pid, SIGINT);
  for (const char expected : {'E', 'I', 'G', 'R'}) EXPECT_EQ(next(), expected);
  EXPECT_EQ(next(), 0) << "the grace ends it once the move is done";
  EXPECT_EQ(exitCode(pid), 130);
  EXPECT_EQ(err(), "spindrel-sandbox render: stopped by SIGINT after its outputs were written\n");
  EXPECT_EQ(readFile(folder / "a.png"), "a");
}

// Once the command has seen the signal, no grace ends it: a second SIGINT or SIGTERM does, at once,
// as the first signal; a repeated SIGHUP or SIGPIPE changes nothing. A SIGPIPE while standard output
// and error are open is another writer's closed pipe, not a stop.
TEST_F(InterruptTest, ASecondSigintOrSigtermEndsAtOnceARepeatedHangUpChangesNothing) {
  struct Case {
    int first, second;
    bool endsAtOnce;
  };
  const Case cases[] = {{SIGINT, SIGINT, true},  {SIGTERM, SIGINT, true},   {SIGHUP, SIGTERM, true},
                        {SIGHUP, SIGHUP, false}, {SIGPIPE, SIGPIPE, false}, {SIGPIPE, SIGINT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sigabbrev_np(c.first)) + " then " + sigabbrev_np(c.second));
    const pid_t pid = start(
        [] {
          // Standard output a pipe whose reader has gone, as after `| head -1`.
          int ends[2];
          (void)!::pipe(ends);
          ::close(ends[0]);
          ::dup2(ends[1], STDOUT_FILENO);
        },
        true);
    EXPECT_EQ(next(), 'R');
    ::kill(pid, c.first);
    EXPECT_EQ(next(), 'E');
    EXPECT_EQ(next(), 'S');
    ::kill(pid, c.second);
    if (!c.endsAtOnce) {
      EXPECT_EQ(next(), 'S') << "still running";
      ::kill(pid, SIGTERM);
    }
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(exitCode(pid), 128 + c.first);
    EXPECT_EQ(err(), std::string("spindrel-sandbox render: stopped by SIG") + sigabbrev_np(c.first) +
                         "; the output folder is as it was\n");
  }
  // Standard output and error open: a SIGPIPE is some other pipe's, and the command goes on.
  const pid_t pid = start([] {}, true);
  EXPECT_EQ(next(), 'R');
  ::kill(pid, SIGPIPE);
  EXPECT_EQ(next(), 'W');
  ::kill(pid, SIGTERM);
  EXPECT_EQ(next(), 'E');
  EXPECT_EQ(next(), 'S');
  ::kill(pid, SIGINT);
  EXPECT_EQ(exitCode(pid), 143);
}

}  // namespace
