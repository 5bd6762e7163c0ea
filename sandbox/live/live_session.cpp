#include "sandbox/live/live_session.h"

#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/live/input_script.h"
#include "sandbox/live/live_console.h"
#include "sandbox/live/live_flight.h"
#include "sandbox/live/live_input.h"
#include "sandbox/live/live_outputs.h"
#include "sandbox/live/live_overlay.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/live/live_window.h"
#include "sandbox/live/module_watch.h"
#include "sandbox/live/player_values.h"
#include "sandbox/render/preview_render.h"
#include "sandbox/render/scene.h"
#include "sandbox/scenario/config_file.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/world/flown_scenario.h"

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kMaxFrameSeconds = 0.1;  // a longer stall (a dragged window) does not fling the car

// The first frames a playback shows come at this rate, the display's usual one.
constexpr int kPlaybackFps = 60;

}  // namespace

struct LiveSession::State {
  LiveOptions options;
  LiveHooks hooks;
  PlayerValues values;
  std::unique_ptr<LiveModule> module;
  std::unique_ptr<LiveWindow> window;
  LiveFlight flight;
  HeldInput held;
  Gamepads pads;
  ScriptFeed script;
  ConsoleLine console;

  int frame = 0;
  bool quit = false;
  bool paused = false;
  bool settingsOpen = false;
  bool screenshotWanted = false;
  bool reloadWanted = false;          // F5: the reload comes before the plugin draws
  std::size_t moduleLinesShown = 0;   // of LiveModule::lines()
  bool faultTold = false;             // the running plugin failed (threw, or its child died), and the window said so
  GameState shown;                    // the game state of the frame shown last
  std::optional<Scene> lastGood;      // the scene drawn last: while the plugin is stopped, the last it drew
  std::optional<PageFrame> lastPage;  // likewise, the settings page
  bool pageWantsText = false;         // a text field of the settings page has the keyboard
  std::string notice;                 // the last thing the window has to say (screenshot written, pad connected)
  std::vector<FrameTimes> times;
  Clock::time_point lastFrameStart{};
  std::optional<LiveOutputs> outputs;
  std::vector<Failure> failures;        // outputs that could not be written, a script that could not be fed
  int stopSignal = 0;                   // a signal ended the run
  std::vector<ScriptedEvent> recorded;  // --record
  std::optional<float> padX, padY;      // the pad's stick as last recorded

  void handleEvent(const SDL_Event& event);
  void handleKey(const SDL_KeyboardEvent& key);
  void takeScreenshot();
  void writeLastFrame();
  // --record: an input as it reached the window, at this frame.
  template <typename Event>
  void record(Event event) {
    if (options.recordPath.empty()) return;
    ScriptedEvent& added = recorded.emplace_back();
    added.frame = frame;
    added.event.template emplace<Event>(std::move(event));
  }
  void recordInput(const SDL_Event& event);
  void recordPad();
  // Every reload of the module: F5, a module file settled or built, "plugin reload" on the console
  // line, a script's reload event. --record writes it as a reload event, except one asked by a console
  // line (`byLine`): that is recorded as the line, which asks again when it is replayed.
  void reload(bool byLine = false);
  // The console line's plugin commands (plugin load|unload|reload NAME): true when it was one.
  bool runPluginCommand(const std::string& line);
  // A console line as the console line (F6) runs it: a plugin command, or "name value" in the child.
  Result<std::string> runLine(const std::string& line);
  // A call into the child failed: one line, once until the next load; a dead child's line names the
  // hook, the frame and the cause.
  void pluginFailed(const Failure& failure);
  // The frame's own console values (a played back frame's "cvars"), in the child.
  Result<void> applyFrameCvars(const CvarAssignments& cvars);
  // What the module had to say since last time: on screen, in the console and on standard output.
  void showModuleLines();
  // One line on screen, in the console and on standard output.
  void tell(const std::string& line);
};

void LiveSession::State::handleKey(const SDL_KeyboardEvent& key) {
  const bool down = key.type == SDL_KEYDOWN;
  const SDL_Keycode code = key.keysym.sym;
  // A key let go always lets go of the stick, wherever the keyboard went meanwhile.
  if (!down) {
    if (const auto stick = stickKey(code)) held.setKey(*stick, false);
    return;
  }
  // F5 and F12 work wherever the keyboard is: the console line takes no function keys.
  if (code == SDLK_F5) {
    if (key.repeat == 0) reloadWanted = true;
    return;
  }
  if (code == SDLK_F12) {
    screenshotWanted = true;
    return;
  }
  if (console.isOpen()) {
    const auto run = [this](const std::string& line) { return runLine(line); };
    if (auto line = console.pressKey(code, run)) record(ConsoleEvent{std::move(*line)});
    return;
  }
  if (key.repeat != 0) return;
  switch (code) {
    case SDLK_ESCAPE:
      quit = true;
      return;
    case SDLK_F2:
      settingsOpen = !settingsOpen;
      return;
    case SDLK_F6:
      console.open();
      held.releaseAll();
      return;
    default:
      break;
  }
  // The settings page may be taking text (a slider's text entry).
  if (settingsOpen && pageWantsText) return;
  if (code == SDLK_r) {
    flight.reset();
  } else if (code == SDLK_SPACE) {
    paused = !paused;
  } else if (const auto stick = stickKey(code)) {
    held.setKey(*stick, true);
  }
}

void LiveSession::State::recordInput(const SDL_Event& event) {
  if (options.recordPath.empty()) return;
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    const SDL_Keycode code = event.key.keysym.sym;
    // What the console line takes is recorded as the line it runs, F5 as the reload it asks for; a
    // held key's repeats change nothing.
    const bool consoleTakes =
        console.isOpen() && (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_BACKSPACE);
    if (!consoleTakes && code != SDLK_F5 && (event.key.repeat == 0 || code == SDLK_F12) &&
        SDL_GetKeyName(code)[0] != '\0')
      record(KeyEvent{code, event.type == SDL_KEYDOWN});
  } else if (event.type == SDL_MOUSEMOTION) {
    record(MouseEvent{event.motion.x, event.motion.y, std::nullopt});
  } else if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
             event.button.button == SDL_BUTTON_LEFT) {
    record(MouseEvent{event.button.x, event.button.y, event.type == SDL_MOUSEBUTTONDOWN});
  }
}

// The pad's stick, raw, whenever it moved: replayed on SDL's virtual gamepad, it reads the same.
void LiveSession::State::recordPad() {
  if (options.recordPath.empty() || !pads.any()) return;
  const FlightInput raw = pads.leftStick();
  const float x = raw.lateral, y = -raw.vertical;
  if (padX != x) record(AxisEvent{SDL_CONTROLLER_AXIS_LEFTX, x});
  if (padY != y) record(AxisEvent{SDL_CONTROLLER_AXIS_LEFTY, y});
  padX = x;
  padY = y;
}

void LiveSession::State::reload(bool byLine) {
  if (!byLine) record(ReloadEvent{});
  module->reload(Clock::now());
  faultTold = false;
  showModuleLines();
}

bool LiveSession::State::runPluginCommand(const std::string& line) {
  const PluginProcess* before = module->plugin().process();
  if (!module->runCommand(line, Clock::now(), [this] { reload(true); })) return false;
  if (module->plugin().process() != before) faultTold = false;
  showModuleLines();
  return true;
}

Result<std::string> LiveSession::State::runLine(const std::string& line) {
  if (runPluginCommand(line)) return std::string();
  PluginProcess* child = module->running();
  if (child == nullptr)
    return Failure::badInput(module->plugin().stopped() ? "the plugin has stopped: F5 or plugin load starts it again"
                                                        : "no plugin is loaded: F5 or plugin load loads it");
  if (auto done = child->runConsoleLine(line); !done) {
    if (child->dead()) pluginFailed(done.failure());
    return done.failure();
  }
  module->plugin().takePlayerValues();
  if (const auto space = line.find_first_of(" \t"); space != std::string::npos)
    if (const ConsoleVariable* var = child->cvars().find(trim(std::string_view(line).substr(0, space))))
      return fmt::format("{} = {}", var->registration.name, var->text);
  return std::string();
}

void LiveSession::State::pluginFailed(const Failure& failure) {
  // A signal that cut a wait for the child short ends the run; it is no fault of the plugin's.
  if (failure.kind == Failure::Kind::Interrupted) return;
  if (std::exchange(faultTold, true)) return;
  module->note(failure.message);
  showModuleLines();
}

Result<void> LiveSession::State::applyFrameCvars(const CvarAssignments& cvars) {
  PluginProcess* child = module->running();
  for (const auto& [name, value] : cvars) {
    if (child == nullptr || child->dead()) return {};
    if (auto done = child->setFromText(name, value); !done) {
      if (child->dead()) pluginFailed(done.failure());
      return Failure::badInput(fmt::format("cvars.{}: {}", printableText(name), done.error()));
    }
  }
  return {};
}

void LiveSession::State::showModuleLines() {
  const auto& lines = module->lines();
  for (; moduleLinesShown < lines.size(); ++moduleLinesShown) tell(lines[moduleLinesShown]);
}

void LiveSession::State::tell(const std::string& line) {
  notice = line;
  console.say(line);
  std::printf("live: %s\n", line.c_str());
  std::fflush(stdout);
}

void LiveSession::State::handleEvent(const SDL_Event& event) {
  recordInput(event);  // before handling: the console line's state decides what is recorded
  window->processEvent(event);
  switch (event.type) {
    case SDL_QUIT:
      quit = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      handleKey(event.key);
      break;
    case SDL_TEXTINPUT:
      console.type(event.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto said = pads.handleEvent(event)) notice = std::move(*said);
      break;
    default:
      break;
  }
}

// F12: a screenshot under a free name in --screenshots-dir. A failure is told and the run goes on.
void LiveSession::State::takeScreenshot() {
  const std::string path = freeScreenshotName(options.screenshotsDir);
  const Vector2 size = window->size();
  auto png = pngBytes(RgbPicture{size.X, size.Y, window->readPixels()});
  Result<void> written = png ? writeOutputFile(path, *png) : Result<void>(png.failure());
  if (!written) {
    notice = written.error();
    if (hooks.messages != nullptr) {
      std::fprintf(hooks.messages, "spindrel-sandbox live: F12 screenshot: %s\n", written.error().c_str());
      std::fflush(hooks.messages);
    }
    return;
  }
  notice = "screenshot: " + path;
  std::printf("live: %s\n", notice.c_str());
  std::fflush(stdout);
}

// --screenshot: the last frame.
void LiveSession::State::writeLastFrame() {
  if (options.screenshotPath.empty()) return;
  const Vector2 size = window->size();
  auto png = pngBytes(RgbPicture{size.X, size.Y, window->readPixels()});
  Result<void> written = png ? outputs->write("--screenshot", *png) : Result<void>(png.failure());
  if (!written) failures.push_back(written.failure());
}

LiveSession::LiveSession(std::unique_ptr<State> state) : s_(std::move(state)) {}

LiveSession::~LiveSession() {
  if (!s_) return;
  // The plugin goes before the window: its page may still point at the window's ImGui context.
  s_->module.reset();
}

namespace {

// Reports a long parse on `messages` about once a second, and stops it when a signal asks to.
ParseProgress parseProgress(const LiveHooks& hooks, const std::string& path) {
  auto last = std::make_shared<Clock::time_point>(Clock::now());
  return [hooks, path, last](std::size_t done, std::size_t total) -> std::optional<Failure> {
    if (hooks.interruptSignal)
      if (const int signal = hooks.interruptSignal(); signal != 0)
        return Failure::interrupted(
            fmt::format("spindrel-sandbox live: stopped while reading {}; nothing written", printableText(path)),
            signal);
    if (hooks.messages != nullptr && Clock::now() - *last >= std::chrono::seconds(1)) {
      *last = Clock::now();
      std::fprintf(hooks.messages, "%s: reading, %zu of %zu MB (%zu %%)\n", printableText(path).c_str(), done >> 20,
                   total >> 20, total > 0 ? done * 100 / total : 100);
      std::fflush(hooks.messages);
    }
    return std::nullopt;
  };
}

}  // namespace

Result<std::unique_ptr<LiveSession>> LiveSession::start(const LiveOptions& options, LiveHooks hooks) {
  std::optional<FlownScenario> loaded;
  if (!options.scenarioPath.empty()) {
    auto scenario = loadFlownScenario(options.scenarioPath, kPlaybackFps);
    if (!scenario) return scenario.failure();
    loaded = std::move(*scenario);
  }
  std::vector<ScriptedEvent> script;
  if (!options.inputPath.empty()) {
    auto events = loadInputScript(options.inputPath, parseProgress(hooks, options.inputPath));
    if (!events) return events.failure();
    script = std::move(*events);
  }

  auto state = std::make_unique<State>();
  state->options = options;
  state->hooks = std::move(hooks);
  State* raw = state.get();
  state->script.load(std::move(script), options.inputPath, [raw] { raw->reload(); });
  const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  PluginProcessOptions process;
  process.stopRequested = state->hooks.interruptSignal;  // a stop never waits on plugin code
  auto module = LiveModule::load(modulePath, state->values, options.buildStatus, process);
  if (!module) return module.failure();
  state->module = std::move(*module);
  PluginProcess& child = *state->module->running();
  ConsoleSetup console;
  console.command = "live";
  console.previewGuides = true;
  console.configPath = options.configPath;
  console.sets = options.sets;
  if (loaded) {
    console.scenarioSource = loaded->source;
    console.scenarioCvars = loaded->scenario.cvars;
    console.laterCvars = loaded->laterCvars;
  }
  if (auto done = setUpConsole(child, console, stderr); !done) return done.failure();
  state->module->plugin().takePlayerValues();
  if (loaded) {
    state->flight = LiveFlight(std::move(loaded->scenario));
  }

  WindowFailure windowFailure;
  state->window =
      LiveWindow::open(fmt::format("spindrel live - {}", child.descriptor().pluginName), options.size, windowFailure);
  if (!state->window) return Failure::environment("spindrel-sandbox live: " + windowFailure.message);
  // Output files are checked once the window is up (a display that fails writes nothing) and before
  // the first frame, so that no run is lost to an output that could never be written.
  auto outputs = LiveOutputs::open(options);
  if (!outputs) return outputs.failure();
  state->outputs.emplace(std::move(*outputs));
  child.recorder().clear();
  return std::unique_ptr<LiveSession>(new LiveSession(std::move(state)));
}

bool LiveSession::runFrame() {
  State& s = *s_;
  if (s.quit) return false;
  const auto start = Clock::now();
  const double realSeconds = s.frame == 0 ? 0.0 : std::chrono::duration<double>(start - s.lastFrameStart).count();
  // The frame's time: a replayed session's recorded one, else 1/60 s with --frames, else the real one.
  const std::optional<double> scripted = s.script.frameSeconds(s.frame);
  const double frameTime = scripted ? *scripted : s.options.frames > 0 ? kScriptedFrameSeconds : realSeconds;
  const double seconds = std::min(kMaxFrameSeconds, frameTime);
  const double shownTime = s.options.fixedClock ? kScriptedFrameSeconds : scripted ? *scripted : realSeconds;
  const double fps = shownTime > 0.0 ? 1.0 / shownTime : 0.0;
  // The frames so far go to --record's file now: if the command dies, it loses only the frame it is in.
  if (!s.recorded.empty()) {
    std::string lines;
    for (const ScriptedEvent& event : s.recorded) lines += scriptLine(event) + "\n";
    s.outputs->append("--record", lines);
    s.recorded.clear();
  }
  s.record(FrameTime{frameTime});
  s.lastFrameStart = start;

  auto drain = [&s] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) s.handleEvent(event);
  };
  if (auto fed = s.script.feed(s.frame, s.window->windowId(), s.console.isOpen(), drain); !fed) {
    s.failures.push_back(fed.failure());
    s.quit = true;
  }
  drain();
  // A signal ends the run as Esc does: this frame is the last, and the outputs are written.
  if (s.hooks.interruptSignal)
    if (const int signal = s.hooks.interruptSignal(); signal != 0) {
      s.stopSignal = signal;
      s.quit = true;
    }
  const FlightInput stick = s.console.isOpen() ? FlightInput{} : s.pads.leftStick();
  s.held.setGamepadStick(stick.lateral, stick.vertical);
  s.recordPad();
  // Before the plugin draws: the frame after a reload is the new plugin's.
  if (std::exchange(s.reloadWanted, false) || s.module->poll(Clock::now())) s.reload();
  s.showModuleLines();
  if (!s.paused) s.held.advance(seconds);
  const FlightInput input = s.held.current();
  // While a dead child's last frame stays on screen, the car waits for the next plugin with it.
  const bool frozen = s.module->plugin().stopped();
  LiveFrame shown = s.paused || frozen ? s.flight.repeat() : s.flight.next(seconds, input, s.held.touched());
  const Vector2 canvas = s.window->size();
  shown.state.canvasSize = canvas;
  s.shown = shown.state;

  FrameTimes times;
  if (PluginProcess* child = s.module->running()) {
    if (auto done = s.applyFrameCvars(shown.cvars); !done) s.notice = done.error();  // checked at start
    child->game() = shown.state;
    child->recorder().clear();
    const auto drawableStart = Clock::now();
    auto drawn = child->runFrame(s.frame);
    times.drawable = millisecondsSince(drawableStart);
    // After a failing drawable no drawable of the plugin is called again; a reload brings them back.
    if (!drawn) s.pluginFailed(drawn.failure());
  }

  s.window->beginFrame();
  ImDrawList& background = *ImGui::GetBackgroundDrawList();
  PluginProcess* child = s.module->running();
  const bool dead = s.module->plugin().stopped();
  static const std::vector<CallRecord> noCalls;
  if (!dead || !s.lastGood)
    s.lastGood = buildScene(shown.state, child != nullptr ? child->recorder().calls() : noCalls, s.frame);
  const Scene& scene = *s.lastGood;
  const auto groundRows = fullWidthRows(scene);
  drawScene(background, scene, groundRows.has_value());
  OverlayFacts facts;
  facts.fps = fps;
  if (shown.state.car) {
    facts.input = FlightInput{shown.state.car->input.Steer, shown.state.car->input.Pitch};
    facts.spin = shown.state.car->angularVelocity;
  }
  facts.source = s.flight.playingBack() ? "playback" : (s.pads.any() && s.held.touched() ? "gamepad" : "keys");
  facts.paused = s.paused;
  facts.module = s.module->status(s.options.fixedClock);
  facts.reloaded = s.module->recentlyReloaded(Clock::now());
  facts.notice = s.notice;
  facts.cvars = &s.module->plugin().cvars();
  facts.shown = &shown.state;
  facts.pageOpen = s.settingsOpen;
  drawOverlay(facts);
  const PagePlace place = settingsPagePlace(float(canvas.X));
  const PageInput pageInput = s.window->pageInput(place.x, place.y, seconds, !s.console.isOpen());
  if (s.settingsOpen && child != nullptr && child->hasSettingsPage()) {
    const auto pageStart = Clock::now();
    auto page = child->drawSettings(pageInput);
    times.settings = millisecondsSince(pageStart);
    if (page) {
      s.pageWantsText = page->wantsText;
      s.settingsOpen = page->open;
      s.lastPage = std::move(*page);
    } else {
      s.pluginFailed(page.failure());
    }
  }
  if (child != nullptr) s.module->plugin().takePlayerValues();
  // A page that failed or whose child died stays as it was last drawn.
  if (s.settingsOpen && s.lastPage && (child != nullptr ? child->hasSettingsPage() : dead)) {
    s.window->drawPage(*s.lastPage, place.x, place.y);
    s.lastPage->atlas.reset();  // uploaded once
  }
  if (s.console.isOpen()) s.console.draw();
  const CanvasRows rows = groundRows.value_or(CanvasRows{});
  s.window->render({scene.sky.r, scene.sky.g, scene.sky.b}, rows.top, rows.bottom,
                   {scene.groundColor.r, scene.groundColor.g, scene.groundColor.b});

  ++s.frame;
  const std::optional<int> lastTimed = s.script.lastTimedFrame();
  const bool last =
      s.quit || (s.options.frames > 0 && s.frame >= s.options.frames) || (lastTimed && s.frame > *lastTimed);
  if (s.screenshotWanted) {
    s.screenshotWanted = false;
    s.takeScreenshot();
  }
  if (last) s.writeLastFrame();
  s.window->swap();
  times.total = millisecondsSince(start);
  s.times.push_back(times);
  return !last;
}

Result<void> LiveSession::finish() {
  State& s = *s_;
  if (!s.options.savePath.empty()) {
    // Saved onto an existing config, only the plugin's lines change: a player's binds stay. A value
    // the player set is saved whether or not the module running now has its variable.
    s.module->plugin().takePlayerValues();
    auto text = savedConfigText(s.values.withKept(s.module->plugin().cvars()), s.options.savePath);
    Result<void> written = text ? s.outputs->write("--save", *text) : Result<void>(text.failure());
    if (!written) s.failures.push_back(written.failure());
  }
  if (!s.options.recordPath.empty()) {
    std::string script;
    for (const ScriptedEvent& event : s.recorded) script += scriptLine(event) + "\n";
    if (auto written = s.outputs->write("--record", script); !written) s.failures.push_back(written.failure());
  }
  // One line for each output that failed; the command's own line is the first failure, or the stop.
  const std::size_t told = s.stopSignal != 0 ? 0 : 1;
  for (std::size_t i = told; i < s.failures.size(); ++i)
    if (s.hooks.messages != nullptr) std::fprintf(s.hooks.messages, "%s\n", s.failures[i].message.c_str());
  if (s.stopSignal != 0)
    return Failure::interrupted(fmt::format("spindrel-sandbox live: stopped by SIG{}", ::sigabbrev_np(s.stopSignal)),
                                s.stopSignal);
  if (!s.failures.empty()) return s.failures.front();
  return {};
}

const std::vector<Failure>& LiveSession::failures() const { return s_->failures; }
const std::vector<FrameTimes>& LiveSession::times() const { return s_->times; }
int LiveSession::frames() const { return s_->frame; }
bool LiveSession::settingsOpen() const { return s_->settingsOpen; }
bool LiveSession::consoleOpen() const { return s_->console.isOpen(); }
LiveModule& LiveSession::module() { return *s_->module; }
const ConsoleVariables& LiveSession::cvars() const { return s_->module->plugin().cvars(); }
const PlayerValues& LiveSession::playerValues() const { return s_->values; }
Result<std::string> LiveSession::runConsoleLine(const std::string& line) { return s_->runLine(line); }
const GameState& LiveSession::shown() const { return s_->shown; }

const Scene& LiveSession::scene() const {
  static const Scene none;
  return s_->lastGood ? *s_->lastGood : none;
}

const std::vector<CallRecord>& LiveSession::calls() const {
  static const std::vector<CallRecord> none;
  PluginProcess* child = s_->module->plugin().process();
  return child != nullptr ? child->recorder().calls() : none;
}

std::string savedSettings(const ConsoleVariables& cvars) {
  std::string out;
  for (const ConsoleVariable* var : cvars.all())
    if (isPluginLine(var->registration.name)) out += fmt::format("{} \"{}\"\n", var->registration.name, var->text);
  return out;
}

Result<void> runLive(const LiveOptions& options, std::FILE* out, const LiveHooks& hooks) {
  auto session = LiveSession::start(options, hooks);
  if (!session) return session.failure();
  while ((*session)->runFrame()) {
  }
  if (auto done = (*session)->finish(); !done) return done;
  if (options.stats) std::fputs(statsReport((*session)->times()).c_str(), out);
  return {};
}

}  // namespace sandbox
