// The live window in a real window on a virtual X server: what the plugin draws, how scripted input
// reaches it, its settings page, the console line, saved settings, screenshots and the command.
#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/recorder.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/live/input_script.h"
#include "sandbox/live/live_console.h"
#include "sandbox/live/live_plugin.h"
#include "sandbox/live/live_session.h"
#include "sandbox/render/plugin_variables.h"
#include "sandbox/render/preview_render.h"
#include "sandbox/render/scene.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/scenario/trace_json.h"
#include "sandbox/world/flown_scenario.h"

namespace {

namespace fs = std::filesystem;

class LiveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of other build folders sharing the temporary folder apart.
    dir_ = fs::path(testing::TempDir()) / ("live_window_test_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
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
    auto session = sandbox::LiveSession::start(options, hooks());
    EXPECT_TRUE(session) << session.error();
    return session ? std::move(*session) : nullptr;
  }
  // The session's clock is the test's: each frame below moves it on by kFrame.
  sandbox::LiveHooks hooks() {
    sandbox::LiveHooks hooks;
    hooks.now = [this] { return now_; };
    hooks.quietPeriod = kQuietPeriod;
    hooks.hookTimeout = hookTimeout_;
    return hooks;
  }
  bool frame(sandbox::LiveSession& session) {
    now_ += kFrame;
    return session.runFrame();
  }
  // Runs frames until `frame` (counted from 0) is the last one shown.
  void runThrough(sandbox::LiveSession& session, int last) {
    while (session.frames() <= last) ASSERT_TRUE(frame(session)) << "the run ended at frame " << session.frames();
  }
  // The calls of the frame shown last (the session keeps only those).
  static const std::vector<sandbox::CallRecord>& lastCalls(sandbox::LiveSession& session) { return session.calls(); }
  // The colour of the first line drawn in the frame shown last.
  static LinearColor firstLineColour(sandbox::LiveSession& session) {
    const auto lines = sandbox::canvasLines(lastCalls(session), session.frames() - 1);
    EXPECT_FALSE(lines.empty());
    return lines.empty() ? LinearColor{} : lines.front().color;
  }
  static LinearColor colourOf(const sandbox::LiveSession& session, const char* name) {
    return session.plugin().cvars().find(name)->color;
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
  // Runs frames until `done()` holds, for at most 30 s of real time (a hang is waited for in real time).
  template <typename Done>
  bool runUntil(sandbox::LiveSession& session, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
      if (std::chrono::steady_clock::now() > end || !frame(session)) return false;
    return true;
  }
  // Runs frames for `period` of the session's clock.
  void runFor(sandbox::LiveSession& session, std::chrono::milliseconds period) {
    const auto end = now_ + period;
    while (now_ < end) ASSERT_TRUE(frame(session));
  }
  static std::string text(sandbox::LiveSession& session, const char* name) {
    const auto* var = session.plugin().cvars().find(name);
    return var != nullptr ? var->text : "(none)";
  }

  static constexpr std::chrono::milliseconds kQuietPeriod{300};
  static constexpr std::chrono::milliseconds kFrame{16};
  fs::path dir_;
  sandbox::LiveClock::time_point now_ = sandbox::LiveClock::time_point{} + std::chrono::hours(1);
  std::optional<std::chrono::milliseconds> hookTimeout_;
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
  for (const char* name : sandbox::kPreviewGuides)
    EXPECT_TRUE(host.cvars().runConsoleLine(sandbox::previewGuideLine(name)));
  auto loaded = sandbox::loadFlownScenario(path, 60);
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
  const Rotator atRest = session->shown().car->rotation;
  EXPECT_EQ(session->shown().car->input.Steer, 0.0f);
  // Swapped: the rotation arrow's line in the airroll arrow's colour.
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));

  runThrough(*session, 30);
  EXPECT_NEAR(session->shown().car->input.Steer, 0.5f, 1e-4f);       // after the dead zone
  EXPECT_GT(session->shown().car->rotation.Yaw, atRest.Yaw + 1000);  // yawed to the right
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar2_l")));

  runThrough(*session, 45);
  EXPECT_EQ(session->shown().car->input.Steer, 0.0f);
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));
  // Keys ramp: one frame of Left is a fifteenth of full deflection.
  runThrough(*session, 50);
  EXPECT_NEAR(session->shown().car->input.Steer, -1.0f / 15.0f, 1e-6f);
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
  EXPECT_EQ(session->plugin().cvars().find("qdr_highlighter")->text, "1");
  runThrough(*session, 7);  // a check box answers the release, in the page's pass after the plugin drew
  EXPECT_EQ(session->plugin().cvars().find("qdr_highlighter")->text, "0");
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar1_l")));  // still swapped
  runThrough(*session, 8);
  EXPECT_TRUE(sameColour(firstLineColour(*session), colourOf(*session, "qdr_ar2_l")));
  EXPECT_GT(session->times().back().settings, 0.0);
}

TEST_F(LiveWindowTest, ConsoleLineSetsAValueAndRefusesABadOne) {
  auto session = start({}, R"({"frame": 3, "console": "qdr_segmentnum 6"}
{"frame": 3, "console": "qdr_segmentsize 12"}
{"frame": 5, "console": "qdr_segmentnum wide"}
{"frame": 7, "key": "F6", "down": true}
{"frame": 7, "key": "Escape", "down": true}
{"frame": 8, "key": "Right", "down": true}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 2);
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "4");
  runThrough(*session, 3);
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "6");
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentsize")->text, "12");  // two lines in one frame
  runThrough(*session, 5);
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "6");
  // Esc closes the console line rather than quitting; the keys fly the car again.
  runThrough(*session, 9);
  EXPECT_GT(session->shown().car->input.Steer, 0.0f);
}

// A frame holding more events than SDL's queue (65,535) gets every one of them, in order: an odd
// number of F2 presses leaves the settings window open, and the console line after them is run.
TEST_F(LiveWindowTest, AFrameLargerThanSdlsQueueArrivesWhole) {
  std::string script;
  for (int i = 0; i < 35001; ++i)
    script += "{\"frame\": 3, \"key\": \"F2\", \"down\": true}\n{\"frame\": 3, \"key\": \"F2\", \"down\": false}\n";
  script += "{\"frame\": 3, \"console\": \"qdr_segmentnum 6\"}\n{\"frame\": 4, \"key\": \"Right\", \"down\": true}\n";
  auto session = start({}, script);
  ASSERT_TRUE(session);
  runThrough(*session, 3);
  EXPECT_TRUE(session->settingsOpen());
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "6");
  EXPECT_FALSE(session->consoleOpen());
  runThrough(*session, 5);
  EXPECT_GT(session->shown().car->input.Steer, 0.0f);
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
  for (const auto* var : session->plugin().cvars().all()) values.emplace_back(var->registration.name, var->text);
  session.reset();

  sandbox::LiveOptions second;
  second.configPath = saved;
  second.sets = {};
  second.frames = 1;
  auto reread = start(second);
  ASSERT_TRUE(reread);
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reread->plugin().cvars().find(name)->text, value);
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

// The JSON Lines block of the README's live section, as written there.
std::string readmeScript() {
  std::ifstream in(SPINDREL_README);
  std::string line, block;
  bool inSection = false, inBlock = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Try it live";
    if (!inSection) continue;
    if (inBlock && line == "```") break;
    if (inBlock) block += line + "\n";
    if (line == "```json") inBlock = true;
  }
  return block;
}

// Every event of the README's example does what the README says, at the size it says, and the
// command takes the file as it is.
TEST_F(LiveWindowTest, TheReadmesScriptDoesWhatItSays) {
  const std::string script = readmeScript();
  ASSERT_EQ(std::count(script.begin(), script.end(), '\n'), 5) << script;
  sandbox::LiveOptions options;
  options.inputPath = write("readme.jsonl", script);
  options.frames = 60;
  auto started = sandbox::LiveSession::start(options);
  ASSERT_TRUE(started) << started.error();
  sandbox::LiveSession& session = **started;
  runThrough(session, 29);
  EXPECT_GT(session.shown().car->input.Steer, 0.9f);  // Right held since frame 10
  runThrough(session, 39);
  EXPECT_NEAR(session.shown().car->input.Steer, (0.7f - 0.12f) / 0.88f, 1e-3f);  // the pad's stick wins
  EXPECT_EQ(session.plugin().cvars().find("qdr_segmentnum")->text, "4");
  runThrough(session, 40);
  EXPECT_EQ(session.plugin().cvars().find("qdr_segmentnum")->text, "6");
  EXPECT_FALSE(session.consoleOpen());  // closed again, as the script found it
  runThrough(session, 49);
  EXPECT_FALSE(session.settingsOpen());
  runThrough(session, 50);
  EXPECT_TRUE(session.settingsOpen());
  runThrough(session, 58);
  EXPECT_TRUE(session.settingsOpen());
  EXPECT_GT(session.times().back().settings, 0.0);
  started->reset();

  const int status = std::system((std::string(SPINDREL_SANDBOX_COMMAND) + " live --frames 60 --input " +
                                  options.inputPath + " >" + (dir_ / "out").string() + " 2>&1")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir_ / "out");
}

// A console event leaves the console line as it found it: closed, later keys fly the car; opened
// by the script's own F6, it stays open and takes the keys until Esc.
TEST_F(LiveWindowTest, ConsoleEventsLeaveTheLineAsTheyFoundIt) {
  auto session = start({}, R"({"frame": 2, "console": "qdr_segmentnum 5"}
{"frame": 2, "key": "Right", "down": true}
{"frame": 6, "key": "Right", "down": false}
{"frame": 8, "key": "F6", "down": true}
{"frame": 9, "console": "qdr_segmentnum 7"}
{"frame": 10, "key": "Left", "down": true}
{"frame": 14, "key": "Escape", "down": true}
{"frame": 15, "key": "Left", "down": true}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 2);
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "5");
  EXPECT_FALSE(session->consoleOpen());
  runThrough(*session, 5);
  EXPECT_GT(session->shown().car->input.Steer, 0.0f);
  runThrough(*session, 9);
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum")->text, "7");
  EXPECT_TRUE(session->consoleOpen());
  runThrough(*session, 13);
  EXPECT_EQ(session->shown().car->input.Steer, 0.0f);  // Left went to the open console line
  runThrough(*session, 16);
  EXPECT_FALSE(session->consoleOpen());
  EXPECT_LT(session->shown().car->input.Steer, 0.0f);
}

// The PNG files in `folder` (none when it is not a folder), by name.
std::vector<std::string> pngsIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// F12 saves into --screenshots-dir, made at the first F12, with the console line closed and open
// alike, and never into the current folder. A folder that cannot be made is one line, and the run
// goes on.
TEST_F(LiveWindowTest, F12SavesIntoTheScreenshotsFolderWithTheConsoleLineOpenOrNot) {
  const auto inCurrentFolder = pngsIn(fs::current_path());
  const fs::path shots = dir_ / "shots" / "live";
  sandbox::LiveOptions options;
  options.screenshotsDir = shots.string();
  auto session = start(options, R"({"frame": 2, "key": "F12", "down": true}
{"frame": 3, "key": "F12", "down": false}
{"frame": 4, "key": "F6", "down": true}
{"frame": 6, "key": "F12", "down": true}
{"frame": 7, "key": "F12", "down": false}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 1);
  EXPECT_FALSE(fs::exists(shots));  // nothing made before a screenshot is asked for
  runThrough(*session, 2);
  auto taken = pngsIn(shots);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(std::regex_match(taken[0], std::regex(R"(spindrel-live-[0-9]{8}-[0-9]{6}\.png)"))) << taken[0];
  cairo_surface_t* image = cairo_image_surface_create_from_png((shots / taken[0]).c_str());
  EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 960);
  cairo_surface_destroy(image);

  runThrough(*session, 6);
  EXPECT_TRUE(session->consoleOpen());
  taken = pngsIn(shots);
  ASSERT_EQ(taken.size(), 2u) << "F12 with the console line open";
  for (const std::string& name : taken)
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(spindrel-live-[0-9]{8}-[0-9]{6}(-2)?\.png)"))) << name;
  EXPECT_EQ(pngsIn(fs::current_path()), inCurrentFolder);

  // A file where the folder should be: one line naming it, the file kept, the next frame drawn.
  const std::string blocked = write("blocked", "a file\n");
  std::FILE* messages = std::tmpfile();
  ASSERT_NE(messages, nullptr);
  options.screenshotsDir = blocked + "/shots";
  options.size = Vector2{320, 200};
  options.frames = 5;
  options.inputPath = write("input.jsonl", "{\"frame\": 1, \"key\": \"F12\", \"down\": true}\n");
  sandbox::LiveHooks hooks;
  hooks.messages = messages;
  auto failing = sandbox::LiveSession::start(options, hooks);
  ASSERT_TRUE(failing) << failing.error();
  runThrough(**failing, 3);
  std::rewind(messages);
  std::string told;
  for (int c; (c = std::fgetc(messages)) != EOF;) told += char(c);
  std::fclose(messages);
  EXPECT_EQ(told.rfind("spindrel-sandbox live: F12 screenshot: ", 0), 0u) << told;
  EXPECT_NE(told.find(blocked), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_EQ(readFile(blocked), "a file\n");
  EXPECT_TRUE((*failing)->failures().empty());
}

// With --fixed-clock the same scripted run draws the same picture, whatever the machine's frame
// rate and whenever the module file was written (scripts/rerecord commits such a picture).
TEST_F(LiveWindowTest, AFixedClockDrawsTheSamePictureOnEveryRun) {
  const std::string module = moduleToRewrite();
  fs::last_write_time(module, fs::last_write_time(module) - std::chrono::hours(5));
  const std::string input = write("f2.jsonl",
                                  "{\"frame\": 1, \"key\": \"F2\", \"down\": true}\n"
                                  "{\"frame\": 2, \"key\": \"F2\", \"down\": false}\n");
  auto shoot = [&](const std::string& name, const std::string& moduleArgument) {
    const std::string command = std::string(SPINDREL_SANDBOX_COMMAND) +
                                " live --fixed-clock --frames 12 --size 1280x720 --input " + input + moduleArgument +
                                " --screenshot " + (dir_ / name).string() + " >" + (dir_ / "out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir_ / "out");
    return readFile(dir_ / name);
  };
  const std::string first = shoot("first.png", "");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == shoot("second.png", "")) << "two runs of one module";
  EXPECT_TRUE(first == shoot("older.png", " --module " + module)) << "a module written five hours earlier";
}

// An output that fails at the end is told in one line and keeps no other from being written.
TEST_F(LiveWindowTest, OneFailedOutputLosesNoOther) {
  sandbox::LiveOptions options;
  options.frames = 3;
  options.savePath = (dir_ / "saved.cfg").string();
  options.screenshotPath = (dir_ / "shot.png").string();
  options.sets = {{"qdr_segmentnum", "7"}};
  auto session = start(options);
  ASSERT_TRUE(session);
  fs::create_directory(dir_ / "shot.png");  // taken by a folder after the start's checks
  while (session->runFrame()) {
  }
  const auto done = session->finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::Environment);
  EXPECT_NE(done.error().find("shot.png"), std::string::npos) << done.error();
  EXPECT_NE(readFile(dir_ / "saved.cfg").find("qdr_segmentnum \"7\"\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "shot.png"));
  session.reset();  // as the command ends
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".spindrel-"), std::string::npos) << entry.path();
}

// SIGINT and SIGTERM end the run as Esc does: --save and --screenshot written, no temporary file
// left, exit 130 or 143.
TEST_F(LiveWindowTest, SignalsEndTheRunAsEscDoes) {
  for (const auto& [signal, code] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
    SCOPED_TRACE(signal);
    const fs::path saved = dir_ / (std::string(signal) + ".cfg");
    const fs::path shot = dir_ / (std::string(signal) + ".png");
    const std::string command = std::string(SPINDREL_SANDBOX_COMMAND) +
                                " live --frames 10000000 --size 320x200 --set qdr_segmentnum=7 --save " +
                                saved.string() + " --screenshot " + shot.string();
    // The signal goes once the window is open: OpenGL's vendor library is loaded and standard error
    // is the test's file again (the window keeps the libraries' chatter off it while it opens). Up
    // to 60 s on a loaded machine, then a second for the first frames.
    const std::string err = (dir_ / "err").string();
    const std::string script = "(" + command + ") 2>" + err + " & pid=$!; i=0; until grep -q libGLX_ /proc/$pid/maps" +
                               " && [ \"$(readlink /proc/$pid/fd/2)\" = " + err + " ] || [ $i -ge 600 ];" +
                               " do i=$((i + 1)); sleep 0.1; done; sleep 1; kill -" + signal +
                               " $pid; wait $pid; exit $?";
    const int status = std::system(("sh -c '" + script + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), code) << readFile(dir_ / "err");
    // The stop line every command gives: the outputs were written before it.
    EXPECT_EQ(readFile(dir_ / "err"),
              std::string("spindrel-sandbox live: stopped by SIG") + signal + " after its outputs were written\n");
    EXPECT_NE(readFile(saved).find("qdr_segmentnum \"7\"\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(shot));
  }
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".spindrel-"), std::string::npos) << entry.path();
}

// The terminal closing (SIGHUP) ends the window as Esc does: --save and --record written, one line,
// exit 129. A window killed outright leaves --record's partial file beside it: whole lines, every
// frame from the first up to the one it died in.
TEST_F(LiveWindowTest, AHangUpWritesSaveAndRecordAndAKilledWindowLeavesItsPartialRecord) {
  // The pointer moves every frame, so that every frame the window ran has a line of the record (a
  // duration is written only when it changes).
  std::string moves;
  for (int frame = 0; frame < 3000; ++frame) moves += "{\"frame\": " + std::to_string(frame) + ", \"mouse\": [1, 1]}\n";
  const std::string pointer = write("pointer.jsonl", moves);
  const auto run = [&](const std::string& signal, const std::string& record) {
    const std::string command = std::string(SPINDREL_SANDBOX_COMMAND) +
                                " live --frames 10000000 --size 320x200 --set qdr_segmentnum=7 --save " +
                                (dir_ / "saved.cfg").string() + " --record " + (dir_ / record).string() + " --input " +
                                pointer;
    // Signalled once the streamed record holds a few frames, however long the window took to open.
    const std::string partial = (dir_ / ("." + record + ".spindrel-")).string() + "*.partial";
    const std::string script = command + " 2>" + (dir_ / "err").string() +
                               " & pid=$!; i=0; while [ $i -lt 600 ] && [ \"$(cat " + partial +
                               " 2>/dev/null | wc -l)\" -lt 4 ]; do sleep 0.1; i=$((i+1)); done; kill -" + signal +
                               " $pid; wait $pid; exit $?";
    const int status = std::system(("sh -c '" + script + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The frames of a record, in order: each has its pointer move. `end`: the frame of its end mark.
  const auto recordedFrames = [](const fs::path& path, std::optional<int>* end = nullptr) {
    auto events = sandbox::loadInputScript(path.string());
    EXPECT_TRUE(events) << events.error();
    std::vector<int> frames;
    if (events)
      for (const sandbox::ScriptedEvent& e : *events) {
        // The display's own pointer may add a move to a frame.
        if (std::holds_alternative<sandbox::MouseEvent>(e.event) && (frames.empty() || frames.back() != e.frame))
          frames.push_back(e.frame);
        if (std::holds_alternative<sandbox::EndEvent>(e.event) && end != nullptr) *end = e.frame;
      }
    return frames;
  };
  const auto consecutive = [](const std::vector<int>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (frames[i] != static_cast<int>(i)) return false;
    return true;
  };

  EXPECT_EQ(run("HUP", "hup.jsonl"), 129) << readFile(dir_ / "err");
  EXPECT_EQ(readFile(dir_ / "err"), "spindrel-sandbox live: stopped by SIGHUP after its outputs were written\n");
  EXPECT_NE(readFile(dir_ / "saved.cfg").find("qdr_segmentnum \"7\"\n"), std::string::npos);
  std::optional<int> hupEnd;
  const std::vector<int> hup = recordedFrames(dir_ / "hup.jsonl", &hupEnd);
  EXPECT_GE(hup.size(), 2u);
  EXPECT_TRUE(consecutive(hup));
  ASSERT_FALSE(hup.empty());
  EXPECT_EQ(hupEnd, hup.back());  // the last frame is marked, so that a replay ends there
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".spindrel-"), std::string::npos) << entry.path();

  EXPECT_EQ(run("KILL", "killed.jsonl"), 128 + SIGKILL);
  EXPECT_FALSE(fs::exists(dir_ / "killed.jsonl"));
  std::vector<fs::path> partial;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind(".killed.jsonl.spindrel-", 0) == 0) partial.push_back(entry.path());
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].extension(), ".partial");
  const std::string text = readFile(partial[0]);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::optional<int> killedEnd;
  const std::vector<int> killed = recordedFrames(partial[0], &killedEnd);
  EXPECT_EQ(killedEnd, std::nullopt);  // it never reached its end
  EXPECT_GE(killed.size(), 2u);
  EXPECT_TRUE(consecutive(killed));
}

// A record whose partial file another process cut during the session is not moved into place: one
// line names the partial file, which stays, and the exit code is 1.
TEST_F(LiveWindowTest, ARecordCutByAnotherProcessIsNotPublished) {
  std::string moves;
  for (int frame = 0; frame < 600; ++frame) moves += "{\"frame\": " + std::to_string(frame) + ", \"mouse\": [1, 1]}\n";
  moves += "{\"frame\": 600, \"end\": true}\n";
  const std::string pointer = write("pointer.jsonl", moves);
  const std::string partial = (dir_ / ".cut.jsonl.spindrel-").string() + "*.partial";
  // Cut once the partial file holds a few frames, however long the window took to open.
  const std::string script = std::string(SPINDREL_SANDBOX_COMMAND) + " live --size 320x200 --record " +
                             (dir_ / "cut.jsonl").string() + " --input " + pointer + " 2>" + (dir_ / "err").string() +
                             " & pid=$!; i=0; while [ $i -lt 600 ] && [ \"$(cat " + partial +
                             " 2>/dev/null | wc -l)\" -lt 4 ]; do sleep 0.1; i=$((i+1)); done; for f in " + partial +
                             "; do : >\"$f\"; done; wait $pid; exit $?";
  const int status = std::system(("sh -c '" + script + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(dir_ / "err");
  EXPECT_FALSE(fs::exists(dir_ / "cut.jsonl"));
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind(".cut.jsonl.spindrel-", 0) == 0) kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  const std::string err = readFile(dir_ / "err");
  const std::string start =
      (dir_ / "cut.jsonl").string() + ": not published: " + kept[0] + " was changed by another process (";
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_NE(err.find(" were written); kept as it is\n"), std::string::npos) << err;
}

// A session recorded in real time (frames of uneven length) replays frame for frame: the same host
// calls in every frame, the console line, the settings page's click and the reloads of the module
// included (a script's reload event and F5 recorded as reload events, "plugin reload" as its line).
TEST_F(LiveWindowTest, ARecordedSessionReplaysCallForCall) {
  std::vector<std::string> recordedLines;  // what the module said while the session was recorded
  auto run = [&](sandbox::LiveOptions options, const std::string& script) {
    options.size = Vector2{960, 540};
    if (!script.empty()) options.inputPath = write("input.jsonl", script);
    auto started = sandbox::LiveSession::start(options);
    EXPECT_TRUE(started) << started.error();
    std::vector<std::vector<std::string>> frames;
    if (!started) return frames;
    sandbox::LiveSession& session = **started;
    bool more = true;
    while (more && frames.size() < 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * (frames.size() % 3)));
      more = session.runFrame();
      frames.push_back(traceLines(session.calls(), session.frames() - 1));
    }
    EXPECT_TRUE(session.finish());
    recordedLines = session.plugin().lines();
    return frames;
  };
  sandbox::LiveOptions recording;
  recording.recordPath = (dir_ / "session.jsonl").string();
  const auto recorded = run(recording, R"({"frame": 2, "key": "Right", "down": true}
{"frame": 4, "console": "qdr_segmentnum 6"}
{"frame": 6, "key": "F2", "down": true}
{"frame": 7, "key": "F2", "down": false}
{"frame": 9, "mouse": [240, 249]}
{"frame": 10, "mouse": [240, 249], "down": true}
{"frame": 11, "mouse": [240, 249], "down": false}
{"frame": 12, "axis": "leftx", "value": -0.8}
{"frame": 16, "axis": "leftx", "value": 0}
{"frame": 18, "reload": true}
{"frame": 19, "key": "F5", "down": true}
{"frame": 20, "key": "F5", "down": false}
{"frame": 21, "console": "plugin reload spindrel"}
{"frame": 24, "key": "Escape", "down": true}
)");
  ASSERT_EQ(recorded.size(), 25u);
  const std::string script = readFile(dir_ / "session.jsonl");
  EXPECT_NE(script.find("\"console\":\"qdr_segmentnum 6\""), std::string::npos) << script;
  EXPECT_NE(script.find("{\"frame\":18,\"reload\":true}"), std::string::npos) << script;
  EXPECT_NE(script.find("{\"frame\":19,\"reload\":true}"), std::string::npos) << script;
  EXPECT_EQ(script.find("\"F5\""), std::string::npos) << script;  // the key is the reload it asked for
  EXPECT_NE(script.find("{\"console\":\"plugin reload spindrel\",\"frame\":21}"), std::string::npos) << script;
  auto reloads = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("reloaded ", 0) == 0; });
  };
  EXPECT_EQ(reloads(recordedLines), 3) << ::testing::PrintToString(recordedLines);
  EXPECT_EQ(recordedLines.size(), 3u) << ::testing::PrintToString(recordedLines);

  sandbox::LiveOptions replaying;
  replaying.inputPath = (dir_ / "session.jsonl").string();
  replaying.size = Vector2{960, 540};
  auto started = sandbox::LiveSession::start(replaying);
  ASSERT_TRUE(started) << started.error();
  std::vector<std::vector<std::string>> replayed;
  while ((*started)->runFrame()) replayed.push_back(traceLines((*started)->calls(), (*started)->frames() - 1));
  replayed.push_back(traceLines((*started)->calls(), (*started)->frames() - 1));
  EXPECT_EQ((*started)->plugin().cvars().find("qdr_highlighter")->text, "0");  // the click landed
  EXPECT_EQ((*started)->plugin().lines().size(), 3u) << ::testing::PrintToString((*started)->plugin().lines());
  EXPECT_EQ(reloads((*started)->plugin().lines()), 3);
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t frame = 0; frame < recorded.size(); ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(replayed[frame], recorded[frame]);
  }
}

// A session recorded with --record and replayed with --input draws the same last frame, byte for
// byte, the overlay's frame time included: the recording advances by fixed steps with --frames and
// writes that step once, and the replay ends at the recording's end mark.
TEST_F(LiveWindowTest, AReplaysScreenshotIsTheRecordedSessions) {
  const std::string keys = write("keys.jsonl",
                                 "{\"frame\": 2, \"key\": \"Right\", \"down\": true}\n"
                                 "{\"frame\": 5, \"key\": \"Left Shift\", \"down\": true}\n"
                                 "{\"frame\": 9, \"key\": \"Right\", \"down\": false}\n"
                                 "{\"frame\": 12, \"key\": \"Q\", \"down\": true}\n"
                                 "{\"frame\": 20, \"console\": \"qdr_segmentnum 6\"}\n");
  const std::string recording = (dir_ / "session.jsonl").string();
  auto run = [&](const std::string& args) {
    const std::string command = std::string(SPINDREL_SANDBOX_COMMAND) + " live --size 320x200 " + args + " >" +
                                (dir_ / "out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("--frames 30 --input " + keys + " --record " + recording + " --screenshot " +
                (dir_ / "recorded.png").string()),
            0)
      << readFile(dir_ / "out");
  const std::string script = readFile(recording);
  // One duration for the whole session, and the mark of its last frame.
  EXPECT_EQ(script.find("\"seconds\""), script.rfind("\"seconds\"")) << script;
  EXPECT_NE(script.find("{\"frame\":0,\"seconds\":0.016666666666666666}\n"), std::string::npos) << script;
  ASSERT_GE(script.size(), 2u);
  EXPECT_EQ(script.substr(script.rfind('\n', script.size() - 2) + 1), "{\"end\":true,\"frame\":29}\n") << script;
  EXPECT_NE(script.find("{\"down\":true,\"frame\":5,\"key\":\"Left Shift\"}"), std::string::npos) << script;

  ASSERT_EQ(run("--input " + recording + " --screenshot " + (dir_ / "replayed.png").string()), 0)
      << readFile(dir_ / "out");
  const std::string recorded = readFile(dir_ / "recorded.png"), replayed = readFile(dir_ / "replayed.png");
  ASSERT_FALSE(recorded.empty());
  EXPECT_TRUE(recorded == replayed) << "the replay's last frame differs from the recorded session's";
}

// A recording made before durations were written only as they change (one every frame, no end
// mark) plays as it always did: the same frames, the same host calls, ending where it ended.
TEST_F(LiveWindowTest, AnOldRecordingPlaysAsANewOne) {
  std::string old, now = "{\"frame\": 0, \"seconds\": 0.02}\n";
  for (int frame = 0; frame < 12; ++frame) old += "{\"frame\": " + std::to_string(frame) + ", \"seconds\": 0.02}\n";
  const std::string input =
      "{\"frame\": 3, \"key\": \"Up\", \"down\": true}\n"
      "{\"frame\": 6, \"key\": \"Up\", \"down\": false}\n";
  old += input;
  now += input + "{\"frame\": 11, \"end\": true}\n";
  auto play = [&](const std::string& script) {
    sandbox::LiveOptions options;
    options.size = Vector2{320, 200};
    options.inputPath = write("replay.jsonl", script);
    auto started = sandbox::LiveSession::start(options);
    EXPECT_TRUE(started) << started.error();
    std::vector<std::vector<std::string>> frames;
    if (!started) return frames;
    bool more = true;
    while (more && frames.size() < 100) {
      more = (*started)->runFrame();
      frames.push_back(traceLines((*started)->calls(), (*started)->frames() - 1));
    }
    return frames;
  };
  const auto fromOld = play(old);
  const auto fromNew = play(now);
  ASSERT_EQ(fromOld.size(), 12u);
  ASSERT_EQ(fromNew.size(), 12u);
  for (std::size_t frame = 0; frame < fromOld.size(); ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(fromOld[frame], fromNew[frame]);
  }
}

// The air-roll buttons on the keys and on a pad (SDL's virtual one), held alone and together, reach
// what the player holds; a recording of them replays the same, the pad's buttons as button events.
TEST_F(LiveWindowTest, AirRollButtonsOnKeysAndPadRecordAndReplay) {
  using sandbox::AirRoll;
  const std::string script = R"({"frame": 1, "key": "Left Shift", "down": true}
{"frame": 2, "key": "Q", "down": true}
{"frame": 3, "key": "Left Shift", "down": false}
{"frame": 4, "key": "E", "down": true}
{"frame": 5, "key": "Q", "down": false}
{"frame": 6, "key": "E", "down": false}
{"frame": 7, "button": "x", "down": true}
{"frame": 8, "button": "x", "down": false}
{"frame": 8, "button": "leftshoulder", "down": true}
{"frame": 9, "button": "rightshoulder", "down": true}
{"frame": 10, "button": "leftshoulder", "down": false}
{"frame": 11, "button": "rightshoulder", "down": false}
{"frame": 11, "key": "Q", "down": true}
{"frame": 12, "button": "x", "down": true}
{"frame": 13, "key": "Escape", "down": true}
)";
  const AirRoll expected[] = {AirRoll::none,  AirRoll::free, AirRoll::free, AirRoll::left, AirRoll::none,
                              AirRoll::right, AirRoll::none, AirRoll::free, AirRoll::left, AirRoll::none,
                              AirRoll::right, AirRoll::left, AirRoll::free, AirRoll::free};
  auto play = [&](sandbox::LiveOptions options) {
    options.size = Vector2{320, 200};
    auto started = sandbox::LiveSession::start(options);
    EXPECT_TRUE(started) << started.error();
    std::vector<AirRoll> held;
    if (!started) return held;
    bool more = true;
    while (more && held.size() < 100) {
      more = (*started)->runFrame();
      held.push_back((*started)->held().airRoll);
    }
    EXPECT_TRUE((*started)->finish());
    return held;
  };
  sandbox::LiveOptions recording;
  recording.inputPath = write("input.jsonl", script);
  recording.recordPath = (dir_ / "session.jsonl").string();
  const std::vector<AirRoll> recorded = play(recording);
  ASSERT_EQ(recorded.size(), std::size(expected));
  for (std::size_t frame = 0; frame < recorded.size(); ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(recorded[frame], expected[frame]);
  }
  const std::string lines = readFile(dir_ / "session.jsonl");
  EXPECT_NE(lines.find("{\"button\":\"x\",\"down\":true,\"frame\":7}"), std::string::npos) << lines;
  EXPECT_NE(lines.find("{\"button\":\"rightshoulder\",\"down\":false,\"frame\":11}"), std::string::npos) << lines;
  EXPECT_NE(lines.find("{\"down\":true,\"frame\":4,\"key\":\"E\"}"), std::string::npos) << lines;

  sandbox::LiveOptions replaying;
  replaying.inputPath = recording.recordPath;
  EXPECT_EQ(play(replaying), recorded);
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
  EXPECT_EQ(readFile(err),
            "spindrel-sandbox live: --size '10x10': expected WxH, each from 64 to 8192 pixels (e.g. 960x540)\n");
  const std::string input = write("bad.jsonl", "{\"frame\": 1, \"key\": \"F2\", \"down\": true}\n{\"frame\": 2}\n");
  EXPECT_EQ(run("", "--input " + input), 2);
  EXPECT_EQ(readFile(err), input +
                               ":2: an event needs exactly one of \"key\", \"axis\", \"button\", \"console\", "
                               "\"mouse\", \"reload\", \"seconds\" or \"end\"\n");
  EXPECT_EQ(run("", "--save " + dir_.string()), 2);
  EXPECT_EQ(readFile(err),
            "spindrel-sandbox live: --save: " + dir_.string() + ": is a folder, not a regular file; left as it is\n");
  const std::string same = (dir_ / "same").string();
  EXPECT_EQ(run("", "--frames 2 --save " + same + " --screenshot " + (dir_ / "." / "same").string()), 2);
  EXPECT_EQ(readFile(err),
            "spindrel-sandbox live: --save and --screenshot name the same file '" + dir_.string() + "/./same'\n");
  EXPECT_FALSE(fs::exists(same));
  EXPECT_EQ(run("", "--set qdr_segmentnum=wide"), 2);
  EXPECT_EQ(readFile(err).rfind("spindrel-sandbox live: --set qdr_segmentnum=wide: ", 0), 0u) << readFile(err);
  EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ", "--frames 2"), 1);
  EXPECT_EQ(readFile(err).rfind("spindrel-sandbox live: no display", 0), 0u) << readFile(err);
  const std::string noDisplay = readFile(err);
  EXPECT_EQ(std::count(noDisplay.begin(), noDisplay.end(), '\n'), 1) << noDisplay;
  // A display that does not answer (no virtual server of ours counts up that far): no silent run on a
  // fallback driver, nothing written, and none of SDL's own complaints.
  const std::string shot = (dir_ / "dead.png").string(), saved = (dir_ / "sub" / "dead.cfg").string();
  EXPECT_EQ(run("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9871 ",
                "--frames 3 --screenshot " + shot + " --save " + saved),
            1);
  EXPECT_EQ(readFile(err).rfind("spindrel-sandbox live: cannot open a window on X display ':9871'", 0), 0u)
      << readFile(err);
  const std::string dead = readFile(err);
  EXPECT_EQ(std::count(dead.begin(), dead.end(), '\n'), 1) << dead;
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(dir_ / "sub"));

  EXPECT_EQ(run("", "--frames 5 --stats --size 320x200"), 0) << readFile(err);
  const std::string stats = readFile(out);
  const std::string last = stats.substr(stats.rfind('\n', stats.size() - 2) + 1);
  EXPECT_TRUE(
      std::regex_match(last, std::regex("live: 5 frames, median [0-9]+\\.[0-9]{2} ms, p99 [0-9]+\\.[0-9]{2} ms\n")))
      << stats;
}

// A player's own host config in, saved back over itself: only the plugin's lines change.
TEST_F(LiveWindowTest, SavesOntoAPlayersHostConfig) {
  const std::string config = write("config.cfg",
                                   "// written by the host\r\n"
                                   "bind F2 \"togglemenu settings\"\r\n"
                                   "qdr_segmentnum \"6\"\r\n"
                                   "plugin load spindrel\r\n"
                                   "otherplugin_enabled \"1\"\r\n");
  const std::string scenario = write("one.json", R"({"canvas": {"width": 64, "height": 36}, "frames": [{}]})");
  const std::string err = (dir_ / "stderr").string();
  const std::string line = std::string(SPINDREL_SANDBOX_COMMAND) + " live - --frames 2 --size 320x200 --config " +
                           config + " --save " + config + " --set qdr_segmentnum=7 <" + scenario + " >/dev/null 2>" +
                           err;
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(err);
  EXPECT_EQ(readFile(err), config + ": 3 lines passed over (other variables and commands)\n");
  const std::string saved = readFile(config);
  EXPECT_EQ(saved.rfind("// written by the host\r\n"
                        "bind F2 \"togglemenu settings\"\r\n"
                        "qdr_segmentnum \"7\"\r\n"
                        "plugin load spindrel\r\n"
                        "otherplugin_enabled \"1\"\r\n",
                        0),
            0u)
      << saved;
  EXPECT_NE(saved.find("\r\nqdr_ar2_l \""), std::string::npos) << saved;
}

// A rebuilt module file is swapped in once it has settled: the new plugin draws from the next frame,
// a value set before the swap is kept, one nobody set takes the new default, the old plugin's other
// variables are gone, and only the running copy of a module stays.
TEST_F(LiveWindowTest, RewrittenModuleIsSwappedInKeepingTheValuesSomeoneSet) {
  const std::string module = moduleToRewrite();
  auto session = startWithModule(module, R"({"frame": 1, "console": "qdr_segmentnum 6"})");
  ASSERT_TRUE(session);
  runThrough(*session, 3);
  ASSERT_EQ(text(*session, "qdr_segmentnum"), "6");
  ASSERT_EQ(text(*session, "qdr_segmentsize"), "25");  // the real plugin's default
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);
  const std::string firstCopy = session->plugin().copyPath();
  EXPECT_TRUE(fs::exists(firstCopy));
  EXPECT_TRUE(session->plugin().lines().empty());

  fs::copy_file(RELOAD_TEST_PLUGIN, module, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(runUntil(*session, [&] { return !session->plugin().lines().empty(); }));
  ASSERT_EQ(session->plugin().lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(session->plugin().lines()[0],
                               std::regex("reloaded " + module + " \\(written [0-9]{2}:[0-9]{2}:[0-9]{2}\\)")))
      << session->plugin().lines()[0];
  // The frame that reloaded is drawn by the new plugin, with the kept value.
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), session->frames() - 1), 6.0f);
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "6");                 // set on the console: kept
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "33");               // nobody set it: the new default
  EXPECT_EQ(text(*session, "qdr_ar2_l"), "#0A0B0C");                // likewise, a colour
  EXPECT_EQ(session->plugin().cvars().find("qdr_ar1_l"), nullptr);  // the old plugin's own: gone
  EXPECT_TRUE(session->plugin().recentlyReloaded(now_));

  const std::string copy = session->plugin().copyPath();
  const std::string copies = fs::path(copy).parent_path().string();
  EXPECT_NE(copy, firstCopy);
  EXPECT_FALSE(fs::exists(firstCopy));
  // The module runs in its plugin host process: the window's own process maps none, and the copies
  // folder holds the running copy alone.
  EXPECT_EQ(mappedModules({module, sandbox::defaultModulePath(), RELOAD_TEST_PLUGIN}, copies), std::set<std::string>{});
  std::set<std::string> held;
  for (const auto& entry : fs::directory_iterator(copies)) held.insert(entry.path().string());
  EXPECT_EQ(held, std::set<std::string>{copy});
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

  runFor(*session, 5 * kQuietPeriod);
  ASSERT_EQ(session->plugin().lines().size(), 1u);
  EXPECT_EQ(session->plugin().lines()[0].rfind(module + ": not a module this host can load: truncated: ", 0), 0u)
      << session->plugin().lines()[0];
  EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);  // the old plugin
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "25");

  std::ofstream(module, std::ios::binary | std::ios::app)
      .write(plugin.data() + half, std::streamsize(plugin.size() - half));
  ASSERT_TRUE(runUntil(*session, [&] { return session->plugin().lines().size() > 1; }));
  ASSERT_EQ(session->plugin().lines().size(), 2u);
  EXPECT_EQ(session->plugin().lines()[1].rfind("reloaded ", 0), 0u) << session->plugin().lines()[1];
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
  const auto& lines = session->plugin().lines();
  runThrough(*session, 3);
  ASSERT_EQ(lines, std::vector<std::string>{"unloaded spindrel"});
  EXPECT_FALSE(session->plugin().running());
  EXPECT_EQ(session->plugin().cvars().find("qdr_segmentnum"), nullptr);
  EXPECT_TRUE(sandbox::canvasLines(lastCalls(*session), 3).empty());
  EXPECT_EQ(session->plugin().status(), "module spindrel.so: not loaded (F5 loads it)");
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
  ASSERT_TRUE(session->runConsoleLine("qdr_segmentsize 30"));
  fs::copy_file(RELOAD_TEST_PLUGIN, module, fs::copy_options::overwrite_existing);
  runThrough(*session, 10);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6].rfind("reloaded " + module, 0), 0u) << lines[6];
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), 10), 7.0f);
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "30");

  // An onUnload that throws: one line, and the new copy runs all the same.
  ASSERT_TRUE(session->runConsoleLine("qdr_test_throw 1"));
  runThrough(*session, 12);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], module + ": onUnload failed with an exception: asked to throw; unloaded all the same");
  EXPECT_TRUE(session->plugin().running());
  EXPECT_TRUE(session->plugin().recentlyReloaded(now_));
  expectTestPluginLines(sandbox::canvasLines(lastCalls(*session), 12), 7.0f);
  ASSERT_TRUE(session->runConsoleLine("qdr_test_throw 0"));

  // An onLoad that throws: one line, no plugin, the window goes on; the console values stay as they
  // were and wait for the next load.
  setenv("RELOAD_TEST_PLUGIN_FAIL_LOAD", "1", 1);
  runThrough(*session, 14);
  unsetenv("RELOAD_TEST_PLUGIN_FAIL_LOAD");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8], module + ": onLoad failed with an exception: asked to fail");
  EXPECT_FALSE(session->plugin().running());
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "7");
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
  runFor(*session, 3 * kQuietPeriod);
  EXPECT_EQ(lines.size(), 11u);
}

// The plugin lines of a scene: what follows the world's (grid, car), compared end point by end point.
std::vector<std::pair<double, double>> pluginEnds(const sandbox::Scene& scene, std::size_t worldLines) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = worldLines; i < scene.lines.size(); ++i) {
    out.emplace_back(scene.lines[i].from.x, scene.lines[i].from.y);
    out.emplace_back(scene.lines[i].to.x, scene.lines[i].to.y);
  }
  return out;
}

// A reload onto a module whose code crashes, aborts, throws or hangs, in onLoad, its drawable or its
// settings page: the window goes on, the line is said once (on screen, in the console and on standard
// output), the world goes on without the plugin's lines (the car flies, the camera follows) with the
// console values, and a reload by F5, "plugin load" or a settled file starts a fresh child with the
// player's values.
TEST_F(LiveWindowTest, AReloadOntoAFailingModuleKeepsTheWindowAndTheValuesAndTheWorldGoesOn) {
  struct Case {
    const char* fault;  // SPINDREL_TEST_FAULT for the misbehaving module
    std::string said;   // what the line holds after the module file's name
    const char* back;   // how the real module comes back: "F5", "plugin load" or "file"
  };
  const Case cases[] = {
      {"onLoad:crash", "the plugin crashed in onLoad (SIGSEGV)", "F5"},
      {"onLoad:hang", "the plugin hung in onLoad", "plugin load"},
      {"onLoad", "onLoad failed with an exception: onLoad gave up", "file"},
      {"drawable:crash", "(SIGSEGV)", "plugin load"},
      {"drawable:abort", "(SIGABRT)", "file"},
      {"drawable:hang", "the plugin hung in ", "F5"},
      {"RenderSettings:crash", "(SIGSEGV)", "F5"},
  };
  hookTimeout_ = std::chrono::milliseconds(1000);  // the hang cases wait this long; a loaded start takes less
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string module = moduleToRewrite();
    // Right held from frame 3 on: the car turns, so that a frame that stands still shows.
    auto session = startWithModule(module, R"({"frame": 1, "console": "qdr_segmentnum 6"}
{"frame": 2, "key": "F2", "down": true}
{"frame": 2, "key": "F2", "down": false}
{"frame": 3, "key": "Right", "down": true}
)");
    ASSERT_TRUE(session);
    runThrough(*session, 4);
    ASSERT_TRUE(session->settingsOpen());
    const std::size_t world = session->scene().lines.size() - sandbox::canvasLines(lastCalls(*session), 4).size();
    const auto good = pluginEnds(session->scene(), world);
    ASSERT_GT(good.size(), 40u);

    setenv("SPINDREL_TEST_FAULT", c.fault, 1);
    fs::copy_file(MISBEHAVING_PLUGIN, module, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(session->runConsoleLine("plugin reload spindrel"));
    const auto& lines = session->plugin().lines();
    if (std::string(c.fault).rfind("onLoad", 0) != 0) {
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines.back().rfind("reloaded " + module, 0), 0u) << lines.back();
    }
    const auto saidCount = [&] {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(module + ": ", 0) == 0 && line.find(c.said) != std::string::npos;
      });
    };
    // Until the fault is reported (after a hang's wait), then frames enough to see it is said once.
    EXPECT_TRUE(runUntil(*session, [&] { return saidCount() > 0; })) << ::testing::PrintToString(lines);
    runFor(*session, std::chrono::milliseconds(400));
    unsetenv("SPINDREL_TEST_FAULT");
    EXPECT_EQ(saidCount(), 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(session->plugin().stopped());
    EXPECT_EQ(session->plugin().status(), "module spindrel.so: the plugin stopped (F5 loads it again)");
    // The world goes on: the car moves on, and the scene holds the world's lines and none of the plugin's.
    const sandbox::GameState before = session->shown();
    runThrough(*session, session->frames() + 3);
    ASSERT_TRUE(before.car && session->shown().car);
    const Rotator was = before.car->rotation;
    const Rotator now = session->shown().car->rotation;
    EXPECT_FALSE(was.Pitch == now.Pitch && was.Yaw == now.Yaw && was.Roll == now.Roll) << "the car stood still";
    EXPECT_EQ(session->scene().lines.size(), world);
    EXPECT_TRUE(pluginEnds(session->scene(), world).empty());
    EXPECT_EQ(*session->plugin().playerValues().find("qdr_segmentnum"), "6");
    const auto refused = session->runConsoleLine("qdr_segmentnum 8");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the plugin has stopped: F5 or plugin load starts it again");

    fs::copy_file(sandbox::defaultModulePath(), module, fs::copy_options::overwrite_existing);
    const std::string back = c.back;
    if (back == "F5") {
      SDL_Event press{};
      press.type = SDL_KEYDOWN;
      press.key.keysym.sym = SDLK_F5;
      ASSERT_EQ(SDL_PushEvent(&press), 1);
    } else if (back == "plugin load") {
      ASSERT_TRUE(session->runConsoleLine("plugin load spindrel"));
    }
    ASSERT_TRUE(runUntil(*session, [&] { return session->plugin().running(); }));
    runThrough(*session, session->frames() + 1);
    EXPECT_FALSE(session->plugin().stopped());
    EXPECT_EQ(text(*session, "qdr_segmentnum"), "6");
    EXPECT_GT(sandbox::canvasLines(lastCalls(*session), session->frames() - 1).size(), 20u);
    EXPECT_TRUE(session->settingsOpen());
  }
}

// The player's values outlive a module that lacks them, through the command as a player runs it:
// live --config rt.cfg --save rt.cfg, the module file replaced by one that registers only
// qdr_segmentnum, then by the real module again, and the window closed by SIGTERM.
TEST_F(LiveWindowTest, SaveKeepsValuesThroughAModuleThatLacksThem) {
  const std::string module = moduleToRewrite();
  const std::string config =
      write("rt.cfg", "bind F2 \"togglemenu settings\"\nqdr_ar2_l \"#00FF00\"\nqdr_segmentoffset \"60\"\n");
  fs::create_directories(dir_ / "tmp");
  const std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
  // Waits (at most 30 s) until the command has said N reloads.
  const std::string waitFor = "w() { i=0; while [ $(grep -c \"^live: reloaded\" " + out +
                              ") -lt $1 ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; }; ";
  const std::string script =
      waitFor + "TMPDIR=" + (dir_ / "tmp").string() + " RELOAD_TEST_PLUGIN_ONLY_SEGMENTNUM=1 " +
      SPINDREL_SANDBOX_COMMAND + " live --size 320x200 --module " + module + " --config " + config + " --save " +
      config + " >" + out + " 2>" + err + " & pid=$!; i=0; while [ ! -e " + (dir_ / "tmp").string() +
      "/spindrel-modules-$pid/1-spindrel.so ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; cp " +
      RELOAD_TEST_PLUGIN + " " + module + "; w 1; cp " + sandbox::defaultModulePath() + " " + module +
      "; w 2; kill -TERM $pid; wait $pid";
  std::ofstream(dir_ / "run.sh") << script << "\n";
  const int status = std::system(("sh " + (dir_ / "run.sh").string()).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143) << readFile(err) << readFile(out);
  const std::string said = readFile(out);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  const std::string saved = readFile(config);
  EXPECT_EQ(saved.rfind("bind F2 \"togglemenu settings\"\nqdr_ar2_l \"#00FF00\"\nqdr_segmentoffset \"60\"\n", 0), 0u)
      << saved;
  EXPECT_NE(saved.find("\nqdr_segmentnum \"4\"\n"), std::string::npos) << saved;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // the copies folder went with the command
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
  const auto& lines = session->plugin().lines();
  runThrough(*session, 1);

  say("building");
  ASSERT_TRUE(session->runFrame());
  EXPECT_EQ(session->plugin().status(), "module spindrel.so: building");
  say("failed: spindrel/segment_line.cpp:9:1: error: expected ';' before 'constexpr'");
  ASSERT_TRUE(session->runFrame());
  ASSERT_EQ(lines, std::vector<std::string>{"build failed, the running plugin stays: spindrel/segment_line.cpp:9:1: "
                                            "error: expected ';' before 'constexpr'"});
  EXPECT_EQ(session->plugin().status().rfind("module spindrel.so, written ", 0), 0u) << session->plugin().status();

  say("building");
  const std::string plugin = readFile(RELOAD_TEST_PLUGIN);
  std::ofstream(module, std::ios::binary | std::ios::trunc).write(plugin.data(), std::streamsize(plugin.size() / 2));
  runFor(*session, 5 * kQuietPeriod);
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

// A value typed while no plugin is loaded is the player's: the console line says it is kept, the
// next load takes it, and --save writes it; with a plugin loaded a name it lacks is refused.
TEST_F(LiveWindowTest, AValueTypedWhileNoPluginIsLoadedIsKeptForLater) {
  sandbox::LiveOptions options;
  options.frames = 6;
  options.sets = {{"qdr_segmentnum", "8"}};
  options.savePath = (dir_ / "saved.cfg").string();
  auto session = start(options, R"({"frame": 1, "console": "plugin unload spindrel"}
{"frame": 2, "console": "qdr_segmentnum 7"}
{"frame": 3, "console": "plugin load spindrel"}
)");
  ASSERT_TRUE(session);
  runThrough(*session, 2);
  ASSERT_EQ(session->plugin().cvars().find("qdr_segmentnum"), nullptr);
  ASSERT_NE(session->plugin().playerValues().find("qdr_segmentnum"), nullptr);
  EXPECT_EQ(*session->plugin().playerValues().find("qdr_segmentnum"), "7");
  const struct {
    const char* line;
    std::string answer;  // or the error, when `kept` is false
    bool kept;
  } cases[] = {
      {"qdr_segmentsize \"30\"", "qdr_segmentsize = 30 (kept for later: no plugin is loaded)", true},
      {"  qdr_typo   5 ", "qdr_typo = 5 (kept for later: no plugin is loaded)", true},
      {"qdr_segmentoffset", "'qdr_segmentoffset' has no value (expected: name value)", false},
      {"qdr_segmentoffset 1\"2", "'1\"2' is no value for qdr_segmentoffset", false},
      {"cl_other 1", "no plugin is loaded: F5 or plugin load loads it", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto answer = session->runConsoleLine(c.line);
    ASSERT_EQ(bool(answer), c.kept);
    EXPECT_EQ(c.kept ? *answer : answer.error(), c.answer);
  }
  EXPECT_EQ(session->plugin().playerValues().find("qdr_segmentoffset"), nullptr);
  runThrough(*session, 3);
  EXPECT_EQ(text(*session, "qdr_segmentnum"), "7");
  EXPECT_EQ(text(*session, "qdr_segmentsize"), "30");
  const auto typo = session->runConsoleLine("qdr_typo2 5");
  ASSERT_FALSE(typo);
  EXPECT_EQ(typo.error(), "unknown console variable 'qdr_typo2'");
  while (session->runFrame()) {
  }
  ASSERT_TRUE(session->finish());
  const std::string saved = readFile(dir_ / "saved.cfg");
  for (const char* line : {"qdr_segmentnum \"7\"\n", "qdr_segmentsize \"30\"\n", "qdr_typo \"5\"\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
  EXPECT_EQ(saved.find("qdr_typo2"), std::string::npos) << saved;
}

// An onUnload that fails as the window closes gets the line a reload gives it, and fails the run
// (exit 2); a stop or an output that failed comes first, and a fault a reload replaced counts no more.
TEST_F(LiveWindowTest, AFailingOnUnloadAtTheEndIsSaidAndFailsTheRun) {
  const std::string module = (dir_ / "spindrel.so").string();
  const struct {
    const char* fault;
    std::string said;  // what the line holds after the module file's name
  } faults[] = {
      {"onUnload", "onUnload failed with an exception: onUnload gave up; unloaded all the same"},
      {"onUnload:crash", "the plugin crashed in onUnload (SIGSEGV)"},
      {"onUnload:hang", "the plugin hung in onUnload"},
  };
  const auto run = [&](sandbox::LiveOptions options, sandbox::LiveHooks hooks, const char* fault,
                       const std::function<void(sandbox::LiveSession&)>& meanwhile = {}) {
    fs::copy_file(MISBEHAVING_PLUGIN, module, fs::copy_options::overwrite_existing);
    setenv("SPINDREL_TEST_FAULT", fault, 1);  // the child reads it as it starts
    options.modulePath = module;
    options.size = Vector2{320, 200};
    options.frames = 3;
    hooks.hookTimeout = std::chrono::milliseconds(1000);  // the hang waits this long; a loaded start takes less
    auto session = sandbox::LiveSession::start(options, std::move(hooks));
    unsetenv("SPINDREL_TEST_FAULT");
    EXPECT_TRUE(session) << session.error();
    if (!session) return sandbox::Result<void>(sandbox::Failure::environment("no session"));
    if (meanwhile) meanwhile(**session);
    while ((*session)->runFrame()) {
    }
    return (*session)->finish();
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    const auto done = run({}, {}, f.fault);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::BadInput);
    EXPECT_EQ(done.error().rfind(module + ": ", 0), 0u) << done.error();
    EXPECT_NE(done.error().find(f.said), std::string::npos) << done.error();
  }
  {
    SCOPED_TRACE("an output that could not be written comes first; the line is said all the same");
    sandbox::LiveOptions options;
    options.screenshotPath = (dir_ / "shot.png").string();
    std::FILE* said = std::tmpfile();
    sandbox::LiveHooks hooks;
    hooks.messages = said;
    const auto done =
        run(options, hooks, "onUnload", [&](sandbox::LiveSession&) { fs::create_directory(dir_ / "shot.png"); });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::Environment);
    std::rewind(said);
    std::string notes(4096, '\0');
    notes.resize(std::fread(notes.data(), 1, notes.size(), said));
    std::fclose(said);
    EXPECT_EQ(notes, module + ": " + faults[0].said + "\n");
  }
  {
    SCOPED_TRACE("a stop comes first");
    int signal = 0;  // asked once the window runs
    sandbox::LiveHooks hooks;
    hooks.interruptSignal = [&signal] { return signal; };
    const auto done = run({}, hooks, "onUnload", [&](sandbox::LiveSession&) { signal = SIGTERM; });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.failure().kind, sandbox::Failure::Kind::Interrupted);
    EXPECT_EQ(done.failure().signal, SIGTERM);
  }
  {
    SCOPED_TRACE("a reload replaced the failing plugin");
    const auto done = run({}, {}, "onUnload", [&](sandbox::LiveSession& session) {
      ASSERT_TRUE(session.runConsoleLine("plugin reload spindrel"));
      ASSERT_FALSE(session.plugin().lines().empty());
      EXPECT_EQ(session.plugin().lines().front(), module + ": " + faults[0].said);
    });
    EXPECT_TRUE(done) << done.error();
  }

  // Through the command: the line on standard error, exit 2.
  fs::copy_file(MISBEHAVING_PLUGIN, module, fs::copy_options::overwrite_existing);
  const std::string err = (dir_ / "err").string();
  const int status = std::system(("SPINDREL_TEST_FAULT=onUnload " + std::string(SPINDREL_SANDBOX_COMMAND) +
                                  " live --frames 3 --size 320x200 --module " + module + " >/dev/null 2>" + err)
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(readFile(err), module + ": " + faults[0].said + "\n");

  // The command's hook timeout reaches the window's plugin: a hang is told after it, not after 2 s.
  const int hung = std::system(("SPINDREL_HOOK_TIMEOUT_MS=1000 SPINDREL_TEST_FAULT=onUnload:hang " +
                                std::string(SPINDREL_SANDBOX_COMMAND) + " live --frames 3 --size 320x200 --module " +
                                module + " >/dev/null 2>" + err)
                                   .c_str());
  ASSERT_TRUE(WIFEXITED(hung));
  EXPECT_EQ(WEXITSTATUS(hung), 2);
  EXPECT_EQ(readFile(err).rfind(module + ": " + faults[2].said + " (no answer after 1 s)", 0), 0u) << readFile(err);
}

// The plugin's log lines go to the console line's history alone, which keeps the last few: none on
// the command's output, however many the plugin logs.
TEST_F(LiveWindowTest, ThePluginsLogGoesToTheConsoleLineAlone) {
  const std::string module = (dir_ / "spindrel.so").string();
  fs::copy_file(MISBEHAVING_PLUGIN, module, fs::copy_options::overwrite_existing);
  sandbox::LiveOptions options;
  options.modulePath = module;
  options.size = Vector2{320, 200};
  options.frames = 10;
  std::FILE* out = std::tmpfile();
  sandbox::LiveHooks logged = hooks();
  logged.out = out;
  setenv("SPINDREL_TEST_LOG_BYTES", "24", 1);  // the child reads it as it starts
  auto session = sandbox::LiveSession::start(options, logged);
  unsetenv("SPINDREL_TEST_LOG_BYTES");
  ASSERT_TRUE(session) << session.error();
  while (frame(**session)) {
  }
  std::vector<std::string> expected;
  for (int index = 10 - sandbox::ConsoleLine::kHistory; index < 10; ++index) {
    std::string line = "frame " + std::to_string(index) + " ";
    line.resize(24, 'x');
    expected.push_back(line);
  }
  EXPECT_EQ((*session)->consoleHistory(), expected);
  EXPECT_TRUE((*session)->finish());
  EXPECT_EQ(std::ftell(out), 0L);
  std::fclose(out);
}

}  // namespace
