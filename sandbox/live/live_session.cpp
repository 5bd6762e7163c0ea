#include "sandbox/live/live_session.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <utility>

#include "sandbox/core/console_value_text.h"
#include "sandbox/core/module_loader.h"
#include "sandbox/core/shown_text.h"
#include "sandbox/live/gamepads.h"
#include "sandbox/live/held_input.h"
#include "sandbox/live/input_recording.h"
#include "sandbox/live/input_script.h"
#include "sandbox/live/live_console.h"
#include "sandbox/live/live_controls.h"
#include "sandbox/live/live_flight.h"
#include "sandbox/live/live_messages.h"
#include "sandbox/live/live_outputs.h"
#include "sandbox/live/live_overlay.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/live/live_plugin.h"
#include "sandbox/live/live_window.h"
#include "sandbox/live/script_feed.h"
#include "sandbox/render/plugin_variables.h"
#include "sandbox/render/scene.h"
#include "sandbox/scenario/config_file.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/world/flown_scenario.h"

namespace sandbox {
namespace {

// The first frames a playback shows come at this rate, the display's usual one.
constexpr int kPlaybackFps = 60;

}  // namespace

struct LiveSession::State {
  LiveOptions options;
  LiveHooks hooks;
  LiveMessages messages;
  std::unique_ptr<LivePlugin> plugin;
  std::unique_ptr<LiveWindow> window;
  LiveFlight flight;
  HeldInput held;
  Gamepads pads;
  ScriptFeed script;
  ConsoleLine console;
  LiveControls controls;
  FrameClock clock;
  InputRecording recording;
  std::optional<LiveOutputs> outputs;
  std::vector<Failure> failures;  // outputs that could not be written, a script that could not be fed
  int stopSignal = 0;             // a signal ended the run
  int frame = 0;

  // What is on screen: the game state of the frame shown last; the scene and settings page drawn
  // last (while the plugin is stopped, the last it drew).
  GameState shown;
  std::optional<Scene> drawn;  // the scene of the last frame
  std::optional<PageFrame> lastPage;

  // The plugin goes first: its page may point at the window's ImGui context, its last log lines at the console.
  ~State() { plugin.reset(); }
  LiveClock::time_point now() const { return hooks.now ? hooks.now() : LiveClock::now(); }
  void handleEvent(const SDL_Event& event);
  // Every reload of the module but one asked by a console line ("plugin reload", recorded as the
  // line it is): F5, a module file settled or built, a script's reload event.
  void reload();
  // The script's events and the player's for this frame (a quit or signal makes it the last), the
  // held input, and a reload asked for.
  void takeInput();
  // The game state of this frame, and the plugin's frame drawn on it.
  void stepGame(const FrameTick& tick, FrameTimes& times);
  // The frame drawn and shown: the scene, the overlay, the settings page and the console line.
  void drawFrame(const FrameTick& tick, FrameTimes& times);
  void drawSettingsPage(PagePlace place, PageInput input, FrameTimes& times);
  void takeScreenshot();
  void writeLastFrame();
};

void LiveSession::State::handleEvent(const SDL_Event& event) {
  recording.addInput(frame, event, console.isOpen());  // before handling: the console line decides what is kept
  window->processEvent(event);
  switch (event.type) {
    case SDL_QUIT:
      controls.quit = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto run = [this](const std::string& line) { return plugin->runLine(line, now()); };
      if (auto line = controls.handleKey(event.key, held, console, run)) recording.add(frame, ConsoleEvent{*line});
      break;
    }
    case SDL_TEXTINPUT:
      console.type(event.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto said = pads.handleEvent(event)) messages.show(std::move(*said));
      break;
    default:
      break;
  }
}

void LiveSession::State::reload() {
  recording.add(frame, ReloadEvent{});
  plugin->reload(now());
}

void LiveSession::State::takeInput() {
  auto drain = [this] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
  };
  if (auto fed = script.feed(frame, window->windowId(), console.isOpen(), drain); !fed) {
    failures.push_back(fed.failure());
    controls.quit = true;
  }
  drain();
  // A signal ends the run as Esc does: this frame is the last, and the outputs are written.
  if (hooks.interruptSignal)
    if (const int signal = hooks.interruptSignal(); signal != 0) {
      stopSignal = signal;
      controls.quit = true;
    }
  if (std::exchange(controls.resetWanted, false)) flight.reset();
  const FlightInput stick = console.isOpen() ? FlightInput{} : pads.leftStick();
  held.setGamepadStick(stick.lateral, stick.vertical);
  AirRollButtons padAirRoll{};
  for (std::size_t i = 0; i < padAirRoll.size(); ++i)
    padAirRoll[i] = !console.isOpen() && pads.holds(kAirRollPadButtons[i]);
  held.setGamepadAirRoll(padAirRoll);
  recording.addPad(frame, pads);
  // Before the plugin draws: the frame after a reload is the new plugin's.
  if (std::exchange(controls.reloadWanted, false) || plugin->poll(now())) reload();
}

void LiveSession::State::stepGame(const FrameTick& tick, FrameTimes& times) {
  if (!controls.paused) held.advance(tick.advance);
  // The world goes on after the plugin failed: the car flies and the camera follows.
  LiveFrame next = controls.paused ? flight.repeat() : flight.next(tick.advance, held.current(), held.touched());
  next.state.canvasSize = window->size();
  shown = next.state;
  const auto drawableStart = LiveClock::now();
  plugin->drawFrame(shown, next.cvars, frame);
  times.drawable = millisecondsSince(drawableStart);
}

void LiveSession::State::drawFrame(const FrameTick& tick, FrameTimes& times) {
  window->beginFrame();
  // A stopped plugin draws no guides; its failure line stays in the overlay until the next reload.
  static const std::vector<CallRecord> kNoCalls;
  drawn = buildScene(shown, plugin->stopped() ? kNoCalls : plugin->calls(), frame);
  const Scene& scene = *drawn;
  const auto groundRows = fullWidthRows(scene);
  drawScene(*ImGui::GetBackgroundDrawList(), scene, groundRows.has_value());
  OverlayFacts facts;
  facts.fps = tick.shown > 0.0 ? 1.0 / tick.shown : 0.0;
  if (shown.car) {
    facts.input = FlightInput{shown.car->input.Steer, shown.car->input.Pitch};
    facts.spin = shown.car->angularVelocity;
  }
  facts.input.airRoll = held.current().airRoll;
  facts.source = flight.playingBack() ? "playback" : pads.any() && held.touched() ? "gamepad" : "keys";
  facts.paused = controls.paused;
  facts.pageOpen = controls.settingsOpen;
  facts.module = plugin->status(options.fixedClock);
  facts.reloaded = plugin->recentlyReloaded(now());
  facts.notice = messages.notice();
  facts.cvars = &plugin->cvars();
  facts.shown = &shown;
  drawOverlay(facts);
  const Vector2 canvas = window->size();
  const PagePlace place = settingsPagePlace(float(canvas.X));
  drawSettingsPage(place, window->pageInput(place.x, place.y, tick.advance, !console.isOpen()), times);
  if (console.isOpen()) console.draw();
  const CanvasRows rows = groundRows.value_or(CanvasRows{});
  window->render({scene.sky.r, scene.sky.g, scene.sky.b}, rows.top, rows.bottom,
                 {scene.groundColor.r, scene.groundColor.g, scene.groundColor.b});
}

void LiveSession::State::drawSettingsPage(PagePlace place, PageInput input, FrameTimes& times) {
  if (controls.settingsOpen && plugin->hasSettingsPage()) {
    const auto pageStart = LiveClock::now();
    auto page = plugin->drawSettings(input);
    times.settings = millisecondsSince(pageStart);
    if (page) {
      controls.pageWantsText = page->wantsText;
      controls.settingsOpen = page->open;
      lastPage = std::move(*page);
    }
  }
  // A page that failed or whose child died stays as it was last drawn.
  if (controls.settingsOpen && lastPage && (plugin->running() ? plugin->hasSettingsPage() : plugin->stopped())) {
    window->drawPage(*lastPage, place.x, place.y);
    lastPage->atlas.reset();  // uploaded once
  }
}

// F12: a screenshot under a free name in --screenshots-dir. A failure is told and the run goes on.
void LiveSession::State::takeScreenshot() {
  const std::string path = freeScreenshotName(options.screenshotsDir);
  const Vector2 size = window->size();
  auto png = pngBytes(RgbPicture{size.X, size.Y, window->readPixels()});
  Result<void> written = png ? writeOutputFile(path, *png) : Result<void>(png.failure());
  if (!written)
    messages.warn("spindrel-sandbox live: F12 screenshot: ", written.error());
  else
    messages.tell("screenshot: " + path);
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

LiveSession::~LiveSession() = default;

namespace {

// The console values before the first frame: the preview's guides, the scenario's, the config file's and --set's.
ConsoleSetup consoleSetup(const LiveOptions& options, const std::optional<FlownScenario>& loaded) {
  ConsoleSetup console;
  console.command = "live";
  console.guidesOn = kPreviewGuides;
  console.configPath = options.configPath;
  console.sets = options.sets;
  if (loaded) {
    console.scenarioSource = loaded->source;
    console.scenarioCvars = loaded->scenario.cvars;
    console.laterCvars = loaded->laterCvars;
  }
  return console;
}

}  // namespace

Result<std::unique_ptr<LiveSession>> LiveSession::start(const LiveOptions& options, LiveHooks hooks) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->hooks = std::move(hooks);
  state->messages = LiveMessages(state->hooks.out, state->hooks.messages);
  state->messages.keepIn(&state->console);
  state->clock = FrameClock(options.frames > 0, options.fixedClock);
  state->recording = InputRecording(!options.recordPath.empty());
  std::optional<FlownScenario> loaded;
  if (!options.scenarioPath.empty()) {
    auto scenario = loadFlownScenario(options.scenarioPath, kPlaybackFps);
    if (!scenario) return scenario.failure();
    loaded = std::move(*scenario);
  }
  std::vector<ScriptedEvent> script;
  if (!options.inputPath.empty()) {
    auto events = loadInputScript(options.inputPath,
                                  state->messages.parseProgress(options.inputPath, state->hooks.interruptSignal));
    if (!events) return events.failure();
    script = std::move(*events);
  }
  State* raw = state.get();
  state->script.load(std::move(script), options.inputPath, [raw] { raw->reload(); });
  LivePluginOptions plugin;
  plugin.path = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  plugin.buildStatusPath = options.buildStatus;
  if (state->hooks.quietPeriod) plugin.quietPeriod = *state->hooks.quietPeriod;
  if (state->hooks.hookTimeout) plugin.process.hookTimeout = *state->hooks.hookTimeout;
  plugin.process.stopRequested = state->hooks.interruptSignal;  // a stop never waits on plugin code
  auto loadedPlugin = LivePlugin::load(plugin, state->messages, state->now());
  if (!loadedPlugin) return loadedPlugin.failure();
  state->plugin = std::move(*loadedPlugin);
  if (auto done = state->plugin->setUp(consoleSetup(options, loaded), state->messages.errors()); !done)
    return done.failure();
  if (loaded) state->flight = LiveFlight(std::move(loaded->scenario));

  WindowFailure windowFailure;
  state->window =
      LiveWindow::open(fmt::format("spindrel live - {}", state->plugin->pluginName()), options.size, windowFailure);
  if (!state->window) return Failure::environment("spindrel-sandbox live: " + windowFailure.message);
  // Output files are checked once the window is up (a display that fails writes nothing) and before
  // the first frame, so that no run is lost to an output that could never be written.
  auto outputs = LiveOutputs::open(options);
  if (!outputs) return outputs.failure();
  state->outputs.emplace(std::move(*outputs));
  return std::unique_ptr<LiveSession>(new LiveSession(std::move(state)));
}

bool LiveSession::runFrame() {
  State& s = *s_;
  if (s.controls.quit) return false;
  const FrameTick tick = s.clock.start(s.frame, s.script.frameSeconds(s.frame), s.now());
  // The frames so far go to --record's file now: if the command dies, it loses only the frame it is in.
  if (std::string lines = s.recording.takeLines(); !lines.empty()) s.outputs->append("--record", lines);
  s.recording.addFrameTime(s.frame, tick.seconds);
  s.takeInput();
  FrameTimes times;
  s.stepGame(tick, times);
  s.drawFrame(tick, times);
  ++s.frame;
  const std::optional<int> scriptEnd = s.script.lastFrame();
  const bool last =
      s.controls.quit || (s.options.frames > 0 && s.frame >= s.options.frames) || (scriptEnd && s.frame > *scriptEnd);
  if (std::exchange(s.controls.screenshotWanted, false)) s.takeScreenshot();
  if (last) s.writeLastFrame();
  s.window->swap();
  s.clock.finish(times);
  return !last;
}

Result<void> LiveSession::finish() {
  State& s = *s_;
  if (!s.options.savePath.empty()) {
    // Onto an existing config only the plugin's lines change; a value the player set is saved whatever the module.
    auto text = savedConfigText(s.plugin->playerValues().withKept(s.plugin->cvars()), s.options.savePath);
    Result<void> written = text ? s.outputs->write("--save", *text) : Result<void>(text.failure());
    if (!written) s.failures.push_back(written.failure());
  }
  if (s.frame > 0) s.recording.addEnd(s.frame - 1);
  if (!s.options.recordPath.empty())
    if (auto written = s.outputs->write("--record", s.recording.takeLines()); !written)
      s.failures.push_back(written.failure());
  // The plugin's last words: a failing onUnload fails the run, unless a stop or an output failure comes first.
  Result<void> unloaded = s.plugin->unload();
  if (!unloaded && unloaded.failure().kind == Failure::Kind::Interrupted) unloaded = {};
  // One line for each output that failed; the command's own line is the first failure, or the stop.
  const std::size_t told = s.stopSignal != 0 ? 0 : 1;
  for (std::size_t i = told; i < s.failures.size(); ++i) s.messages.note(s.failures[i].message);
  if (!unloaded && (s.stopSignal != 0 || !s.failures.empty())) s.messages.note(unloaded.error());
  if (s.stopSignal != 0)
    return s.hooks.stopped ? s.hooks.stopped(s.stopSignal)
                           : Failure::interrupted(fmt::format("stopped by signal {}", s.stopSignal), s.stopSignal);
  if (!s.failures.empty()) return s.failures.front();
  if (s.options.stats) s.messages.write(statsReport(s.clock.times()));
  return unloaded;
}

const std::vector<Failure>& LiveSession::failures() const { return s_->failures; }
const std::vector<FrameTimes>& LiveSession::times() const { return s_->clock.times(); }
int LiveSession::frames() const { return s_->frame; }
bool LiveSession::settingsOpen() const { return s_->controls.settingsOpen; }
bool LiveSession::consoleOpen() const { return s_->console.isOpen(); }
const std::vector<std::string>& LiveSession::consoleHistory() const { return s_->console.history(); }
const LivePlugin& LiveSession::plugin() const { return *s_->plugin; }
Result<std::string> LiveSession::runConsoleLine(const std::string& line) {
  return s_->plugin->runLine(line, s_->now());
}
const GameState& LiveSession::shown() const { return s_->shown; }
FlightInput LiveSession::held() const { return s_->held.current(); }

const Scene& LiveSession::scene() const {
  static const Scene none;
  return s_->drawn ? *s_->drawn : none;
}

const std::vector<CallRecord>& LiveSession::calls() const { return s_->plugin->calls(); }

std::string savedSettings(const ConsoleVariables& cvars) {
  std::string out;
  for (const ConsoleVariable* var : cvars.all())
    if (isPluginLine(var->registration.name)) out += fmt::format("{} \"{}\"\n", var->registration.name, var->text);
  return out;
}

Result<void> runLive(const LiveOptions& options, const LiveHooks& hooks) {
  auto session = LiveSession::start(options, hooks);
  if (!session) return session.failure();
  while ((*session)->runFrame()) {
  }
  return (*session)->finish();
}

}  // namespace sandbox
