// The plugin host process from the command's side: the module in a child makes exactly the calls it
// makes in this process, and a crash, abort, exception or hang in any hook ends as one line naming
// the module, the hook, the frame and the cause, with the child gone and the command unharmed.
#include "sandbox/process/plugin_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/process/host_child.h"
#include "sandbox/process/message_channel.h"
#include "sandbox/process/plugin_messages.h"
#include "sandbox/scenario/trace_json.h"

namespace {

using namespace sandbox;
using namespace std::chrono_literals;

const std::string kMisbehaving = MISBEHAVING_PLUGIN;

PluginProcessOptions options(std::chrono::milliseconds timeout = 2000ms) {
  PluginProcessOptions o;
  o.hostProgram = PLUGIN_HOST_PROGRAM;
  o.hookTimeout = timeout;
  return o;
}

GameState someGame() {
  GameState game;
  game.camera = CameraState{Vector{-270, -80, 665}, Rotator{-1500, 0, 0}, 55};
  game.car = CarState{Vector{0, 0, 600}, Rotator{0, 1000, 0}, Vector{0.5f, 1.0f, 0}, ControllerInput{}};
  game.car->input.Steer = 0.7f;
  game.canvasSize = Vector2{960, 540};
  return game;
}

std::vector<std::string> traceOf(const std::vector<CallRecord>& records) {
  std::vector<std::string> lines;
  for (const CallRecord& r : records) lines.push_back(traceLine(r));
  return lines;
}

// SPINDREL_TEST_FAULT for one test, inherited by the child.
class PluginProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("SPINDREL_TEST_FAULT");
    ::unsetenv("SPINDREL_TEST_CRASH_ON_OPEN");
    ::unsetenv("SPINDREL_TEST_HANG_MARK");
    ::unsetenv("SPINDREL_TEST_LOG_BYTES");
    ::unsetenv("SPINDREL_STAND_IN");
    ::unsetenv("SPINDREL_STAND_IN_PAUSE_MS");
  }
  static void fault(const std::string& how) { ::setenv("SPINDREL_TEST_FAULT", how.c_str(), 1); }
  // The stand-in child (stand_in_host.cpp) misbehaving on the channel as `mode` says; it names the
  // module "./m.so".
  static PluginProcessOptions standIn(const char* mode, int pauseMs = 0) {
    ::setenv("SPINDREL_STAND_IN", mode, 1);
    ::setenv("SPINDREL_STAND_IN_PAUSE_MS", std::to_string(pauseMs).c_str(), 1);
    PluginProcessOptions o = options();
    o.hostProgram = STAND_IN_HOST;
    return o;
  }
};

TEST_F(PluginProcessTest, TheModuleMakesTheSameCallsAsInThisProcess) {
  const GameState game = someGame();
  const std::vector<std::string> lines = {"qdr_ar2_enabled 1", "qdr_ar1_enabled 1", "qdr_segmentenabled 1",
                                          "qdr_segmentnum 7"};
  std::vector<CallRecord> here;
  std::vector<std::string> hereLog;
  {
    SandboxHost host;
    auto plugin = LoadedPlugin::load(defaultModulePath(), host);
    ASSERT_TRUE(plugin) << plugin.error();
    for (const std::string& line : lines) ASSERT_TRUE(host.cvars().runConsoleLine(line));
    for (int frame = 0; frame < 3; ++frame) {
      host.game() = game;
      host.runFrame(frame);
    }
    ASSERT_TRUE((*plugin)->unload());
    here = host.calls();
    hereLog = host.consoleLog();
  }
  auto started = PluginProcess::start(defaultModulePath(), options());
  ASSERT_TRUE(started) << started.error();
  PluginProcess& there = **started;
  EXPECT_EQ(there.descriptor().className, "spindrel");
  EXPECT_TRUE(there.hasSettingsPage());
  for (const std::string& line : lines) ASSERT_TRUE(there.runConsoleLine(line));
  const ConsoleVariable* num = there.cvars().find("qdr_segmentnum");
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(num->text, "7");
  EXPECT_TRUE(num->set);
  // A refused value is the console's own line, and changes nothing.
  const auto refused = there.setFromText("qdr_segmentnum", "wide");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "'wide' is not a number for qdr_segmentnum");
  EXPECT_EQ(there.cvars().find("qdr_segmentnum")->text, "7");
  for (int frame = 0; frame < 3; ++frame) {
    there.game() = game;
    ASSERT_TRUE(there.runFrame(frame));
  }
  ASSERT_TRUE(there.unload());
  EXPECT_EQ(traceOf(there.recorder().calls()), traceOf(here));
  EXPECT_EQ(std::vector<std::string>(there.consoleLog().begin(), there.consoleLog().end()), hereLog);
  EXPECT_FALSE(there.dead());
}

// The child sends its console table with an answer only when the table changed since the last one
// it sent: a frame that changes nothing carries none, a value taken carries the new table.
TEST_F(PluginProcessTest, TheConsoleTableGoesOnlyWhenItChanged) {
  MessageChannel channel;
  const auto child = HostChild::spawn(PLUGIN_HOST_PROGRAM, channel);
  ASSERT_TRUE(child) << child.error();
  ChannelWait wait;
  wait.timeout = 2000ms;
  auto exchange = [&](const PluginRequest& request) -> Result<PluginAnswer> {
    if (channel.send(encodeRequest(request), wait).kind != Transfer::Done) return Failure::environment("not sent");
    std::string body;
    if (channel.receive(body, wait).kind != Transfer::Done) return Failure::environment("no answer");
    return decodeAnswer(body);
  };
  ASSERT_TRUE(exchange(HelloRequest{}));
  struct Step {
    const char* what;
    PluginRequest request;
    const char* segments;  // qdr_segmentnum in the table sent; null: no table
  };
  const Step steps[] = {
      {"the load registers the variables", LoadRequest{defaultModulePath(), ""}, "4"},
      {"a frame", FrameRequest{0, someGame()}, nullptr},
      {"a console line", ConsoleLineRequest{"qdr_segmentnum 7"}, "7"},
      {"a frame after it", FrameRequest{1, someGame()}, nullptr},
      {"a refused value", SetValueRequest{"qdr_segmentnum", "wide"}, nullptr},
      {"a comment", ConsoleLineRequest{"// qdr_segmentnum 9"}, nullptr},
      {"a console value", SetValueRequest{"qdr_segmentnum", "8"}, "8"},
      {"two frames", FrameRequest{2, someGame()}, nullptr},
      {"and another", FrameRequest{3, someGame()}, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto answer = exchange(step.request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_FALSE(answer->failure.has_value() && step.segments != nullptr);
    ASSERT_EQ(answer->cvars.has_value(), step.segments != nullptr);
    if (!answer->cvars) continue;
    const auto found = std::find_if(answer->cvars->begin(), answer->cvars->end(),
                                    [](const ConsoleVariable& v) { return v.registration.name == "qdr_segmentnum"; });
    ASSERT_NE(found, answer->cvars->end());
    EXPECT_EQ(found->text, step.segments);
  }
  ASSERT_TRUE(exchange(UnloadRequest{}));
}

TEST_F(PluginProcessTest, ACrashAbortExceptionOrHangInAnyHookIsOneLine) {
  enum class Step { Load, Frame, Page, Unload };
  struct Case {
    std::string fault;
    Step step;
    std::string line;  // after "<module>: "
    bool dies;         // the child is gone afterwards (an exception leaves it running)
  };
  const std::vector<Case> cases = {
      {"onLoad:crash", Step::Load, "the plugin crashed in onLoad (SIGSEGV)", true},
      {"onLoad:abort", Step::Load, "the plugin crashed in onLoad (SIGABRT)", true},
      {"onLoad:hang", Step::Load, "the plugin hung in onLoad (no answer after 0.05 s)", true},
      {"onLoad", Step::Load, "onLoad failed with an exception: onLoad gave up", true},
      {"getPlugin:crash", Step::Load, "the plugin crashed in onLoad (SIGSEGV)", true},
      {"drawable@1:crash", Step::Frame, "the plugin crashed in onDraw at frame 1 (SIGSEGV)", true},
      {"drawable@1:abort", Step::Frame, "the plugin crashed in onDraw at frame 1 (SIGABRT)", true},
      {"drawable@1:hang", Step::Frame, "the plugin hung in onDraw at frame 1 (no answer after 0.05 s)", true},
      {"drawable@1", Step::Frame, "the drawable failed with an exception: drawable gave up", false},
      {"RenderSettings:crash", Step::Page, "the plugin crashed in RenderSettings (SIGSEGV)", true},
      {"RenderSettings:hang", Step::Page, "the plugin hung in RenderSettings (no answer after 0.05 s)", true},
      {"GetPluginName", Step::Page, "GetPluginName failed with an exception: GetPluginName gave up", false},
      {"onUnload:abort", Step::Unload, "the plugin crashed in onUnload (SIGABRT)", true},
      {"deleteMe:hang", Step::Unload, "the plugin hung in onUnload (no answer after 0.05 s)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fault(c.fault);
    const std::string expected = kMisbehaving + ": " + c.line;
    // A hang is waited for 50 ms, from the call that hangs on; the calls before it that must succeed
    // keep the usual timeout.
    const auto hangTimeout = c.fault.find(":hang") != std::string::npos ? 50ms : 2000ms;
    auto process = PluginProcess::start(kMisbehaving, options(c.step == Step::Load ? hangTimeout : 2000ms));
    if (c.step == Step::Load) {
      ASSERT_FALSE(process);
      EXPECT_EQ(process.error(), expected);
      EXPECT_EQ(process.failure().kind, Failure::Kind::BadInput);
      continue;
    }
    ASSERT_TRUE(process) << process.error();
    PluginProcess& p = **process;
    Result<void> failed;
    if (c.step == Step::Frame) {
      ASSERT_TRUE(p.runFrame(0));
      p.setHookTimeout(hangTimeout);
      failed = p.runFrame(1);
    } else if (c.step == Step::Page) {
      p.setHookTimeout(hangTimeout);
      auto page = p.drawSettings(PageInput{});
      failed = page ? Result<void>() : Result<void>(page.failure());
    } else {
      p.setHookTimeout(hangTimeout);
      failed = p.unload();
    }
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), expected);
    EXPECT_EQ(p.dead(), c.dies);
    if (c.dies) {
      // Every later call fails at once with the same line.
      const auto again = p.runFrame(2);
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error(), expected);
    }
  }
}

TEST_F(PluginProcessTest, AStaticConstructorThatCrashesFailsTheLoad) {
  ::setenv("SPINDREL_TEST_CRASH_ON_OPEN", "1", 1);
  const auto process = PluginProcess::start(kMisbehaving, options());
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error(), kMisbehaving + ": the plugin crashed in onLoad (SIGSEGV)");
}

TEST_F(PluginProcessTest, LinesNameTheShownPathAndTheChildEndsWithTheCommand) {
  fault("drawable@1:crash");
  PluginProcessOptions o = options();
  o.shownPath = "build/look/bin/m.so";
  auto process = PluginProcess::start(kMisbehaving, o);
  ASSERT_TRUE(process) << process.error();
  ASSERT_TRUE((*process)->runFrame(0));
  EXPECT_EQ((*process)->runFrame(1).error(), "build/look/bin/m.so: the plugin crashed in onDraw at frame 1 (SIGSEGV)");

  // A signal handler's way out: every child ends at once, and the next call says so.
  ::unsetenv("SPINDREL_TEST_FAULT");
  auto other = PluginProcess::start(kMisbehaving, o);
  ASSERT_TRUE(other) << other.error();
  endPluginHostsNow();
  EXPECT_EQ((*other)->runFrame(0).error(), "build/look/bin/m.so: the plugin crashed in onDraw at frame 0 (SIGKILL)");
}

// Processes of the group `group` still running; a zombie waiting for its reaper is not.
int runningInGroup(pid_t group) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto afterName = stat.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(stat.substr(afterName + 1));
    char state = 0;
    long parent = 0, processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z') ++n;
  }
  return n;
}

// The plugin's helpers hold copies of the child's socket (a fork) or would have (a shell's job): the
// child's own end still tells the crash, and ending the child ends them.
TEST_F(PluginProcessTest, ACrashAfterThePluginStartedHelpersIsACrashAndEndsThem) {
  fault("drawable@3:helpers");
  const std::string mark = ::testing::TempDir() + "spindrel-helpers-" + std::to_string(::getpid());
  ::setenv("SPINDREL_TEST_HANG_MARK", mark.c_str(), 1);
  auto process = PluginProcess::start(kMisbehaving, options(10s));  // a hang would be said after 10 s
  ASSERT_TRUE(process) << process.error();
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE((*process)->runFrame(frame));
  const auto began = std::chrono::steady_clock::now();
  const auto crashed = (*process)->runFrame(3);
  std::printf("[ MEASURED ] a crash after starting helpers: said %.1f ms after the frame was asked for\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error(), kMisbehaving + ": the plugin crashed in onDraw at frame 3 (SIGSEGV)");
  pid_t group = 0;
  std::ifstream(mark) >> group;
  ::unlink(mark.c_str());
  ASSERT_GT(group, 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // the helpers would sleep a minute
  while (runningInGroup(group) > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(runningInGroup(group), 0);
}

TEST_F(PluginProcessTest, ConsoleInputReachesTheChildInOrderHoweverLong) {
  auto process = PluginProcess::start(defaultModulePath(), options());
  ASSERT_TRUE(process) << process.error();
  PluginProcess& p = **process;
  // More values than wait at once, ending on a known one; a refused one in between changes nothing.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(p.setFromText("qdr_segmentnum", std::to_string(2 + i % 9)));
    if (i == 50) {
      EXPECT_EQ(p.runConsoleLine("qdr_segmentnum wide").error(), "'wide' is not a number for qdr_segmentnum");
    }
  }
  ASSERT_TRUE(p.runConsoleLine("qdr_ar2_l \"#00FF00\""));
  p.game() = someGame();
  ASSERT_TRUE(p.runFrame(0));
  // The table now is the child's own, sent with the frame's answer.
  EXPECT_EQ(p.cvars().find("qdr_segmentnum")->text, std::to_string(2 + 99 % 9));
  EXPECT_EQ(p.cvars().find("qdr_ar2_l")->text, "#00FF00");
  const auto reads = callsOf<GetIntValue>(p.recorder().calls(), 0);
  bool readNum = false;
  for (const GetIntValue& read : reads)
    if (read.name == "qdr_segmentnum") {
      readNum = true;
      EXPECT_EQ(read.result, 2 + 99 % 9);
    }
  EXPECT_TRUE(readNum);
}

// Every line reaches the sink as its frame's answer arrives; the process keeps only the last few.
TEST_F(PluginProcessTest, LoggedLinesGoToTheSinkAndOnlyATailIsKept) {
  ::setenv("SPINDREL_TEST_LOG_BYTES", "64", 1);
  std::vector<std::string> sunk;
  PluginProcessOptions o = options();
  o.logSink = [&](const std::string& line) { sunk.push_back(line); };
  auto process = PluginProcess::start(kMisbehaving, o);
  ASSERT_TRUE(process) << process.error();
  PluginProcess& p = **process;
  const int frames = 3 * static_cast<int>(PluginProcess::kLogTail) + 1;
  for (int frame = 0; frame < frames; ++frame) {
    ASSERT_TRUE(p.runFrame(frame));
    ASSERT_EQ(sunk.size(), static_cast<std::size_t>(frame) + 1);
    EXPECT_EQ(sunk.back().rfind("frame " + std::to_string(frame) + " x", 0), 0u) << sunk.back();
    EXPECT_EQ(sunk.back().size(), 64u);
  }
  ASSERT_EQ(p.consoleLog().size(), PluginProcess::kLogTail);
  EXPECT_TRUE(std::equal(p.consoleLog().begin(), p.consoleLog().end(), sunk.end() - PluginProcess::kLogTail));
}

// A child whose console refuses a value that this side's copy took has broken the exchange, whether
// the value went with a frame or alone when the queue filled.
TEST_F(PluginProcessTest, AValueTheChildRefusesAfterItsCopyTookItMakesThePluginDead) {
  const std::string why = "(a console value refused that its console took: the stand-in refuses every value)";
  struct Case {
    const char* label;
    int values;
    std::string line;
  };
  const Case cases[] = {
      {"with a frame", 1, "./m.so: the plugin sent a malformed message after onDraw at frame 0 " + why},
      {"as the queue fills", 32, "./m.so: the plugin sent a malformed message after the console " + why},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto process = PluginProcess::start("./m.so", standIn("refuse-values"));
    ASSERT_TRUE(process) << process.error();
    PluginProcess& p = **process;
    Result<void> done;
    for (int i = 0; i < c.values && done; ++i) done = p.setFromText("qdr_segmentnum", "7");
    if (done) done = p.runFrame(0);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.line);
    EXPECT_TRUE(p.dead());
    EXPECT_EQ(p.runFrame(1).error(), c.line);
  }
}

// The hang rule counts from the last byte that arrived, not from the request.
TEST_F(PluginProcessTest, AnAnswerThatKeepsComingIsWaitedForAndOneThatStallsIsAHang) {
  {
    SCOPED_TRACE("a byte every 50 ms, longer in all than the 250 ms timeout");
    auto process = PluginProcess::start("./m.so", standIn("trickle", 50));
    ASSERT_TRUE(process) << process.error();
    (*process)->setHookTimeout(250ms);
    const auto began = std::chrono::steady_clock::now();
    const auto done = (*process)->runFrame(0);
    EXPECT_TRUE(done) << done.error();
    EXPECT_GT(std::chrono::steady_clock::now() - began, 250ms);
  }
  {
    SCOPED_TRACE("a stall after the first bytes");
    auto process = PluginProcess::start("./m.so", standIn("stall"));
    ASSERT_TRUE(process) << process.error();
    (*process)->setHookTimeout(50ms);
    const auto done = (*process)->runFrame(0);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "./m.so: the plugin hung in onDraw at frame 0 (no answer after 0.05 s)");
  }
}

TEST_F(PluginProcessTest, BytesThatDoNotDecodeEndTheChild) {
  // A stand-in child that answers hello with a message of an unknown kind, then waits.
  const std::string program = ::testing::TempDir() + "spindrel-bad-host-" + std::to_string(::getpid());
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '\\005\\000\\000\\000\\231abcd' >&3\nexec sleep 30\n";
  }
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  PluginProcessOptions o = options();
  o.hostProgram = program;
  const auto process = PluginProcess::start("./m.so", o);
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error(), "./m.so: the plugin sent a malformed message after starting (unknown answer kind 153)");
  ::unlink(program.c_str());
}

TEST_F(PluginProcessTest, AMissingHostProgramOrModuleIsOneLine) {
  PluginProcessOptions o = options();
  o.hostProgram = "/nonexistent/spindrel-plugin-host";
  auto process = PluginProcess::start(kMisbehaving, o);
  ASSERT_FALSE(process);
  EXPECT_EQ(process.failure().kind, Failure::Kind::Environment);
  EXPECT_EQ(process.error(),
            "cannot start the plugin host process '/nonexistent/spindrel-plugin-host': No such file or directory");

  process = PluginProcess::start("/nonexistent/m.so", options());
  ASSERT_FALSE(process);
  EXPECT_EQ(process.failure().kind, Failure::Kind::BadInput);
  EXPECT_EQ(process.error().rfind("/nonexistent/m.so: ", 0), 0u) << process.error();
}

}  // namespace
