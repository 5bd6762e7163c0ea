#include "sandbox/live/live_session.h"

#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sandbox/host/console_text.h"
#include "sandbox/host/module_loader.h"
#include "sandbox/host/recorder.h"
#include "sandbox/host/sandbox_host.h"
#include "sandbox/live/held_input.h"
#include "sandbox/live/input_script.h"
#include "sandbox/live/live_flight.h"
#include "sandbox/live/live_painter.h"
#include "sandbox/live/live_window.h"
#include "sandbox/live/module_watch.h"
#include "sandbox/live/screenshot.h"
#include "sandbox/render/output_folder.h"
#include "sandbox/render/preview_render.h"
#include "sandbox/render/render_scenario.h"
#include "sandbox/render/scene_painter.h"
#include "sandbox/scenario/scenario_runner.h"
#include "sandbox/ui/settings_window.h"

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kMaxFrameSeconds = 0.1;  // a longer stall (a dragged window) does not fling the car
constexpr int kConsoleHistory = 4;        // console lines and answers kept on screen
constexpr float kOverlayAlpha = 0.55f;
constexpr float kSettingsMargin = 10.0f;  // pixels between the settings window and the window's edges

// The first frames a playback shows come at this rate, the display's usual one.
constexpr int kPlaybackFps = 60;

std::optional<StickKey> stickKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      return StickKey::Left;
    case SDLK_RIGHT:
    case SDLK_d:
      return StickKey::Right;
    case SDLK_UP:
    case SDLK_w:
      return StickKey::Up;
    case SDLK_DOWN:
    case SDLK_s:
      return StickKey::Down;
    default:
      return std::nullopt;
  }
}

float axisUnit(Sint16 value) { return std::max(-1.0f, float(value) / 32767.0f); }

}  // namespace

struct LiveSession::State {
  LiveOptions options;
  SandboxHost host;
  std::unique_ptr<LiveModule> module;
  std::unique_ptr<LiveWindow> window;
  LiveFlight flight;
  HeldInput held;
  std::vector<ScriptedEvent> script;
  std::size_t nextEvent = 0;
  SDL_Joystick* virtualPad = nullptr;  // the script's gamepad, attached at its first axis event
  std::vector<SDL_GameController*> pads;

  int frame = 0;
  bool quit = false;
  bool paused = false;
  bool settingsOpen = false;
  bool consoleOpen = false;
  bool screenshotWanted = false;
  bool reloadWanted = false;
  std::size_t moduleLinesShown = 0;
  std::string consoleLine;
  std::vector<std::string> consoleHistory;
  std::string notice;  // the last thing the window has to say (screenshot written, pad connected)
  std::vector<FrameTimes> times;
  Clock::time_point lastFrameStart{};
  std::optional<Failure> failure;

  void pushScriptedEvents();
  void pushKey(SDL_Keycode key, bool down);
  void handleEvent(const SDL_Event& event);
  void handleKey(const SDL_KeyboardEvent& key);
  void runConsole();
  bool runPluginCommand(const std::string& line);
  void showModuleLines();
  void readPads();
  void drawOverlay(const GameState& shown, FlightInput input, double fps);
  double drawSettings();
  void drawConsole();
  void saveScreenshot(const std::string& path);
};

void LiveSession::State::pushKey(SDL_Keycode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = window->windowId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

// Scripted events go into SDL's queue the way a person's arrive; the gamepad is SDL's virtual one.
void LiveSession::State::pushScriptedEvents() {
  bool consoleWillBeOpen = consoleOpen;  // as the events pushed so far leave it
  for (; nextEvent < script.size() && script[nextEvent].frame <= frame; ++nextEvent) {
    const auto& scripted = script[nextEvent].event;
    if (const auto* key = std::get_if<KeyEvent>(&scripted)) {
      pushKey(key->keycode, key->down);
      if (key->down && (key->keycode == SDLK_F6 || key->keycode == SDLK_ESCAPE))
        consoleWillBeOpen = key->keycode == SDLK_F6 && !consoleWillBeOpen;
    } else if (const auto* axis = std::get_if<AxisEvent>(&scripted)) {
      if (virtualPad == nullptr) {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        virtualPad = index < 0 ? nullptr : SDL_JoystickOpen(index);
        if (virtualPad == nullptr) {
          failure = Failure::environment(
              fmt::format("{}: cannot attach SDL's virtual gamepad: {}", options.inputPath, SDL_GetError()));
          quit = true;
          return;
        }
      }
      SDL_JoystickSetVirtualAxis(virtualPad, axis->axis,
                                 static_cast<Sint16>(std::lround(std::clamp(axis->value, -1.0f, 1.0f) * 32767.0f)));
    } else if (const auto* console = std::get_if<ConsoleEvent>(&scripted)) {
      if (!consoleWillBeOpen) {
        pushKey(SDLK_F6, true);
        pushKey(SDLK_F6, false);
        consoleWillBeOpen = true;
      }
      // SDL's text events hold at most 31 bytes; split between UTF-8 sequences.
      const std::string& text = console->line;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min<std::size_t>(text.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
        while (at + n < text.size() && n > 0 && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window->windowId();
        std::memcpy(event.text.text, text.data() + at, n);
        SDL_PushEvent(&event);
        at += n;
      }
      pushKey(SDLK_RETURN, true);
      pushKey(SDLK_RETURN, false);
    } else if (const auto* mouse = std::get_if<MouseEvent>(&scripted)) {
      SDL_Event event{};
      event.type = SDL_MOUSEMOTION;
      event.motion.windowID = window->windowId();
      event.motion.x = mouse->x;
      event.motion.y = mouse->y;
      SDL_PushEvent(&event);
      if (mouse->down) {
        SDL_Event button{};
        button.type = *mouse->down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        button.button.windowID = window->windowId();
        button.button.button = SDL_BUTTON_LEFT;
        button.button.state = *mouse->down ? SDL_PRESSED : SDL_RELEASED;
        button.button.clicks = 1;
        button.button.x = mouse->x;
        button.button.y = mouse->y;
        SDL_PushEvent(&button);
      }
    }
  }
}

void LiveSession::State::runConsole() {
  const std::string line = consoleLine;
  consoleLine.clear();
  consoleHistory.push_back("> " + printableText(line));
  if (runPluginCommand(line)) return;
  if (auto done = host.cvars().runConsoleLine(line); !done)
    consoleHistory.push_back(done.error());
  else if (const auto space = line.find_first_of(" \t"); space != std::string::npos)
    if (const ConsoleVariable* var = host.cvars().find(line.substr(0, space)))
      consoleHistory.push_back(fmt::format("{} = {}", var->registration.name, var->text));
  while (consoleHistory.size() > kConsoleHistory) consoleHistory.erase(consoleHistory.begin());
}

// The host's plugin commands on the console line: plugin load|unload|reload NAME.
bool LiveSession::State::runPluginCommand(const std::string& line) {
  if (!module->runCommand(line, Clock::now())) return false;
  showModuleLines();
  return true;
}

// What the module had to say since last time: on screen, in the console and on standard output.
void LiveSession::State::showModuleLines() {
  const auto& lines = module->lines();
  for (; moduleLinesShown < lines.size(); ++moduleLinesShown) {
    notice = lines[moduleLinesShown];
    consoleHistory.push_back(notice);
    std::printf("live: %s\n", notice.c_str());
  }
  std::fflush(stdout);
  while (consoleHistory.size() > kConsoleHistory) consoleHistory.erase(consoleHistory.begin());
}

void LiveSession::State::handleKey(const SDL_KeyboardEvent& key) {
  const bool down = key.type == SDL_KEYDOWN;
  const SDL_Keycode code = key.keysym.sym;
  // A key let go always lets go of the stick, wherever the keyboard went meanwhile.
  if (!down) {
    if (const auto stick = stickKey(code)) held.setKey(*stick, false);
    return;
  }
  // F5 reloads whatever has the keyboard: the console line takes no function keys.
  if (code == SDLK_F5) {
    if (key.repeat == 0) reloadWanted = true;
    return;
  }
  if (consoleOpen) {
    if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
      runConsole();
    } else if (code == SDLK_BACKSPACE) {
      while (!consoleLine.empty() && (static_cast<unsigned char>(consoleLine.back()) & 0xC0) == 0x80)
        consoleLine.pop_back();
      if (!consoleLine.empty()) consoleLine.pop_back();
    } else if (code == SDLK_ESCAPE || code == SDLK_F6) {
      consoleOpen = false;
    }
    return;
  }
  if (key.repeat != 0 && code != SDLK_F12) return;
  switch (code) {
    case SDLK_ESCAPE:
      quit = true;
      return;
    case SDLK_F2:
      settingsOpen = !settingsOpen;
      return;
    case SDLK_F6:
      consoleOpen = true;
      held.releaseAll();
      return;
    case SDLK_F12:
      screenshotWanted = true;
      return;
    default:
      break;
  }
  // The settings page may be taking text (a slider's text entry).
  if (ImGui::GetIO().WantTextInput) return;
  if (code == SDLK_r) {
    flight.reset();
  } else if (code == SDLK_SPACE) {
    paused = !paused;
  } else if (const auto stick = stickKey(code)) {
    held.setKey(*stick, true);
  }
}

void LiveSession::State::handleEvent(const SDL_Event& event) {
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
      if (consoleOpen) consoleLine += event.text.text;
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
        pads.push_back(pad);
        notice = fmt::format("gamepad connected: {}", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = pads.begin(); it != pads.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
          SDL_GameControllerClose(*it);
          pads.erase(it);
          notice = "gamepad disconnected";
          break;
        }
      break;
    default:
      break;
  }
}

// The first connected pad's left stick is the stick; SDL's y axis points down.
void LiveSession::State::readPads() {
  if (pads.empty() || consoleOpen) {
    held.setGamepadStick(0.0f, 0.0f);
    return;
  }
  SDL_GameController* pad = pads.front();
  held.setGamepadStick(axisUnit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)),
                       -axisUnit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY)));
}

void LiveSession::State::drawOverlay(const GameState& shown, FlightInput input, double fps) {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowBgAlpha(kOverlayAlpha);
  ImGui::Begin("##overlay", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
  ImGui::Text("%.0f fps (%.1f ms)", fps, fps > 0 ? 1000.0 / fps : 0.0);
  const char* source = flight.playingBack() ? "playback" : (!pads.empty() && held.touched() ? "gamepad" : "keys");
  // + 0.0 shows a negative zero as "+0.00".
  ImGui::Text("lateral %+.2f  vertical %+.2f  (%s)", double(input.lateral) + 0.0, double(input.vertical) + 0.0, source);
  if (shown.car) {
    const Vector w = shown.car->angularVelocity;
    ImGui::Text("spin %.2f rad/s", std::sqrt(double(w.X) * w.X + double(w.Y) * w.Y + double(w.Z) * w.Z));
  }
  if (paused) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "paused (Space)");
  ImGui::TextUnformatted(module->status().c_str());
  if (module->recentlyReloaded(Clock::now())) {
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.4f, 1.0f, 0.4f, 1.0f), "reloaded");
  }
  if (!notice.empty()) ImGui::TextUnformatted(notice.c_str());
  ImGui::TextDisabled("arrows/WASD stick  R reset  Space pause");
  ImGui::TextDisabled("F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit");
  ImGui::End();
}

// The host's settings window with the plugin's page in it; returns the milliseconds the page took.
double LiveSession::State::drawSettings() {
  LoadedPlugin* plugin = module->plugin();
  BakkesMod::Plugin::PluginSettingsWindow* page = plugin != nullptr ? plugin->settingsWindow() : nullptr;
  if (page == nullptr) return 0.0;
  const std::string title = page->GetPluginName();
  // First shown in the top right corner, beside the overlay and above the car.
  const float right = ImGui::GetIO().DisplaySize.x - float(SettingsWindow::kWidth) - kSettingsMargin;
  ImGui::SetNextWindowPos(ImVec2(std::max(kSettingsMargin, right), kSettingsMargin), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(SettingsWindow::kWidth, SettingsWindow::kHeight), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin(title.c_str(), &settingsOpen, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return 0.0;
  }
  const auto start = Clock::now();
  page->SetImGuiContext(reinterpret_cast<std::uintptr_t>(window->context()));
  page->RenderSettings();
  const double spent = millisecondsSince(start);
  ImGui::SetCurrentContext(window->context());
  ImGui::End();
  return spent;
}

void LiveSession::State::drawConsole() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float height = ImGui::GetTextLineHeightWithSpacing() * float(kConsoleHistory + 1) + 16.0f;
  ImGui::SetNextWindowPos(ImVec2(0, display.y - height));
  ImGui::SetNextWindowSize(ImVec2(display.x, height));
  ImGui::SetNextWindowBgAlpha(0.8f);
  ImGui::Begin("##console", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
  for (const std::string& line : consoleHistory) ImGui::TextUnformatted(line.c_str());
  ImGui::Text("] %s_", printableText(consoleLine).c_str());
  ImGui::End();
}

void LiveSession::State::saveScreenshot(const std::string& path) {
  const Vector2 size = window->size();
  RgbPicture picture{size.X, size.Y, window->readPixels()};
  if (auto written = writePng(picture, path); !written) {
    notice = written.error();
    if (path == options.screenshotPath) failure = written.failure();
    return;
  }
  notice = "screenshot: " + path;
}

LiveSession::LiveSession(std::unique_ptr<State> state) : s_(std::move(state)) {}

LiveSession::~LiveSession() {
  if (!s_) return;
  for (SDL_GameController* pad : s_->pads) SDL_GameControllerClose(pad);
  if (s_->virtualPad != nullptr) SDL_JoystickClose(s_->virtualPad);
  // The plugin goes before the window: its page may still point at the window's ImGui context.
  s_->module.reset();
}

Result<std::unique_ptr<LiveSession>> LiveSession::start(const LiveOptions& options) {
  std::optional<RenderScenario> loaded;
  if (!options.scenarioPath.empty()) {
    auto scenario = loadRenderScenario(options.scenarioPath, kPlaybackFps);
    if (!scenario) return scenario.failure();
    loaded = std::move(*scenario);
  }
  std::vector<ScriptedEvent> script;
  if (!options.inputPath.empty()) {
    auto events = loadInputScript(options.inputPath);
    if (!events) return events.failure();
    script = std::move(*events);
  }
  // Output files that could never be written are bad arguments, found before a run that would lose them.
  for (const auto& [option, path] : {std::pair{"--save", options.savePath}, {"--screenshot", options.screenshotPath}}) {
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_directory(path, ec))
      return Failure::badInput(fmt::format("spindrel-sandbox live: {} '{}': is a folder", option, printableText(path)));
  }

  auto state = std::make_unique<State>();
  state->options = options;
  state->script = std::move(script);
  SandboxHost& host = state->host;
  const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
  auto module = LiveModule::load(modulePath, host, options.buildStatus);
  if (!module) return module.failure();
  state->module = std::move(*module);
  for (const char* line : kPreviewGuideLines)
    if (auto done = host.cvars().runConsoleLine(line); !done)
      return Failure::environment(
          fmt::format("spindrel-sandbox live: the plugin refused the preview's '{}': {}", line, done.error()));
  if (loaded)
    if (auto done = applyCvars(host, loaded->scenario.cvars, "cvars"); !done)
      return Failure::badInput(fmt::format("{}: {}", loaded->source, done.error()));
  if (!options.configPath.empty())
    if (auto done = runConfigFile(host.cvars(), options.configPath); !done) return done.failure();
  for (const auto& [name, value] : options.sets)
    if (auto done = host.cvars().setFromText(name, value); !done)
      return Failure::badInput(fmt::format("spindrel-sandbox live: --set {}={}: {}", printableText(name),
                                           printableText(value), done.error()));
  if (loaded) {
    ConsoleVariables check = host.cvars();  // the frames' own values, tried on a copy
    for (const auto& [field, cvars] : loaded->laterCvars)
      for (const auto& [name, value] : cvars)
        if (auto done = check.setFromText(name, value); !done)
          return Failure::badInput(
              fmt::format("{}: {}.{}: {}", loaded->source, field, printableText(name), done.error()));
    state->flight = LiveFlight(std::move(loaded->scenario));
  }

  WindowFailure windowFailure;
  state->window = LiveWindow::open(fmt::format("spindrel live - {}", state->module->plugin()->descriptor().pluginName),
                                   options.size, windowFailure);
  if (!state->window) return Failure::environment("spindrel-sandbox live: " + windowFailure.message);
  host.recorder().clear();
  return std::unique_ptr<LiveSession>(new LiveSession(std::move(state)));
}

bool LiveSession::runFrame() {
  State& s = *s_;
  if (s.quit) return false;
  const auto start = Clock::now();
  const double realSeconds = s.frame == 0 ? 0.0 : std::chrono::duration<double>(start - s.lastFrameStart).count();
  const double seconds = s.options.frames > 0 ? kScriptedFrameSeconds : std::min(kMaxFrameSeconds, realSeconds);
  const double fps = realSeconds > 0.0 ? 1.0 / realSeconds : 0.0;
  s.lastFrameStart = start;

  s.pushScriptedEvents();
  SDL_Event event;
  while (SDL_PollEvent(&event)) s.handleEvent(event);
  s.readPads();
  // Before the plugin draws: the frame after a reload is the new plugin's.
  if (s.reloadWanted) s.module->reload(Clock::now());
  s.reloadWanted = false;
  s.module->poll(Clock::now());
  s.showModuleLines();
  if (!s.paused) s.held.advance(seconds);
  const FlightInput input = s.held.current();
  LiveFrame shown = s.paused ? s.flight.repeat() : s.flight.next(seconds, input, s.held.touched());
  if (auto done = applyCvars(s.host, shown.cvars, "cvars"); !done) s.notice = done.error();  // checked at start
  const Vector2 canvas = s.window->size();
  shown.state.canvasSize = canvas;
  s.host.game() = shown.state;

  FrameTimes times;
  s.host.recorder().clear();
  const auto drawableStart = Clock::now();
  s.host.runFrame(s.frame);
  times.drawable = millisecondsSince(drawableStart);

  s.window->beginFrame();
  ImDrawList& background = *ImGui::GetBackgroundDrawList();
  const auto groundRows = fullWidthRows(groundArea(shown.state), canvas);
  drawLiveScene(background, shown.state, groundRows.has_value());
  drawCanvasLines(background, canvasLines(s.host.recorder().calls(), s.frame), canvas);
  const FlightInput carInput =
      shown.state.car ? FlightInput{shown.state.car->input.Steer, shown.state.car->input.Pitch} : FlightInput{};
  s.drawOverlay(shown.state, carInput, fps);
  if (s.settingsOpen) times.settings = s.drawSettings();
  if (s.consoleOpen) s.drawConsole();
  const CanvasRows rows = groundRows.value_or(CanvasRows{});
  s.window->render({kSkyColor.r, kSkyColor.g, kSkyColor.b}, rows.top, rows.bottom,
                   {kGroundColor.r, kGroundColor.g, kGroundColor.b});

  ++s.frame;
  const bool last = s.quit || (s.options.frames > 0 && s.frame >= s.options.frames);
  if (s.screenshotWanted) {
    s.screenshotWanted = false;
    const std::string name = freeScreenshotName();
    s.saveScreenshot(name);
    std::printf("live: %s\n", s.notice.c_str());
    std::fflush(stdout);
  }
  if (last && !s.options.screenshotPath.empty()) s.saveScreenshot(s.options.screenshotPath);
  s.window->swap();
  times.total = millisecondsSince(start);
  s.times.push_back(times);
  if (s.failure) return false;
  return !last;
}

Result<void> LiveSession::finish() {
  if (s_->failure) return *s_->failure;
  const std::string& path = s_->options.savePath;
  if (path.empty()) return {};
  return writeOutputFile(path, savedSettings(s_->host.cvars()));
}

const std::optional<Failure>& LiveSession::failure() const { return s_->failure; }
const std::vector<FrameTimes>& LiveSession::times() const { return s_->times; }
int LiveSession::frames() const { return s_->frame; }
SandboxHost& LiveSession::host() { return s_->host; }
LiveModule& LiveSession::module() { return *s_->module; }

std::string savedSettings(const ConsoleVariables& cvars) {
  std::string out;
  for (const ConsoleVariable* var : cvars.all())
    if (var->registration.name.rfind("qdr_", 0) == 0)
      out += fmt::format("{} \"{}\"\n", var->registration.name, var->text);
  return out;
}

Result<void> runLive(const LiveOptions& options, std::FILE* out) {
  auto session = LiveSession::start(options);
  if (!session) return session.failure();
  while ((*session)->runFrame()) {
  }
  if (auto done = (*session)->finish(); !done) return done;
  if (options.stats) std::fputs(statsReport((*session)->times()).c_str(), out);
  return {};
}

}  // namespace sandbox
