// The commands where they meet a plugin that misbehaves, and signals at any point of a run: an
// exception out of any hook is one line naming the hook and exit code 2, and so is a crash, an abort
// or a hang in plugin code, which the plugin host process keeps away from the command; SIGINT and SIGTERM end a
// command promptly wherever it is (a load hook that never returns, a long render, a drawable that
// hangs), with the same exit code, line and clean-up as a stop between frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using spindrel_test::CommandRun;
using spindrel_test::quoted;
using spindrel_test::readFile;
using spindrel_test::runShell;
using spindrel_test::statusCode;
using Clock = std::chrono::steady_clock;

const std::string kModule = MISBEHAVING_PLUGIN;

class PluginBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spindrel-boundary-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "one.json") << R"({"canvas": {"width": 64, "height": 36}, "frames": [{}, {}, {}]})";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell script in the test's folder; $S is the command, $M the misbehaving module.
  CommandRun sh(const std::string& script) const {
    return runShell(dir_, "S=" + quoted(SPINDREL_SANDBOX_COMMAND) + " M=" + quoted(kModule), script);
  }

  // Starts the command in the background with SPINDREL_TEST_FAULT=`fault` (none if empty), its
  // output into files in the test's folder.
  pid_t start(const std::vector<std::string>& args, const std::string& fault = "") const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "SPINDREL_TEST_", 14) != 0) env.emplace_back(*e);
    if (!fault.empty()) env.push_back("SPINDREL_TEST_FAULT=" + fault);
    env.push_back("SPINDREL_TEST_HANG_MARK=" + (dir_ / ".hanging").string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = spindrel_test::spawnInBackground(dir_, SPINDREL_SANDBOX_COMMAND, args, envp.data());
    EXPECT_NE(pid, -1);
    return pid;
  }

  // Waits until `ready()` or a generous time-out; false on time-out.
  template <typename Ready>
  static bool waitFor(Ready ready) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!ready() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ready();
  }

  // Sends `signal` and waits for the process (killing it outright after a generous time-out):
  // its exit code, and how long it took to end after the signal (printed for the record).
  static int stop(pid_t pid, int signal, const std::string& what) {
    const auto sent = Clock::now();
    ::kill(pid, signal);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() - sent > std::chrono::seconds(30)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << what << ": still running 30 s after " << strsignal(signal);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("[ MEASURED ] %s: ended %.0f ms after %s\n", what.c_str(), ms, strsignal(signal));
    return statusCode(status);
  }

  static std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = readFile(e.path());
    return out;
  }
  static int temporaryFiles(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
      n += e.path().filename().string().find(".spindrel-") != std::string::npos;
    return n;
  }
  std::string lastLine(const fs::path& file) const { return lastLineOf(readFile(file)); }
  // The last line of `text`, after a render's progress lines.
  static std::string lastLineOf(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }

  fs::path dir_;
};

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

TEST_F(PluginBoundaryTest, AnExceptionOutOfAnyHookIsOneLineNamingItAndExitTwo) {
  struct Case {
    const char* fault;
    std::string command;
    std::string err;
  };
  const std::string render = "$S render --fps 1 --size 32x18 --out out --module \"$M\"";
  const std::vector<Case> cases = {
      {"getPlugin", "$S trace one.json --module \"$M\"", "getPlugin failed with an exception: getPlugin gave up"},
      {"onLoad", "$S trace one.json --module \"$M\"", "onLoad failed with an exception: onLoad gave up"},
      {"onLoad:other", "$S trace one.json --module \"$M\"",
       "onLoad failed with an exception: one that is not a std::exception"},
      {"onLoad", render, "onLoad failed with an exception: onLoad gave up"},
      {"onLoad", "$S panel --out page.png --module \"$M\"", "onLoad failed with an exception: onLoad gave up"},
      {"drawable", "$S trace one.json --module \"$M\"", "the drawable failed with an exception: drawable gave up"},
      {"drawable@2", render, "the drawable failed with an exception: drawable gave up"},
      {"drawable:other", render, "the drawable failed with an exception: one that is not a std::exception"},
      {"onUnload", "$S trace one.json --module \"$M\"", "onUnload failed with an exception: onUnload gave up"},
      {"onUnload", render, "onUnload failed with an exception: onUnload gave up"},
      {"deleteMe", "$S trace one.json --module \"$M\"", "deleteMe failed with an exception: deleteMe gave up"},
      {"deleteMe", "$S panel --out page.png --module \"$M\"", "deleteMe failed with an exception: deleteMe gave up"},
      {"RenderSettings", render, "RenderSettings failed with an exception: RenderSettings gave up"},
      {"RenderSettings", "$S panel --out page.png --module \"$M\"",
       "RenderSettings failed with an exception: RenderSettings gave up"},
      {"GetPluginName", "$S panel --out page.png --module \"$M\"",
       "GetPluginName failed with an exception: GetPluginName gave up"},
      {"SetImGuiContext", "$S panel --out page.png --module \"$M\"",
       "SetImGuiContext failed with an exception: SetImGuiContext gave up"},
  };
  // An earlier render and panel, which a failed run must leave as they are.
  CommandRun r = sh(render);
  ASSERT_EQ(r.code, 0) << r.err;
  std::ofstream(dir_ / "page.png") << "earlier page";
  const auto before = contents(dir_ / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " in " + c.command);
    r = sh(std::string("SPINDREL_TEST_FAULT=") + c.fault + " " + c.command);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lastLineOf(r.err), kModule + ": " + c.err);
    EXPECT_EQ(contents(dir_ / "out"), before);
    EXPECT_EQ(readFile(dir_ / "page.png"), "earlier page");
    EXPECT_EQ(temporaryFiles(dir_) + temporaryFiles(dir_ / "out"), 0);
  }
  // A trace keeps what it traced up to the failure.
  r = sh("SPINDREL_TEST_FAULT=drawable@1 $S trace one.json --module \"$M\"");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("\"frame\":0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"frame\":1"), std::string::npos) << r.out;
}

// Plugin host processes started in `folder` that are still running (their working folder is the
// command's).
int hostsLeftIn(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::error_code ignored;
    if (fs::read_symlink(e.path() / "exe", ignored).filename() == "spindrel-plugin-host" &&
        fs::read_symlink(e.path() / "cwd", ignored) == folder)
      ++n;
  }
  return n;
}

TEST_F(PluginBoundaryTest, ACrashAbortExceptionOrHangInPluginCodeIsOneLineAndNothingWritten) {
  struct Case {
    std::string fault;
    std::string line;  // after "<module>: "
  };
  const std::string render = "$S render --fps 1 --size 32x18 --out out --module \"$M\"";
  const std::string trace = "$S trace one.json --module \"$M\"";
  const std::string panel = "$S panel --out page.png --module \"$M\"";
  // A hang is counted after half a second here, not the 2 s a command gives a hook.
  const std::vector<Case> onLoad = {
      {"onLoad:crash", "the plugin crashed in onLoad (SIGSEGV)"},
      {"onLoad:abort", "the plugin crashed in onLoad (SIGABRT)"},
      {"onLoad", "onLoad failed with an exception: onLoad gave up"},
      {"onLoad:hang", "the plugin hung in onLoad (no answer after 0.5 s)"},
  };
  const std::vector<Case> onDraw = {
      {"drawable@1:crash", "the plugin crashed in onDraw at frame 1 (SIGSEGV)"},
      {"drawable@1:abort", "the plugin crashed in onDraw at frame 1 (SIGABRT)"},
      {"drawable@1", "the drawable failed with an exception: drawable gave up"},
      {"drawable@1:hang", "the plugin hung in onDraw at frame 1 (no answer after 0.5 s)"},
  };
  const std::vector<Case> onPage = {
      {"RenderSettings:crash", "the plugin crashed in RenderSettings (SIGSEGV)"},
      {"RenderSettings:abort", "the plugin crashed in RenderSettings (SIGABRT)"},
      {"RenderSettings", "RenderSettings failed with an exception: RenderSettings gave up"},
      {"RenderSettings:hang", "the plugin hung in RenderSettings (no answer after 0.5 s)"},
  };
  struct Run {
    std::string command;
    const std::vector<Case>* cases;
  };
  const std::vector<Run> runs = {{trace, &onLoad},  {trace, &onDraw}, {render, &onLoad}, {render, &onDraw},
                                 {render, &onPage}, {panel, &onLoad}, {panel, &onPage}};
  CommandRun r = sh(render);
  ASSERT_EQ(r.code, 0) << r.err;
  std::ofstream(dir_ / "page.png") << "earlier page";
  const auto before = contents(dir_ / "out");
  for (const Run& run : runs) {
    for (const Case& c : *run.cases) {
      SCOPED_TRACE(c.fault + " in " + run.command);
      r = sh("SPINDREL_HOOK_TIMEOUT_MS=500 SPINDREL_TEST_FAULT=" + c.fault + " " + run.command);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(lastLineOf(r.err), kModule + ": " + c.line);
      EXPECT_EQ(contents(dir_ / "out"), before);
      EXPECT_EQ(readFile(dir_ / "page.png"), "earlier page");
      EXPECT_EQ(temporaryFiles(dir_) + temporaryFiles(dir_ / "out"), 0);
      EXPECT_EQ(hostsLeftIn(dir_), 0);
      if (run.command == trace && run.cases == &onDraw) {
        // What was traced before the crash is on standard output.
        EXPECT_NE(r.out.find("{\"frame\":0,"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("{\"frame\":1,"), std::string::npos) << r.out;
      }
    }
  }
  // A static constructor that crashes while the module opens.
  r = sh("SPINDREL_TEST_CRASH_ON_OPEN=1 " + panel);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(lastLineOf(r.err), kModule + ": the plugin crashed in onLoad (SIGSEGV)");
  EXPECT_EQ(readFile(dir_ / "page.png"), "earlier page");
}

// The line of the misbehaving plugin's source that carries `marker`.
int misbehavingLine(const std::string& marker) {
  std::istringstream in(readFile(MISBEHAVING_PLUGIN_SOURCE));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.ends_with("// marker: " + marker)) return number;
  ADD_FAILURE() << "no marker " << marker;
  return 0;
}

// trace prints the calls the failing frame made before the fault, then the line.
TEST_F(PluginBoundaryTest, ACrashOrHangInAModuleWithLineTablesNamesThePluginsFramesInnermostFirst) {
  struct Case {
    std::string fault;
    std::string line;         // after "<module>: "
    std::string function;     // the innermost frame of the plugin's
    std::string marker;       // its line
    std::string firstMarker;  // the fault's line lies from this one to `marker`'s; empty: at `marker`
  };
  const std::string source = "tests/sandbox/core/misbehaving_plugin.cpp:";
  const std::vector<Case> cases = {
      {"drawable@1:crash", "the plugin crashed in onDraw at frame 1 (SIGSEGV at address 0x0)", "writeThroughNull",
       "null write", ""},
      {"drawable@1:abort", "the plugin crashed in onDraw at frame 1 (SIGABRT)", "failIfNamed", "abort", ""},
      {"drawable@1:overflow", "the plugin crashed in onDraw at frame 1 (SIGSEGV at address 0x", "recurse", "recursion",
       "recursion's entry"},
      {"drawable@1:hang", "the plugin hung in onDraw at frame 1 (no answer after 0.5 s)", "failIfNamed", "hang", ""},
  };
  // Each frame logs a line before it fails: the trace shows it, and is the faultless trace up to there.
  const std::string run = "SPINDREL_TEST_LOG_BYTES=24 $S trace one.json --module " + quoted(MISBEHAVING_PLUGIN_LINES);
  const CommandRun whole = sh(run);
  ASSERT_EQ(whole.code, 0) << whole.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const CommandRun r = sh("SPINDREL_HOOK_TIMEOUT_MS=500 SPINDREL_TEST_FAULT=" + c.fault + " " + run);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.ends_with("{\"frame\":1,\"op\":\"log\",\"text\":\"frame 1 xxxxxxxxxxxxxxxx\"}\n")) << r.out;
    EXPECT_EQ(whole.out.substr(0, r.out.size()), r.out);
    const std::string head = std::string(MISBEHAVING_PLUGIN_LINES) + ": " + c.line;
    const std::size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The innermost of the plugin's frames, then its callers up to the drawable, then the rest in one line.
    std::istringstream lines(r.err.substr(at));
    std::string first, innermost;
    std::getline(lines, first);
    std::getline(lines, innermost);
    const std::string prefix = "  at " + c.function + " (" + source;
    ASSERT_TRUE(innermost.starts_with(prefix)) << r.err;
    const int line = std::stoi(innermost.substr(prefix.size()));
    if (c.firstMarker.empty()) {
      EXPECT_EQ(line, misbehavingLine(c.marker));
    } else {
      EXPECT_GE(line, misbehavingLine(c.firstMarker));
      EXPECT_LE(line, misbehavingLine(c.marker));
    }
    if (c.firstMarker.empty()) {
      EXPECT_NE(r.err.find("frames of the host and the C library)\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("  at ", r.err.find("frames of the host and the C library)")), std::string::npos) << r.err;
    } else {
      // A recursion: its repeated frame once, with its count, and the frames past the capture's limit said.
      EXPECT_NE(r.err.find("  at recurse (" + source + std::to_string(misbehavingLine(c.marker)) + ") ["),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(" times]\n  (deeper frames not taken)\n"), std::string::npos) << r.err;
    }
  }
}

TEST_F(PluginBoundaryTest, APluginPastItsMemoryLimitIsEndedWithOneLineNamingTheLimit) {
  struct Case {
    std::string how;  // the limit, by option or environment
    std::string limit;
  };
  for (const Case& c :
       {Case{"--plugin-memory-limit 256", "256 MiB"}, Case{"SPINDREL_PLUGIN_MEMORY_LIMIT_MIB=320", "320 MiB"}}) {
    SCOPED_TRACE(c.how);
    const bool option = c.how.starts_with("--");
    const CommandRun r =
        sh(std::string(option ? "" : c.how + " ") +
           "SPINDREL_HOOK_TIMEOUT_MS=30000 SPINDREL_TEST_FAULT=drawable@1:leak $S trace one.json --module \"$M\" " +
           (option ? c.how : ""));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lastLineOf(r.err), kModule + ": the plugin used more than its memory limit of " + c.limit +
                                     " in onDraw at frame 1 (--plugin-memory-limit, SPINDREL_PLUGIN_MEMORY_LIMIT_MIB)");
    EXPECT_NE(r.out.find("{\"frame\":0,"), std::string::npos);
    EXPECT_EQ(hostsLeftIn(dir_), 0);
  }
  struct Refused {
    std::string how;
    std::string line;
  };
  for (const Refused& c :
       {Refused{"$S trace one.json --module \"$M\" --plugin-memory-limit 63",
                "--plugin-memory-limit '63': expected a whole number from 64 to 1048576"},
        Refused{"SPINDREL_PLUGIN_MEMORY_LIMIT_MIB=4g $S trace one.json --module \"$M\"",
                "SPINDREL_PLUGIN_MEMORY_LIMIT_MIB '4g': expected a whole number from 64 to 1048576"},
        Refused{"SPINDREL_PLUGIN_MEMORY_LIMIT_MIB=1048577 $S trace one.json --module \"$M\"",
                "SPINDREL_PLUGIN_MEMORY_LIMIT_MIB '1048577': expected a whole number from 64 to 1048576"}}) {
    SCOPED_TRACE(c.how);
    const CommandRun refused = sh(c.how);
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(lastLineOf(refused.err), "spindrel-sandbox trace: " + c.line);
    EXPECT_TRUE(refused.out.empty());
  }
}

TEST_F(PluginBoundaryTest, AWrapperRunsThePluginHostWithItsOutputOffTheTraceAndNoHookCountedAsHung) {
  std::ofstream(dir_ / "wrap.sh") << "#!/bin/sh\necho wrapper says hello\nexec \"$@\"\n";
  fs::permissions(dir_ / "wrap.sh", fs::perms::owner_all);
  const CommandRun plain = sh("$S trace one.json --module \"$M\"");
  ASSERT_EQ(plain.code, 0) << plain.err;
  for (const std::string& how :
       {std::string("--plugin-host-wrapper ./wrap.sh"), std::string("SPINDREL_PLUGIN_HOST_WRAPPER=./wrap.sh")}) {
    SCOPED_TRACE(how);
    const bool option = how.starts_with("--");
    const CommandRun r =
        sh(std::string(option ? "" : how + " ") + "$S trace one.json --module \"$M\" " + (option ? how : ""));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_NE(r.err.find("wrapper says hello"), std::string::npos) << r.err;
  }
  // A hook held for longer than the hook timeout (as at a break point) is waited for.
  const CommandRun held =
      sh("SPINDREL_HOOK_TIMEOUT_MS=100 SPINDREL_TEST_FAULT=drawable@1:hang timeout -s TERM 1.5 $S trace one.json "
         "--module \"$M\" --plugin-host-wrapper ./wrap.sh");
  EXPECT_EQ(held.code, 124) << held.err;  // timeout(1) had to end it
  EXPECT_EQ(held.err.find("hung"), std::string::npos) << held.err;
  EXPECT_EQ(hostsLeftIn(dir_), 0);
}

TEST_F(PluginBoundaryTest, ASignalEndsALoadHookThatNeverReturns) {
  struct Case {
    std::vector<std::string> args;
    std::string leftAs;
  };
  const std::vector<Case> cases = {
      {{"render", "--size", "32x18", "--out", (dir_ / "out").string(), "--module", kModule},
       "the output folder is as it was"},
      {{"trace", (dir_ / "one.json").string(), "--module", kModule}, "the calls traced so far are on standard output"},
      {{"panel", "--out", (dir_ / "page.png").string(), "--module", kModule}, "nothing written"},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(c.args[0] + std::string(" ") + signalName(signal));
      fs::remove(dir_ / ".hanging");
      const pid_t pid = start(c.args, "onLoad:hang");
      ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / ".hanging"); })) << readFile(dir_ / ".bg-err");
      EXPECT_EQ(stop(pid, signal, c.args[0] + " in a load hook that never returns"), 128 + signal);
      EXPECT_EQ(lastLine(dir_ / ".bg-err"),
                "spindrel-sandbox " + c.args[0] + ": stopped by " + signalName(signal) + "; " + c.leftAs);
      EXPECT_FALSE(fs::exists(dir_ / "page.png"));
    }
  }
}

TEST_F(PluginBoundaryTest, ASignalEndsARenderWhoseDrawableHangsAndRemovesItsFiles) {
  const fs::path out = dir_ / "out";
  CommandRun r = sh("$S render --fps 1 --size 32x18 --out out --module \"$M\"");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto before = contents(out);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalName(signal));
    fs::remove(dir_ / ".hanging");
    const pid_t pid = start({"render", "--fps", "1", "--size", "32x18", "--out", out.string(), "--module", kModule},
                            "drawable@3:hang");
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / ".hanging"); })) << readFile(dir_ / ".bg-err");
    EXPECT_EQ(temporaryFiles(out), 3);  // frames 0 to 2 are written
    EXPECT_EQ(stop(pid, signal, "render with a drawable that hangs"), 128 + signal);
    EXPECT_EQ(lastLine(dir_ / ".bg-err"), std::string("spindrel-sandbox render: stopped by ") + signalName(signal) +
                                              "; the output folder is as it was");
    EXPECT_EQ(temporaryFiles(out), 0);
    EXPECT_EQ(contents(out), before);
  }
}

// The longest flight there is, 600 s at 240 frames a second, through the real module.
TEST_F(PluginBoundaryTest, ALongRenderStopsSoonAfterASignalOrAFailedWrite) {
  std::ofstream(dir_ / "long.json") << R"({"canvas": {"width": 96, "height": 54},
      "flight": [{"seconds": 300, "lateral": 1}, {"seconds": 300, "vertical": 1}]})";
  const fs::path out = dir_ / "out";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalName(signal));
    const pid_t pid = start({"render", (dir_ / "long.json").string(), "--fps", "240", "--out", out.string()});
    ASSERT_TRUE(waitFor([&] { return fs::exists(out) && temporaryFiles(out) >= 20; })) << readFile(dir_ / ".bg-err");
    EXPECT_EQ(stop(pid, signal, "render of 144000 frames"), 128 + signal);
    EXPECT_EQ(lastLine(dir_ / ".bg-err"), std::string("spindrel-sandbox render: stopped by ") + signalName(signal) +
                                              "; the output folder is as it was");
    EXPECT_EQ(temporaryFiles(out), 0);
  }
  // A write that fails at the first frame ends the run there, not after the other 143,999.
  CommandRun r = sh("ulimit -f 1 && $S render long.json --fps 240 --out out");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "out/frame_0000.png: cannot write: File too large\n");  // before any progress line
  EXPECT_EQ(temporaryFiles(out), 0);
  r = sh("$S trace long.json >/dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "standard output: cannot write: No space left on device\n");
}

// The hang rule's variable is checked where a command starts, before any plugin runs.
TEST_F(PluginBoundaryTest, AHookTimeoutThatIsNoWholeNumberOfMillisecondsInRangeIsOneLine) {
  struct Case {
    const char* value;
    std::string problem;  // empty: taken
  };
  const Case cases[] = {
      {"500", ""},
      {"60000", ""},
      {"500ms", "not a whole number of milliseconds"},
      {"5 ", "not a whole number of milliseconds"},
      {"-5", "a hook needs at least 1 ms"},
      {"0", "a hook needs at least 1 ms"},
      {"60001", "more than the 60000 ms allowed"},
      {"99999999999999999999", "more than the 60000 ms allowed"},
  };
  const std::string commands[] = {"$S trace one.json --module \"$M\" >/dev/null",
                                  "$S render --fps 1 --size 32x18 --out out --module \"$M\"",
                                  "$S panel --out page.png --module \"$M\""};
  for (const std::string& command : commands)
    for (const Case& c : cases) {
      SCOPED_TRACE(command + " with " + c.value);
      fs::remove(dir_ / "page.png");
      const CommandRun r = sh(std::string("SPINDREL_HOOK_TIMEOUT_MS='") + c.value + "' " + command);
      if (c.problem.empty()) {
        EXPECT_EQ(r.code, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, std::string("SPINDREL_HOOK_TIMEOUT_MS '") + c.value + "': " + c.problem + "\n");
      EXPECT_FALSE(fs::exists(dir_ / "page.png"));
    }
}

// A flight of 6000 steps of 0.1 s is 600 s, although the sum of the decimal seconds is a little more.
TEST_F(PluginBoundaryTest, AFlightOfSixThousandTenthsOfASecondIsFlown) {
  const auto flight = [](int steps, const std::string& last) {
    std::string text = R"({"canvas": {"width": 32, "height": 18}, "flight": [)";
    for (int i = 0; i < steps; ++i) text += R"({"seconds": 0.1},)";
    return text + R"({"seconds": )" + last + "}]}";
  };
  std::ofstream(dir_ / "full.json") << flight(5999, "0.1");
  std::ofstream(dir_ / "over.json") << flight(6000, "0.005");
  CommandRun r = sh("$S trace full.json --module \"$M\" >full.jsonl");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string trace = readFile(dir_ / "full.jsonl");  // 600 s at 30 fps: frames 0 to 17999
  EXPECT_NE(trace.find("{\"frame\":17999,"), std::string::npos);
  EXPECT_EQ(trace.find("{\"frame\":18000,"), std::string::npos);
  r = sh("$S trace over.json --module \"$M\"");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "over.json: flight[6000].seconds: the flight runs past 600 s\n");
}

}  // namespace
