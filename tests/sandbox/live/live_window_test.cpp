// The live window in a real window on a virtual X server: what the plugin draws, how scripted input
// reaches it, its settings page, the console line, saved settings, screenshots and the command.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/host/module_loader.h"
#include "sandbox/host/recorder.h"
#include "sandbox/host/sandbox_host.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/live/live_session.h"
#include "sandbox/live/module_watch.h"
#include "sandbox/render/preview_render.h"
#include "sandbox/render/render_scenario.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/scenario/trace_json.h"

namespace {

namespace fs = std::filesystem;

class LiveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("live_window_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A session of `frames` frames at 960 x 540 with the given input script.
  std::unique_ptr<sandbox::LiveSession> start(sandbox::LiveOptions options, const std::string& script = "") {
    options.size = Vector2{960, 540};
    if (options.frames == 0) options.frames = 1000;
    if (!script.empty()) options.inputPath = write("input.jsonl", script);
    auto session = sandbox::LiveSession::start(options);
    EXPECT_TRUE(session) << session.error();
    return session ? std::move(*session) : nullptr;
  }
  // Runs frames until `frame` (counted from 0) is the last one shown.
  static void runThrough(sandbox::LiveSession& session, int frame) {
    while (session.frames() <= frame) ASSERT_TRUE(session.runFrame()) << "the run ended at frame " << session.frames();
  }
  // The calls of the frame shown last (the session keeps only those).
  static const std::vector<sandbox::CallRecord>& lastCalls(sandbox::LiveSession& session) {
    return session.host().recorder().calls();
  }
  // The colour of the first line drawn in the frame shown last.
  static LinearColor firstLineColour(sandbox::LiveSession& session) {
    const auto lines = sandbox::canvasLines(lastCalls(session), session.frames() - 1);
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? LinearColor{} : lines.front().color;
  }
  static LinearColor colourOf(sandbox::LiveSession& session, const char* name) {
    return session.host().cvars().find(name)->color;
  }

  // The real module, copied where the test may rewrite it while a window runs it.
  std::string moduleToRewrite() const {
    const fs::path module = dir_ / "spindrel.so";
    fs::copy_file(sandbox::defaultModulePath(), module, fs::copy_options::overwrite_existing);
    return module.string();
  }
  // A session of the module at `module`, running until the test ends it.
  std::unique_ptr<sandbox::LiveSession> startWithModule(const std::string& module, const std::string& script = "") {
    sandbox::LiveOptions options;
    options.modulePath = module;
    options.frames = sandbox::kMaxLiveFrames;
    return start(options, script);
  }
  // Runs frames until `done()` holds, for at most 30 s of real time (the file watch runs on real time).
  template <typename Done>
  static bool runUntil(sandbox::LiveSession& session, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
      if (std::chrono::steady_clock::now() > end || !session.runFrame()) return false;
    return true;
  }
  // Runs frames for `period` of real time.
  static void runFor(sandbox::LiveSession& session, std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(session.runFrame());
  }
  static std::string text(sandbox::LiveSession& session, const char* name) {
    const auto* var = session.host().cvars().find(name);
    return var != nullptr ? var->text : "(none)";
  }

  fs::path dir_;
};

// The files this process maps that are one of `files` or lie in `folder`, each once.
std::set<std::string> mappedModules(const std::vector<std::string>& files, const std::string& folder) {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> out;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash);
    if (file.rfind(folder + "/", 0) == 0 || std::find(files.begin(), files.end(), file) != files.end())
      out.insert(file);
  }
  return out;
}

// The lines the reload test plugin draws: the first ends at x = qdr_segmentnum.
void expectTestPluginLines(const std::vector<sandbox::CanvasLine>& lines, float firstEndX) {
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].from.X, 1.0f);
  EXPECT_EQ(lines[0].from.Y, 2.0f);
  EXPECT_EQ(lines[0].to.X, firstEndX);
  EXPECT_EQ(lines[0].to.Y, 4.0f);
  EXPECT_FALSE(lines[0].width);
  EXPECT_EQ(lines[1].from.X, 5.0f);
  EXPECT_EQ(lines[1].to.Y, 8.0f);
  EXPECT_EQ(lines[1].width, 3.0f);
  EXPECT_EQ(lines[0].color.R, 10);
  EXPECT_EQ(lines[0].color.G, 11);
  EXPECT_EQ(lines[0].color.B, 12);
}

// The records of frame `frame` as the trace writes them.
std::vector<std::string> traceLines(const std::vector<sandbox::CallRecord>& calls, int frame) {
  std::vector<std::string> out;
  for (const auto& call : calls)
    if (call.frame == frame) out.push_back(sandbox::traceLine(call));
  return out;
}

bool sameColour(LinearColor a, LinearColor b) { return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A; }

// The host calls the render command makes at `frame` of a scenario, as trace lines: every guide on,
// the scenario's values, the frames at 60 per second on a canvas of `size`.
std::vector<std::string> renderCalls(const std::string& path, Vector2 size, int frame) {
  sandbox::SandboxHost host;
  auto plugin = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host);
  EXPECT_TRUE(plugin) << plugin.error();
  for (const char* line : sandbox::kPreviewGuideLines) EXPECT_TRUE(host.cvars().runConsoleLine(line));
  auto loaded = sandbox::loadRenderScenario(path, 60);
  EXPECT_TRUE(loaded) << loaded.error();
  loaded->scenario.canvas = size;
  for (auto& f : loaded->scenario.frames) f.state.canvasSize = size;
  loaded->scenario.frames.resize(std::size_t(frame) + 1);
  host.recorder().clear();
  EXPECT_TRUE(sandbox::runScenario(host, loaded->scenario, path));
  return traceLines(host.recorder().calls(), frame);
}

// Played back, the live window's frame makes exactly the host calls the render command makes at
// that frame: the same look-ups, reads, projections, colours and lines, in the same order.
TEST_F(LiveWindowTest, PlaybackFrameMakesTheRenderCommandsCallsCallForCall) {
  const std::string scenario = SPINDREL_SCENARIOS_DIR "/mixed_flight.json";
  // The module holds one plugin object, so the render's host goes first and the window's second.
  const std::vector<int> frames = {0, 50, 100};
  std::vector<std::vector<std::string>> rendered;
  for (const int frame : frames) rendered.push_back(renderCalls(scenario, Vector2{960, 540}, frame));
  sandbox::LiveOptions options;
  options.scenarioPath = scenario;
  auto session = start(options);
  ASSERT_TRUE(session);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const int frame = frames[k];
    SCOPED_TRACE(frame);
    runThrough(*session, frame);
    const auto& expected = rendered[k];
    const auto actual = traceLines(lastCalls(*session), frame);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "call " << i;
    EXPECT_GT(sandbox::canvasLines(lastCalls(*session), frame).size(), 20u);
  }
}

// A scripted gamepad, plugged in by the script, turns the car; the plugin sees the stick through
// ControllerInput, so the highlighter's colour swap (lateral input exactly zero) stops.
TEST_F(LiveWindowTest, ScriptedStickTurnsTheCarAndFlipsTheHighlighter) {
  auto session = start({}, R"({"frame": 10, "axis": "leftx", "value": 0.56}
{"frame": 40, "axis": "leftx", "value": 0.0}
{"frame": 50, "key": "Left", "down": true}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 9);
  const Rotator atRest = session->host().game().car->rotation;
  EXPECT_EQ(session->host().game().car->input.Steer, 0.0f);
  // Swapped: the rotation arrow's line in the airroll arrow's colour.
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));

  runThrough(*session, 30);
  EXPECT_NEAR(session->host().game().car->input.Steer, 0.5f, 1e-4f);         // after the dead zone
  EXPECT_GT(session->host().game().car->rotation.Roll, atRest.Roll + 1000);  // rolled to the right
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar2_l")));

  runThrough(*session, 45);
  EXPECT_EQ(session->host().game().car->input.Steer, 0.0f);
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));
  // Keys ramp: one frame of Left is a fifteenth of full deflection.
  runThrough(*session, 50);
  EXPECT_NEAR(session->host().game().car->input.Steer, -1.0f / 15.0f, 1e-6f);
}

// F2 opens the settings window; scripted clicks on the page's "Highlighter" check box untick it,
// and the very next frame's lines are drawn without the swap.
TEST_F(LiveWindowTest, SettingsPageClicksChangeTheNextFrame) {
  // The 720-pixel settings window opens 10 pixels from the top right corner, at (230, 10) in a
  // 960-pixel window; the 19-pixel check box sits at (0, 230) inside it.
  auto session = start({}, R"({"frame": 1, "key": "F2", "down": true}
{"frame": 2, "key": "F2", "down": false}
{"frame": 5, "mouse": [240, 249]}
{"frame": 6, "mouse": [240, 249], "down": true}
{"frame": 7, "mouse": [240, 249], "down": false}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 6);
  EXPECT_EQ(session->host().cvars().find("qdr_highlighter")->text, "1");
  runThrough(*session, 7);  // a check box answers the release, in the page's pass after the plugin drew
  EXPECT_EQ(session->host().cvars().find("qdr_highlighter")->text, "0");
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));  // still swapped
  runThrough(*session, 8);
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar2_l")));
  EXPECT_GT(session->times().back().settings, 0.0);
}

TEST_F(LiveWindowTest, ConsoleLineSetsAValueAndRefusesABadOne) {
  auto session = start({}, R"({"frame": 3, "console": "qdr_segmentnum 6"}
{"frame": 3, "console": "qdr_segmentsize 12"}
{"frame": 5, "console": "qdr_segmentnum wide"}
{"frame": 7, "key": "Escape", "down": true}
{"frame": 8, "key": "Right", "down": true}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 2);
  EXPECT_EQ(session->host().cvars().find("qdr_segmentnum")->text, "4");
  runThrough(*session, 3);
  EXPECT_EQ(session->host().cvars().find("qdr_segmentnum")->text, "6");
  EXPECT_EQ(session->host().cvars().find("qdr_segmentsize")->text, "12");  // two lines in one frame
  runThrough(*session, 5);
  EXPECT_EQ(session->host().cvars().find("qdr_segmentnum")->text, "6");
  // Esc closes the console line rather than quitting; the keys fly the car again.
  runThrough(*session, 9);
  EXPECT_GT(session->host().game().car->input.Steer, 0.0f);
}

TEST_F(LiveWindowTest, SavedSettingsReadBackThroughConfig) {
  const std::string saved = (dir_ / "saved.cfg").string();
  sandbox::LiveOptions first;
  first.sets = {{"qdr_ar2_l", "#11223344"}, {"qdr_ar1_l_thickness", "7"}};
  first.savePath = saved;
  first.frames = 4;
  auto session = start(first, R"({"frame": 2, "console": "qdr_segmentsize 12"})");
  ASSERT_TRUE(session);
  while (session->runFrame()) {
  }
  ASSERT_TRUE(session->finish());
  const std::string text = readFile(saved);
  EXPECT_NE(text.find("qdr_ar2_l \"#11223344\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("qdr_segmentsize \"12\"\n"), std::string::npos) << text;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto* var : session->host().cvars().all()) values.emplace_back(var->registration.name, var->text);
  session.reset();

  sandbox::LiveOptions second;
  second.configPath = saved;
  second.sets = {};
  second.frames = 1;
  auto reread = start(second);
  ASSERT_TRUE(reread);
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reread->host().cvars().find(name)->text, value);
  }
  reread.reset();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"input.jsonl", "saved.cfg"}));  // no temporary file left
}

// The screenshot shows each thick guide line in its own colour where the plugin drew it.
TEST_F(LiveWindowTest, ScreenshotHasTheGuideColoursWhereTheLinesAre) {
  const std::string png = (dir_ / "shot.png").string();
  sandbox::LiveOptions options;
  options.frames = 3;
  options.screenshotPath = png;
  options.sets = {{"qdr_highlighter", "0"},     {"qdr_ar2_l", "#00FF00"},     {"qdr_ar1_l", "#FF00FF"},
                  {"qdr_ar2_l_thickness", "6"}, {"qdr_ar1_l_thickness", "6"}, {"qdr_arr2_extendL", "0"}};
  auto session = start(options, R"({"frame": 0, "axis": "leftx", "value": 0.9})");
  ASSERT_TRUE(session);
  while (session->runFrame()) {
  }
  const auto lines = sandbox::canvasLines(lastCalls(*session), 2);
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(image), 960);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Each thick line shows its colour somewhere along it (other lines may cross parts of it).
  int checked = 0;
  for (const auto& line : lines) {
    if (line.width.value_or(1.0f) < 6.0f) continue;
    SCOPED_TRACE(testing::Message() << "line from " << line.from.X << ", " << line.from.Y);
    bool shown = false;
    for (int step = 1; step < 10 && !shown; ++step) {
      const float t = step / 10.0f;
      const int x = int(std::lround(line.from.X + t * (line.to.X - line.from.X) + 0.5f));
      const int y = int(std::lround(line.from.Y + t * (line.to.Y - line.from.Y) + 0.5f));
      if (x < 0 || y < 0 || x >= 960 || y >= 540) continue;
      const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      shown = std::abs(int((pixel >> 16) & 0xFF) - line.color.R) <= 8 &&
              std::abs(int((pixel >> 8) & 0xFF) - line.color.G) <= 8 && std::abs(int(pixel & 0xFF) - line.color.B) <= 8;
    }
    EXPECT_TRUE(shown);
    ++checked;
  }
  cairo_surface_destroy(image);
  EXPECT_GE(checked, 2);
}

// The command: its one-line errors and exit codes, and the stats' last line.
TEST_F(LiveWindowTest, CommandReportsAndExits) {
  const std::string out = (dir_ / "stdout").string();
  const std::string err = (dir_ / "stderr").string();
  auto run = [&](const std::string& prefix, const std::string& args) {
    const int status =
        std::system((prefix + SPINDREL_SANDBOX_COMMAND + " live " + args + " >" + out + " 2>" + err).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("", "--size 10x10"), 2);
  EXPECT_EQ(readFile(err), "spindrel-sandbox live: --size needs WxH with each side from 64 to 8192, got '10x10'\n");
  const std::string input = write("bad.jsonl", "{\"frame\": 1, \"key\": \"F2\", \"down\": true}\n{\"frame\": 2}\n");
  EXPECT_EQ(run("", "--input " + input), 2);
  EXPECT_EQ(readFile(err), input + ":2: an event needs exactly one of \"key\", \"axis\", \"console\" or \"mouse\"\n");
  EXPECT_EQ(run("", "--save " + dir_.string()), 2);
  EXPECT_EQ(readFile(err), "spindrel-sandbox live: --save '" + dir_.string() + "': is a folder\n");
  EXPECT_EQ(run("", "--set qdr_segmentnum=wide"), 2);
  EXPECT_EQ(readFile(err).rfind("spindrel-sandbox live: --set qdr_segmentnum=wide: ", 0), 0u) << readFile(err);
  EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ", "--frames 2"), 1);
  EXPECT_EQ(readFile(err).rfind("spindrel-sandbox live: no display", 0), 0u) << readFile(err);
  const std::string noDisplay = readFile(err);
  EXPECT_EQ(std::count(noDisplay.begin(), noDisplay.end(), '\n'), 1) << noDisplay;

  EXPECT_EQ(run("", "--frames 5 --stats --size 320x200"), 0) << readFile(err);
  const std::string stats = readFile(out);
  const std::string last = stats.substr(stats.rfind('\n', stats.size() - 2) + 1);
  EXPECT_TRUE(
      std::regex_match(last, std::regex("live: 5 frames, median [0-9]+\\.[0-9]{2} ms, p99 [0-9]+\\.[0-9]{2} ms\n")))
      << stats;
}

// A rebuilt module file is swapped in once it has settled: the new plugin draws from the next frame,
// a value set before the swap is kept, one nobody set takes the new default, the old plugin's other
// variables are gone, and only the running copy of a module stays mapped.
TEST_F(LiveWindowTest, RewrittenModuleIsSwappedInKeepingTheValuesSomeoneSet) {
  const std::string module = moduleToRewrite();
  auto session = startWithModule(module, R"({"frame": 1, "console": "qdr_segmentnum 6"})");
  ASSERT_TRUE(session);
  runThrough(*session, 3);
  ASSERT_EQ(text(*session, "qdr_segmentnum"), "6");
  ASSERT_EQ(text(*session, "qdr_segmentsize"), "25");  // the real plugin's default
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);
  const std::string firstCopy = session->module().copyPath();
  EXPECT_TRUE(fs::exists(firstCopy));
  EXPECT_TRUE(session->module().lines().empty());

  fs::copy_file(RELOAD_TEST_PLUGIN, module, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(runUntil(*session, [&] { return !session->module().lines().empty(); }));
  ASSERT_EQ(session->module().lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(session->module().lines()[0],
                               std::regex("reloaded " + module + " \\(written [0-9]{2}:[0-9]{2}:[0-9]{2}\\)")))
      << session->module().lines()[0];
  // The frame that reloaded is drawn by the new plugin, with the kept value.
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), session->frames() - 1), 6.0f);
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "6");               // set on the console: kept
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "33");             // nobody set it: the new default
  EXPECT_EQ(text(*session, "qdr_ar2_l"), "#0A0B0C");              // likewise, a colour
  EXPECT_EQ(session->host().cvars().find("qdr_ar1_l"), nullptr);  // the old plugin's own: gone
  EXPECT_EQ(session->host().drawableCount(), 1u);
  EXPECT_TRUE(session->module().recentlyReloaded(std::chrono::steady_clock::now()));

  const std::string copy = session->module().copyPath();
  const std::string copies = fs::path(copy).parent_path().string();
  EXPECT_NE(copy, firstCopy);
  EXPECT_FALSE(fs::exists(firstCopy));
  EXPECT_EQ(mappedModules({module, sandbox::defaultModulePath(), RELOAD_TEST_PLUGIN}, copies),
            std::set<std::string>{copy});
  // The module file can be rewritten again at once: nothing holds it.
  runThrough(*session, session->frames() + 2);
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), session->frames() - 1), 6.0f);
  session.reset();
  EXPECT_FALSE(fs::exists(copies));
}

// A module file written in two halves, with a pause longer than the quiet period between them: the
// first half gets one line and the old plugin keeps drawing; the whole file is then swapped in.
TEST_F(LiveWindowTest, HalfWrittenModuleGetsOneLineWhileTheOldPluginDraws) {
  const std::string module = moduleToRewrite();
  auto session = startWithModule(module);
  ASSERT_TRUE(session);
  runThrough(*session, 2);
  const std::string plugin = readFile(RELOAD_TEST_PLUGIN);
  const std::size_t half = plugin.size() / 2;
  std::ofstream(module, std::ios::binary | std::ios::trunc).write(plugin.data(), std::streamsize(half));

  runFor(*session, 5 * sandbox::FileWatch::kQuietPeriod);
  ASSERT_EQ(session->module().lines().size(), 1u);
  EXPECT_EQ(session->module().lines()[0].rfind(module + ": not a module this host can load: truncated: ", 0), 0u)
      << session->module().lines()[0];
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);  // the old plugin
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "25");

  std::ofstream(module, std::ios::binary | std::ios::app)
      .write(plugin.data() + half, std::streamsize(plugin.size() - half));
  ASSERT_TRUE(runUntil(*session, [&] { return session->module().lines().size() > 1; }));
  ASSERT_EQ(session->module().lines().size(), 2u);
  EXPECT_EQ(session->module().lines()[1].rfind("reloaded ", 0), 0u) << session->module().lines()[1];
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), session->frames() - 1), 9.0f);
}

// The console's plugin commands and F5; hooks that throw during a reload get one line each, and the
// window goes on with whatever is still loaded. Each F5 comes in the frame right after the file
// changed, before the file could settle: the reload on demand takes the file as it is.
TEST_F(LiveWindowTest, PluginCommandsReloadOnDemandAndReportFailingHooks) {
  const std::string module = moduleToRewrite();
  auto session = startWithModule(module, R"({"frame": 1, "console": "qdr_segmentnum 7"}
{"frame": 2, "console": "plugin unload spindrel"}
{"frame": 4, "console": "plugin unload spindrel"}
{"frame": 5, "console": "plugin load spindrel"}
{"frame": 6, "console": "plugin load spindrel"}
{"frame": 7, "console": "plugin reload other"}
{"frame": 7, "console": "plugin fetch spindrel"}
{"frame": 10, "key": "F5", "down": true}
{"frame": 12, "key": "F5", "down": true}
{"frame": 14, "key": "F5", "down": true}
{"frame": 16, "key": "F5", "down": true}
{"frame": 18, "key": "F5", "down": true}
)");
  ASSERT_TRUE(session);
  const auto& lines = session->module().lines();
  runThrough(*session, 3);
  ASSERT_EQ(lines, std::vector<std::string>{"unloaded spindrel"});
  EXPECT_EQ(session->module().plugin(), nullptr);
  EXPECT_EQ(session->host().cvars().find("qdr_segmentnum"), nullptr);
  EXPECT_EQ(session->host().drawableCount(), 0u);
  EXPECT_TRUE(sandbox::canvasLines(lastCalls(*session), 3).empty());
  EXPECT_EQ(session->module().status(), "module spindrel.so: not loaded (F5 loads it)");
  runThrough(*session, 5);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "plugin: spindrel is not loaded");
  EXPECT_EQ(lines[2].rfind("loaded " + module + " (written ", 0), 0u) << lines[2];
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "7");  // kept while no plugin ran
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), 5).size(), 20u);
  runThrough(*session, 9);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"plugin: spindrel is already loaded (plugin reload spindrel swaps it)",
                                      "plugin: no plugin 'other' here (this window has 'spindrel')",
                                      "plugin: use plugin load NAME, plugin unload NAME or plugin reload NAME"}));

  // F5 swaps in the test plugin.
  ASSERT_TRUE(session->host().cvars().runConsoleLine("qdr_segmentsize 30"));
  fs::copy_file(RELOAD_TEST_PLUGIN, module, fs::copy_options::overwrite_existing);
  runThrough(*session, 10);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6].rfind("reloaded " + module, 0), 0u) << lines[6];
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), 10), 7.0f);
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "30");

  // An onUnload that throws: one line, and the new copy runs all the same.
  ASSERT_TRUE(session->host().cvars().runConsoleLine("qdr_test_throw 1"));
  runThrough(*session, 12);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], module + ": onUnload failed: asked to throw; unloaded all the same");
  EXPECT_NE(session->module().plugin(), nullptr);
  EXPECT_TRUE(session->module().recentlyReloaded(std::chrono::steady_clock::now()));
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), 12), 7.0f);
  ASSERT_TRUE(session->host().cvars().runConsoleLine("qdr_test_throw 0"));

  // An onLoad that throws: one line, no plugin, the window goes on; the kept values wait.
  setenv("RELOAD_TEST_PLUGIN_FAIL_LOAD", "1", 1);
  runThrough(*session, 14);
  unsetenv("RELOAD_TEST_PLUGIN_FAIL_LOAD");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8], module + ": onLoad failed: asked to fail");
  EXPECT_EQ(session->module().plugin(), nullptr);
  EXPECT_EQ(session->host().cvars().find("qdr_segmentnum"), nullptr);
  EXPECT_EQ(session->host().drawableCount(), 0u);
  runThrough(*session, 16);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[9].rfind("reloaded " + module, 0), 0u) << lines[9];
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "7");
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "30");
  EXPECT_EQ(text(*session, "qdr_test_throw"), "0");

  // A file that fails its checks: one line; the running plugin stays, and the watch, finding the
  // same file settled later, says nothing more.
  std::ofstream(module, std::ios::binary | std::ios::trunc) << "not a module";
  runThrough(*session, 18);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[10], module + ": not a module this host can load: not an ELF file (no ELF header)");
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), 18), 7.0f);
  runFor(*session, 3 * sandbox::FileWatch::kQuietPeriod);
  EXPECT_EQ(lines.size(), 11u);
}

// With a build loop's status file, a module file written while the loop says "building" waits, however
// long the linker pauses; "built" has it swapped in at the next frame; "failed: ..." shows the error.
TEST_F(LiveWindowTest, BuildStatusHoldsTheReloadWhileBuildingAndShowsAFailedBuild) {
  const std::string module = moduleToRewrite();
  const std::string status = (dir_ / "status").string();
  auto say = [&](const std::string& line) {
    write("status.new", line + "\n");
    fs::rename(dir_ / "status.new", status);
  };
  say("built");
  sandbox::LiveOptions options;
  options.modulePath = module;
  options.frames = sandbox::kMaxLiveFrames;
  options.buildStatus = status;
  auto session = start(options);
  ASSERT_TRUE(session);
  const auto& lines = session->module().lines();
  runThrough(*session, 1);

  say("building");
  ASSERT_TRUE(session->runFrame());
  EXPECT_EQ(session->module().status(), "module spindrel.so: building");
  say("failed: spindrel/segment_line.cpp:9:1: error: expected ';' before 'constexpr'");
  ASSERT_TRUE(session->runFrame());
  ASSERT_EQ(lines, std::vector<std::string>{"build failed, the running plugin stays: spindrel/segment_line.cpp:9:1: "
                                            "error: expected ';' before 'constexpr'"});
  EXPECT_EQ(session->module().status().rfind("module spindrel.so, written ", 0), 0u) << session->module().status();

  say("building");
  const std::string plugin = readFile(RELOAD_TEST_PLUGIN);
  std::ofstream(module, std::ios::binary | std::ios::trunc).write(plugin.data(), std::streamsize(plugin.size() / 2));
  runFor(*session, 5 * sandbox::FileWatch::kQuietPeriod);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);  // the old plugin
  std::ofstream(module, std::ios::binary | std::ios::app)
      .write(plugin.data() + plugin.size() / 2, std::streamsize(plugin.size() - plugin.size() / 2));
  say("built");
  ASSERT_TRUE(session->runFrame());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("reloaded " + module, 0), 0u) << lines[1];
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), session->frames() - 1), 9.0f);
}

}  // namespace
