// The live window's parts that need no display: scripted input files, the held stick, the options,
// the frame-time figures, the saved settings, the player's values and the chase camera's heading.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/module_loader.h"
#include "sandbox/core/sandbox_host.h"
#include "sandbox/live/frame_clock.h"
#include "sandbox/live/frame_stats.h"
#include "sandbox/live/held_input.h"
#include "sandbox/live/input_recording.h"
#include "sandbox/live/input_script.h"
#include "sandbox/live/live_flight.h"
#include "sandbox/live/live_options.h"
#include "sandbox/live/live_outputs.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/live/live_session.h"
#include "sandbox/live/player_values.h"
#include "sandbox/live/script_feed.h"
#include "sandbox/scenario/config_file.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/world/chase_camera.h"

namespace {

using sandbox::ScriptedEvent;

TEST(InputScript, ReadsEachKindOfEventInFrameOrder) {
  const auto events = sandbox::parseInputScript(
      "{\"frame\": 30, \"axis\": \"leftx\", \"value\": 0.7}\n"
      "\n"
      "{\"frame\": 10, \"key\": \"Right\", \"down\": true}\r\n"
      "{\"frame\": 40, \"console\": \"qdr_segmentnum 6\"}\n"
      "{\"frame\": 10, \"mouse\": [120, 80], \"down\": false}\n"
      "{\"frame\": 50, \"mouse\": [-3, 7]}\n",
      "in.jsonl");
  ASSERT_TRUE(events) << events.error();
  ASSERT_EQ(events->size(), 5u);
  // Sorted by frame, file order kept within a frame.
  EXPECT_EQ((*events)[0].frame, 10);
  const auto& key = std::get<sandbox::KeyEvent>((*events)[0].event);
  EXPECT_EQ(key.keycode, SDLK_RIGHT);
  EXPECT_TRUE(key.down);
  const auto& click = std::get<sandbox::MouseEvent>((*events)[1].event);
  EXPECT_EQ(click.x, 120);
  EXPECT_EQ(click.down, std::optional<bool>(false));
  const auto& axis = std::get<sandbox::AxisEvent>((*events)[2].event);
  EXPECT_EQ(axis.axis, SDL_CONTROLLER_AXIS_LEFTX);
  EXPECT_FLOAT_EQ(axis.value, 0.7f);
  EXPECT_EQ(std::get<sandbox::ConsoleEvent>((*events)[3].event).line, "qdr_segmentnum 6");
  EXPECT_FALSE(std::get<sandbox::MouseEvent>((*events)[4].event).down);
}

TEST(InputScript, BadLinesNameTheLineAndField) {
  const struct {
    const char* label;
    const char* text;
    const char* error;
  } cases[] = {
      {"not JSON", "{\"frame\": 1,", "in.jsonl:1: "},
      {"no frame", "{\"key\": \"R\", \"down\": true}", "in.jsonl:1: an event needs \"frame\""},
      {"negative frame", "{\"frame\": -1, \"key\": \"R\", \"down\": true}",
       "in.jsonl:1: frame: expected an integer from 0 to 10000000"},
      {"two kinds", "{\"frame\": 1, \"key\": \"R\", \"console\": \"x\"}",
       "in.jsonl:1: an event needs exactly one of \"key\", \"axis\", \"button\", \"console\", \"mouse\", "
       "\"reload\", \"seconds\" or \"end\""},
      {"no kind", "{\"frame\": 1, \"down\": true}", "in.jsonl:1: an event needs exactly one of"},
      {"unknown button", "{\"frame\": 1, \"button\": \"square\", \"down\": true}",
       "in.jsonl:1: button: no gamepad button is called \"square\" (a, b, x, y, leftshoulder, rightshoulder, ...)"},
      {"button without down", "{\"frame\": 1, \"button\": \"x\"}", "in.jsonl:1: a button event needs \"down\""},
      {"button with a value", "{\"frame\": 1, \"button\": \"x\", \"down\": true, \"value\": 1}",
       "in.jsonl:1: value: not a field of this kind of event"},
      {"end not true", "{\"frame\": 1, \"end\": false}", "in.jsonl:1: end: expected true"},
      {"end with down", "{\"frame\": 1, \"end\": true, \"down\": true}",
       "in.jsonl:1: down: not a field of this kind of event"},
      {"negative seconds", "{\"frame\": 1, \"seconds\": -0.5}",
       "in.jsonl:1: seconds: expected a number from 0 to 3600"},
      {"unknown key", "\n{\"frame\": 1, \"key\": \"Rght\", \"down\": true}",
       "in.jsonl:2: key: no key is called \"Rght\""},
      {"key without down", "{\"frame\": 1, \"key\": \"R\"}", "in.jsonl:1: a key event needs \"down\""},
      {"axis out of range", "{\"frame\": 1, \"axis\": \"leftx\", \"value\": 1.5}",
       "in.jsonl:1: value: expected a number from -1 to 1"},
      {"unknown axis", "{\"frame\": 1, \"axis\": \"stick\", \"value\": 0}",
       "in.jsonl:1: axis: no gamepad axis is called \"stick\" (leftx, lefty, rightx, righty, ...)"},
      {"field of another kind", "{\"frame\": 1, \"axis\": \"leftx\", \"value\": 0, \"down\": true}",
       "in.jsonl:1: down: not a field of this kind of event"},
      {"unknown field", "{\"frame\": 1, \"key\": \"R\", \"down\": true, \"up\": 1}", "in.jsonl:1: up: unknown field"},
      {"mouse not a pair", "{\"frame\": 1, \"mouse\": [1]}", "in.jsonl:1: mouse: expected [x, y] in window pixels"},
      {"console not text", "{\"frame\": 1, \"console\": 6}", "in.jsonl:1: console: expected a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto events = sandbox::parseInputScript(c.text, "in.jsonl");
    ASSERT_FALSE(events);
    EXPECT_EQ(events.failure().kind, sandbox::Failure::Kind::BadInput);
    EXPECT_EQ(events.error().rfind(c.error, 0), 0u) << events.error();
    EXPECT_EQ(events.error().find('\n'), std::string::npos) << events.error();
  }
}

// Every kind of event written as a script line reads back as it was.
TEST(InputScript, EachKindOfEventReadsBackFromItsLine) {
  const ScriptedEvent events[] = {
      {3, sandbox::KeyEvent{SDLK_LSHIFT, true}},
      {4, sandbox::AxisEvent{SDL_CONTROLLER_AXIS_LEFTY, -0.25f}},
      {5, sandbox::ButtonEvent{SDL_CONTROLLER_BUTTON_X, true}},
      {6, sandbox::ButtonEvent{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false}},
      {7, sandbox::ConsoleEvent{"qdr_segmentnum 6"}},
      {8, sandbox::MouseEvent{-3, 9, true}},
      {9, sandbox::ReloadEvent{}},
      {10, sandbox::FrameTime{1.0 / 60.0}},
      {11, sandbox::EndEvent{}},
  };
  for (const ScriptedEvent& event : events) {
    const std::string line = sandbox::scriptLine(event);
    SCOPED_TRACE(line);
    const auto read = sandbox::parseInputScript(line, "in.jsonl");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(sandbox::scriptLine(read->front()), line);
    EXPECT_EQ(read->front().frame, event.frame);
    EXPECT_EQ(read->front().event.index(), event.event.index());
  }
  EXPECT_EQ(sandbox::scriptLine(events[2]), "{\"button\":\"x\",\"down\":true,\"frame\":5}");
  EXPECT_EQ(sandbox::scriptLine(events[8]), "{\"end\":true,\"frame\":11}");
  EXPECT_EQ(std::get<sandbox::FrameTime>(sandbox::parseInputScript(sandbox::scriptLine(events[7]), "t")->front().event)
                .seconds,
            1.0 / 60.0);  // exactly
}

// A duration holds until the next one; a recording ends at its end mark, and one without (written
// before end marks, or cut short) after the last frame it names once it gives durations.
TEST(ScriptFeed, DurationsHoldUntilTheNextAndTheScriptEndsAtItsMark) {
  const struct {
    const char* label;
    const char* script;
    std::vector<std::optional<double>> seconds;  // frames 0, 1, 2, ...
    std::optional<int> lastFrame;
  } cases[] = {
      {"durations as they change, end mark",
       "{\"frame\": 0, \"seconds\": 0.5}\n{\"frame\": 2, \"seconds\": 0.25}\n{\"frame\": 4, \"end\": true}\n",
       {0.5, 0.5, 0.25, 0.25, 0.25, 0.25},
       4},
      {"every frame's duration, no end mark (an old recording)",
       "{\"frame\": 0, \"seconds\": 0}\n{\"frame\": 1, \"seconds\": 0.02}\n{\"frame\": 2, \"seconds\": 0.03}\n",
       {0.0, 0.02, 0.03, 0.03},
       2},
      {"no end mark, events after the last duration (cut short)",
       "{\"frame\": 0, \"seconds\": 0.1}\n{\"frame\": 5, \"key\": \"R\", \"down\": true}\n",
       {0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
       5},
      {"a duration first given later",
       "{\"frame\": 2, \"seconds\": 0.2}\n{\"frame\": 3, \"end\": true}\n",
       {std::nullopt, std::nullopt, 0.2, 0.2},
       3},
      {"no durations: the script does not end the run",
       "{\"frame\": 7, \"key\": \"R\", \"down\": true}\n",
       {std::nullopt, std::nullopt},
       std::nullopt},
      {"an end mark without durations",
       "{\"frame\": 1, \"end\": true}\n{\"frame\": 9, \"reload\": true}\n",
       {std::nullopt},
       1},
      {"two durations for one frame: the later line",
       "{\"frame\": 1, \"seconds\": 0.3}\n{\"frame\": 1, \"seconds\": 0.4}\n",
       {std::nullopt, 0.4, 0.4},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto events = sandbox::parseInputScript(c.script, "in.jsonl");
    ASSERT_TRUE(events) << events.error();
    sandbox::ScriptFeed feed;
    feed.load(std::move(*events), "in.jsonl", {});
    for (std::size_t frame = 0; frame < c.seconds.size(); ++frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(feed.frameSeconds(int(frame)), c.seconds[frame]);
    }
    EXPECT_EQ(feed.lastFrame(), c.lastFrame);
  }
}

// --record writes a frame's duration only when it changes, and the end mark where asked; nothing at
// all when it is off.
TEST(InputRecording, WritesADurationOnlyWhenItChanges) {
  sandbox::InputRecording recording(true);
  const double durations[] = {0.0, 0.25, 0.25, 0.25, 0.5, 0.5, 0.25};
  for (int frame = 0; frame < 7; ++frame) recording.addFrameTime(frame, durations[frame]);
  recording.add(6, sandbox::ReloadEvent{});
  recording.addEnd(6);
  EXPECT_EQ(recording.takeLines(),
            "{\"frame\":0,\"seconds\":0.0}\n{\"frame\":1,\"seconds\":0.25}\n{\"frame\":4,\"seconds\":0.5}\n"
            "{\"frame\":6,\"seconds\":0.25}\n{\"frame\":6,\"reload\":true}\n{\"end\":true,\"frame\":6}\n");
  EXPECT_EQ(recording.takeLines(), "");  // taken once
  recording.addFrameTime(7, 0.25);       // the same as the last one written, across takes
  EXPECT_EQ(recording.takeLines(), "");

  sandbox::InputRecording off;
  off.addFrameTime(0, 0.5);
  off.add(0, sandbox::ReloadEvent{});
  off.addEnd(0);
  EXPECT_EQ(off.takeLines(), "");
}

// The frame's duration: with --frames exactly 1/60 s; a replay's recorded one; the overlay shows
// that duration, or 1/60 s on a fixed clock; the game moves on by at most 0.1 s of it.
TEST(FrameClock, TheOverlayShowsTheDurationTheFrameAdvancedBy) {
  const struct {
    const char* label;
    bool fixedFrames, fixedClock;
    std::optional<double> scripted;
    double seconds, advance, shown;
  } cases[] = {
      {"--frames", true, false, std::nullopt, 1.0 / 60.0, 1.0 / 60.0, 1.0 / 60.0},
      {"a replay", false, false, 0.02, 0.02, 0.02, 0.02},
      {"a replay with --frames: the recorded duration", true, false, 0.03, 0.03, 0.03, 0.03},
      {"a fixed clock shows 1/60 s", false, true, 0.05, 0.05, 0.05, 1.0 / 60.0},
      {"a long stall moves the game 0.1 s", false, false, 0.5, 0.5, 0.1, 0.5},
      {"the first frame of a real-time run", false, false, std::nullopt, 0.0, 0.0, 0.0},
  };
  const auto t0 = sandbox::LiveClock::time_point{} + std::chrono::hours(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    sandbox::FrameClock clock(c.fixedFrames, c.fixedClock);
    const sandbox::FrameTick tick = clock.start(0, c.scripted, t0);
    EXPECT_EQ(tick.seconds, c.seconds);
    EXPECT_EQ(tick.advance, c.advance);
    EXPECT_EQ(tick.shown, c.shown);
    clock.finish({});
    ASSERT_EQ(clock.times().size(), 1u);
    EXPECT_GE(clock.times()[0].total, 0.0);
  }
  // A real-time run's later frame lasts the time since the frame before.
  sandbox::FrameClock clock;
  clock.start(0, std::nullopt, t0);
  clock.finish({});
  const sandbox::FrameTick later = clock.start(1, std::nullopt, t0 + std::chrono::milliseconds(40));
  EXPECT_DOUBLE_EQ(later.seconds, 0.04);
  EXPECT_DOUBLE_EQ(later.advance, 0.04);
}

// A long parse reports how far it has come, in order, and stops when told to.
TEST(InputScript, LongParseReportsProgressAndCanBeStopped) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "{\"frame\": " + std::to_string(i) + ", \"key\": \"R\", \"down\": true}\n";
  std::vector<std::size_t> seen;
  const auto events = sandbox::parseInputScript(text, "in.jsonl", [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, text.size());
    seen.push_back(done);
    return std::optional<sandbox::Failure>();
  });
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(events->size(), 10000u);
  ASSERT_EQ(seen.size(), 39u);  // every 256 lines
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LT(seen.back(), text.size());

  int calls = 0;
  const auto stopped = sandbox::parseInputScript(text, "in.jsonl", [&](std::size_t, std::size_t) {
    return ++calls == 3 ? std::optional(sandbox::Failure::interrupted("stopped", 15)) : std::nullopt;
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.failure().kind, sandbox::Failure::Kind::Interrupted);
  EXPECT_EQ(stopped.failure().signal, 15);
  EXPECT_EQ(calls, 3);
}

TEST(HeldInput, GamepadDeadZoneIsRoundAndStretched) {
  const struct {
    float x, y, lateral, vertical;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},
      {sandbox::kDeadZone, 0.0f, 0.0f, 0.0f},  // the edge counts as centred
      {0.08f, 0.08f, 0.0f, 0.0f},              // 0.113 long: still inside
      {0.56f, 0.0f, 0.5f, 0.0f},               // halfway between the edge and full
      {0.0f, -1.0f, 0.0f, -1.0f},              // full deflection stays full
      {1.0f, 1.0f, 0.70710677f, 0.70710677f},  // a corner is no longer than full
      {NAN, 0.5f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const sandbox::FlightInput in = sandbox::applyDeadZone(c.x, c.y);
    EXPECT_NEAR(in.lateral, c.lateral, 1e-5f);
    EXPECT_NEAR(in.vertical, c.vertical, 1e-5f);
  }
}

TEST(HeldInput, KeysRampSoATapIsNotAFullDeflection) {
  sandbox::HeldInput held;
  held.setKey(sandbox::StickKey::Right, true);
  held.advance(0.05);
  EXPECT_NEAR(held.current().lateral, 0.2f, 1e-6f);  // a 50 ms tap: a fifth
  EXPECT_TRUE(held.touched());
  held.advance(1.0);
  EXPECT_EQ(held.current().lateral, 1.0f);
  held.setKey(sandbox::StickKey::Right, false);
  held.advance(0.0625);
  EXPECT_NEAR(held.current().lateral, 0.5f, 1e-6f);  // back twice as fast
  EXPECT_FALSE(held.touched());
  held.setKey(sandbox::StickKey::Up, true);
  held.setKey(sandbox::StickKey::Left, true);
  held.advance(0.0625);
  EXPECT_NEAR(held.current().lateral, 0.0f, 1e-6f);  // reversing passes the centre at the return rate
  EXPECT_NEAR(held.current().vertical, 0.25f, 1e-6f);
  // Both keys of an axis cancel; a gamepad stick out of its dead zone wins over the keys.
  held.setKey(sandbox::StickKey::Down, true);
  held.advance(1.0);
  EXPECT_EQ(held.current().vertical, 0.0f);
  held.setGamepadStick(0.0f, 1.0f);
  EXPECT_EQ(held.current().vertical, 1.0f);
  EXPECT_EQ(held.current().lateral, 0.0f);
}

// A changed file is taken once it has stayed the same for the quiet period, and only once; a file
// that is missing is waited for. Each step gives the file as it is at a time (ms from the start).
// Left Shift or the pad's X holds free air roll, Q/E or the shoulders left and right, on the keys
// and the pad alike; free wins over a direction, left and right together cancel.
TEST(HeldInput, AirRollButtonsHeldAloneAndTogether) {
  using sandbox::AirRoll;
  using sandbox::AirRollButton;
  EXPECT_EQ(sandbox::airRollKey(SDLK_LSHIFT), AirRollButton::Free);
  EXPECT_EQ(sandbox::airRollKey(SDLK_q), AirRollButton::Left);
  EXPECT_EQ(sandbox::airRollKey(SDLK_e), AirRollButton::Right);
  EXPECT_EQ(sandbox::airRollKey(SDLK_RSHIFT), std::nullopt);
  EXPECT_EQ(sandbox::airRollKey(SDLK_w), std::nullopt);
  const struct {
    const char* label;
    sandbox::AirRollButtons keys, pad;
    AirRoll held;
  } cases[] = {
      {"nothing", {false, false, false}, {false, false, false}, AirRoll::none},
      {"Shift", {true, false, false}, {false, false, false}, AirRoll::free},
      {"Q", {false, true, false}, {false, false, false}, AirRoll::left},
      {"E", {false, false, true}, {false, false, false}, AirRoll::right},
      {"pad X", {false, false, false}, {true, false, false}, AirRoll::free},
      {"pad left shoulder", {false, false, false}, {false, true, false}, AirRoll::left},
      {"pad right shoulder", {false, false, false}, {false, false, true}, AirRoll::right},
      {"Q and E cancel", {false, true, true}, {false, false, false}, AirRoll::none},
      {"Q and the right shoulder cancel", {false, true, false}, {false, false, true}, AirRoll::none},
      {"free wins over left", {true, true, false}, {false, false, false}, AirRoll::free},
      {"pad free wins over E", {false, false, true}, {true, false, false}, AirRoll::free},
      {"all three: free", {true, true, true}, {true, true, true}, AirRoll::free},
      {"Q on both", {false, true, false}, {false, true, false}, AirRoll::left},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    sandbox::HeldInput held;
    for (int b = 0; b < 3; ++b) held.setAirRollKey(AirRollButton(b), c.keys[b]);
    held.setGamepadAirRoll(c.pad);
    EXPECT_EQ(held.current().airRoll, c.held);
    const bool any = c.keys != sandbox::AirRollButtons{} || c.pad != sandbox::AirRollButtons{};
    EXPECT_EQ(held.touched(), any);           // a held button takes the car over from a playback
    EXPECT_EQ(held.current().lateral, 0.0f);  // the stick is not moved by them
    held.releaseAll();
    EXPECT_EQ(held.current().airRoll, AirRoll::none);
    EXPECT_FALSE(held.touched());
  }
}

TEST(FrameStats, NearestRankQuantilesAndTheLastLine) {
  EXPECT_EQ(sandbox::quantile({}, 0.5), 0.0);
  EXPECT_EQ(sandbox::quantile({3.0, 1.0, 2.0}, 0.5), 2.0);
  EXPECT_EQ(sandbox::quantile({4.0, 1.0, 3.0, 2.0}, 0.5), 2.0);
  std::vector<double> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(sandbox::quantile(hundred, 0.99), 99.0);
  EXPECT_EQ(sandbox::quantile(hundred, 1.0), 100.0);

  std::vector<sandbox::FrameTimes> frames(100, sandbox::FrameTimes{10.0, 0.5, 0.25});
  frames[7].total = 40.0;
  const std::string report = sandbox::statsReport(frames);
  EXPECT_EQ(report.substr(report.rfind('\n', report.size() - 2) + 1),
            "live: 100 frames, median 10.00 ms, p99 10.00 ms\n");
  EXPECT_NE(report.find("plugin's share: median 0.750 ms a frame (7.5 % of the median frame)"), std::string::npos)
      << report;
}

// The saved file is a config the host (and --config) reads back to the same values.
TEST(SavedSettings, ReadBackAsConsoleLinesGiveTheSameValues) {
  // One host at a time: the module holds one plugin object.
  sandbox::SandboxHost host;
  auto plugin = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), host);
  ASSERT_TRUE(plugin) << plugin.error();
  for (const char* line :
       {"qdr_ar2_l #10203040", "qdr_segmentnum 7", "qdr_highlighter 1", "qdr_segmentLinecolor (1, 2, 3.5, 4)"})
    ASSERT_TRUE(host.cvars().runConsoleLine(line)) << line;
  const std::string saved = sandbox::savedSettings(host.cvars());
  EXPECT_NE(saved.find("qdr_segmentnum \"7\"\n"), std::string::npos) << saved;
  plugin->reset();

  sandbox::SandboxHost other;
  auto second = sandbox::LoadedPlugin::load(sandbox::defaultModulePath(), other);
  ASSERT_TRUE(second) << second.error();
  std::size_t lines = 0;
  for (std::size_t at = 0, end; (end = saved.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
    ASSERT_TRUE(other.cvars().runConsoleLine(saved.substr(at, end - at))) << saved.substr(at, end - at);
  EXPECT_EQ(lines, 25u);
  for (const sandbox::ConsoleVariable* var : host.cvars().all()) {
    SCOPED_TRACE(var->registration.name);
    EXPECT_EQ(other.cvars().find(var->registration.name)->text, var->text);
  }
}

// A config write-protected while the session ran is still not replaced at its end: the save is
// refused (the environment's), the other outputs are written, and the config stays as it was.
TEST(LiveOutputs, ASaveOntoAConfigWriteProtectedDuringTheSessionIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("spindrel-live-outputs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string config = (dir / "p.cfg").string();
  std::ofstream(config) << "bind F2 \"togglemenu settings\"\n";
  sandbox::LiveOptions options;
  options.savePath = config;
  options.recordPath = (dir / "r.jsonl").string();
  auto outputs = sandbox::LiveOutputs::open(options);
  ASSERT_TRUE(outputs) << outputs.error();
  fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const auto saved = outputs->write("--save", "qdr_segmentnum \"7\"\n");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.failure().kind, sandbox::Failure::Kind::Environment);
  EXPECT_EQ(saved.error(), "spindrel-sandbox live: --save: " + config +
                               ": the file is write-protected (mode 0444); left as it is: make it writable or save "
                               "elsewhere");
  EXPECT_TRUE(outputs->write("--record", "{}\n"));
  std::ifstream in(config);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bind F2 \"togglemenu settings\"\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"p.cfg", "r.jsonl"}));  // no temporary file left
  fs::remove_all(dir);
}

// A console table as a module registers it: name and default, and the values someone set since.
sandbox::ConsoleVariables table(std::initializer_list<std::pair<const char*, const char*>> registered,
                                std::initializer_list<std::pair<const char*, const char*>> set = {}) {
  sandbox::ConsoleVariables cvars;
  for (const auto& [name, value] : registered) {
    sandbox::CvarRegistration registration;
    registration.name = name;
    registration.defaultValue = value;
    cvars.registerCvar(registration);
  }
  for (const auto& [name, value] : set) EXPECT_TRUE(cvars.setFromText(name, value)) << name;
  return cvars;
}

using Values = std::vector<std::pair<std::string, std::string>>;

// The player's values outlive a module that lacks them, and a module's defaults never replace them:
// the real module with two values set, one that registers only qdr_segmentnum, the real one again.
TEST(PlayerValues, KeptThroughAModuleThatLacksThemAndNeverTakenFromDefaults) {
  sandbox::PlayerValues values;
  values.takeSet(table({{"qdr_ar2_l", "#FF6601"}, {"qdr_segmentoffset", "55"}, {"qdr_segmentnum", "4"}},
                       {{"qdr_ar2_l", "#00FF00"}, {"qdr_segmentoffset", "60"}}));
  EXPECT_EQ(values.values(), (Values{{"qdr_ar2_l", "#00FF00"}, {"qdr_segmentoffset", "60"}}));

  values.takeSet(table({{"qdr_segmentnum", "9"}}));  // nothing set: nothing taken, nothing lost
  EXPECT_EQ(values.values(), (Values{{"qdr_ar2_l", "#00FF00"}, {"qdr_segmentoffset", "60"}}));
  values.takeSet(table({{"qdr_segmentnum", "9"}}, {{"qdr_segmentnum", "6"}}));
  // The real module's defaults, where its variables are not set, change nothing; a later value of a
  // name replaces its text in its place.
  values.takeSet(table({{"qdr_ar2_l", "#FF6601"}, {"qdr_segmentoffset", "55"}, {"qdr_segmentnum", "4"}},
                       {{"qdr_ar2_l", "#112233"}}));
  EXPECT_EQ(values.values(), (Values{{"qdr_ar2_l", "#112233"}, {"qdr_segmentoffset", "60"}, {"qdr_segmentnum", "6"}}));
  ASSERT_NE(values.find("qdr_segmentoffset"), nullptr);
  EXPECT_EQ(*values.find("qdr_segmentoffset"), "60");
  EXPECT_EQ(values.find("qdr_segmentsize"), nullptr);
  // A value kept by hand (typed while no plugin was loaded) takes its place like any other.
  values.keep("qdr_segmentsize", "30");
  values.keep("qdr_segmentoffset", "61");
  EXPECT_EQ(
      values.values(),
      (Values{
          {"qdr_ar2_l", "#112233"}, {"qdr_segmentoffset", "61"}, {"qdr_segmentnum", "6"}, {"qdr_segmentsize", "30"}}));
  EXPECT_EQ(*values.find("qdr_segmentsize"), "30");
}

// --save writes the values in force and, for every kept name the running module lacks, the kept text
// exactly; onto a player's config only the plugin's lines change.
TEST(PlayerValues, SaveWritesKeptValuesTheRunningModuleLacks) {
  sandbox::PlayerValues values;
  values.takeSet(table({{"qdr_ar2_l", "#FF6601"}, {"qdr_segmentoffset", "55"}},
                       {{"qdr_ar2_l", "#00FF00"}, {"qdr_segmentoffset", "60"}}));
  const sandbox::ConsoleVariables partial = table({{"qdr_segmentnum", "9"}});
  const sandbox::ConsoleVariables saved = values.withKept(partial);
  Values written;
  for (const sandbox::ConsoleVariable* var : saved.all()) {
    written.emplace_back(var->registration.name, var->text);
    EXPECT_TRUE(var->registration.name == "qdr_segmentnum" || var->set) << var->registration.name;
  }
  EXPECT_EQ(written, (Values{{"qdr_segmentnum", "9"}, {"qdr_ar2_l", "#00FF00"}, {"qdr_segmentoffset", "60"}}));
  EXPECT_EQ(partial.all().size(), 1u);  // the module's own table is left alone

  const std::string config =
      (std::filesystem::path(testing::TempDir()) / ("player_values_" + std::to_string(::getpid()) + ".cfg")).string();
  { std::ofstream(config, std::ios::binary) << "bind F2 \"togglemenu settings\"\nqdr_ar2_l \"#FF6601\"\n"; }
  auto text = sandbox::savedConfigText(saved, config);
  std::filesystem::remove(config);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "bind F2 \"togglemenu settings\"\nqdr_ar2_l \"#00FF00\"\nqdr_segmentnum \"9\"\nqdr_segmentoffset \"60\"\n");
}

TEST(LiveFlight, TakingOverKeepsTheSpinAndTheChaseCamera) {
  for (const std::int32_t yaw : {0, 8192, -20000, 32767}) {
    SCOPED_TRACE(yaw);
    const Vector car{100.0f, -50.0f, 600.0f};
    EXPECT_NEAR(sandbox::chaseHeading(sandbox::ChaseCamera::follow(car, yaw), car), yaw, 2);
  }
  // A played-back frame spinning the car about all three axes; touching the stick takes it over with
  // the same spin.
  sandbox::Scenario playback;
  sandbox::ScenarioFrame frame;
  sandbox::FlightModel model(Rotator{0, 8192, 0});
  model.advance(0.5, {1.0f, 0.5f, sandbox::AirRoll::left});
  frame.state.car = sandbox::CarState{{0, 0, 600}, model.rotator(), model.angularVelocity(), {}};
  frame.state.camera = sandbox::ChaseCamera::follow({0, 0, 600}, 8192);
  playback.frames = {frame, frame};
  sandbox::LiveFlight flight(playback);
  EXPECT_TRUE(flight.playingBack());
  const sandbox::LiveFrame first = flight.next(1.0 / 60, {}, false);
  EXPECT_EQ(first.state.car->rotation.Yaw, frame.state.car->rotation.Yaw);
  const sandbox::LiveFrame taken = flight.next(0.0, {}, true);
  EXPECT_FALSE(flight.playingBack());
  const Vector w = taken.state.car->angularVelocity, expected = model.angularVelocity();
  EXPECT_NEAR(w.X, expected.X, 1e-3f);
  EXPECT_NEAR(w.Y, expected.Y, 1e-3f);
  EXPECT_NEAR(w.Z, expected.Z, 1e-3f);
  EXPECT_EQ(taken.state.camera->rotation.Yaw, frame.state.camera->rotation.Yaw);
  flight.reset();
  EXPECT_EQ(flight.next(0.0, {}, false).state.car->rotation.Yaw, frame.state.car->rotation.Yaw);
}

}  // namespace

namespace {

// The window clears the ground as a band of rows only while the horizon runs straight across.
TEST(LivePainter, GroundIsABandOfRowsOnlyWithoutCameraRoll) {
  sandbox::GameState state;
  state.canvasSize = Vector2{1280, 720};
  auto rowsOf = [&state] { return sandbox::fullWidthRows(sandbox::buildScene(state, {}, 0)); };
  const auto sky = rowsOf();  // no camera: all sky, no rows
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->top, sky->bottom);
  state.camera = sandbox::ChaseCamera::follow(Vector{0, 0, 600}, 0);
  const auto rows = rowsOf();
  ASSERT_TRUE(rows);
  EXPECT_GT(rows->top, 0);  // the chase camera looks down a little: the horizon is above the centre
  EXPECT_LT(rows->top, 360);
  EXPECT_EQ(rows->bottom, 720);
  state.camera->rotation.Roll = 3000;
  EXPECT_GE(sandbox::buildScene(state, {}, 0).ground.size(), 3u);
  EXPECT_FALSE(rowsOf());
  state.camera->rotation = Rotator{16000, 0, 0};  // looking up: no ground in view
  EXPECT_TRUE(sandbox::buildScene(state, {}, 0).ground.empty());
  const auto none = rowsOf();
  ASSERT_TRUE(none);
  EXPECT_EQ(none->top, none->bottom);
}

}  // namespace
