/*
 * Opens an SDL window with an OpenGL 3 context and a Dear ImGui context, and turns SDL events into
 * the pointer, wheel, key and text state that a plugin's settings page reads. open checks for a
 * display, starts SDL with standard error hidden, and refuses a driver that shows nothing, then
 * builds the GL context and ImGui back ends; on each failure it fills WindowFailure and returns
 * null, and the half built window's destructor undoes what was made. A frame runs processEvent for
 * each event, then beginFrame, drawing, pageInput and drawPage, render, and swap. readPixels reads
 * the back buffer, so it must come before swap.
 */
#include "sandbox/live/live_window.h"

#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
// Releases from 1.87 name the SDL back end's files after SDL2.
#if __has_include(<imgui_impl_sdl2.h>)
#include <imgui_impl_sdl2.h>
#else
#include <imgui_impl_sdl.h>
#endif

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "sandbox/live/page_painter.h"

namespace sandbox {
namespace {

// Treats an empty value as unset: both cases give null.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// SDL_VIDEODRIVER alone counts as a display so that a named driver is tried; whether it answered
// is checked after SDL_Init.
bool hasDisplay() { return environment("DISPLAY") || environment("WAYLAND_DISPLAY") || environment("SDL_VIDEODRIVER"); }

// Whether SDL's video driver is one the user has: the one SDL_VIDEODRIVER names, else a real
// display's (X11 or Wayland), never a fallback that shows nothing (offscreen, dummy).
bool driverWanted(const char* driver) {
  // SDL naming no driver is never wanted.
  if (driver == nullptr) return false;
  if (const char* asked = environment("SDL_VIDEODRIVER")) {
    // A list of drivers to try, separated by commas.
    const std::string list = std::string(",") + asked + ",";
    return list.find(std::string(",") + driver + ",") != std::string::npos;
  }
  return std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0;
}

// The display the user has, as a message names it.
std::string displayName() {
  // When both are set, Wayland is the one named.
  if (const char* wayland = environment("WAYLAND_DISPLAY")) return fmt::format("Wayland display '{}'", wayland);
  if (const char* x = environment("DISPLAY")) return fmt::format("X display '{}'", x);
  return "the display";
}

// Standard error sent to a temporary file while SDL and the libraries under it open the window:
// what they print there ("XDG_RUNTIME_DIR is invalid", a driver's complaints) does not reach the
// user raw; the command's own line says what failed.
class QuietStderr {
 public:
  // The flush sends output already buffered to the real standard error before the swap. If tmpfile
  // fails, saved_ stays -1 and nothing is redirected.
  QuietStderr() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) ::dup2(::fileno(file_), STDERR_FILENO);
  }
  // The flush sends what was buffered during the quiet scope into the temporary file before the
  // descriptor is restored; closing a tmpfile removes it.
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    if (file_ != nullptr) std::fclose(file_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// The keys a settings page acts on, as ImGui names them; -1 for any other.
int pageKey(SDL_Keycode code) {
  // The letters are those of ImGui's editing shortcuts (Ctrl+A, C, V, X, Y, Z).
  switch (code) {
    case SDLK_TAB:
      return ImGuiKey_Tab;
    case SDLK_LEFT:
      return ImGuiKey_LeftArrow;
    case SDLK_RIGHT:
      return ImGuiKey_RightArrow;
    case SDLK_UP:
      return ImGuiKey_UpArrow;
    case SDLK_DOWN:
      return ImGuiKey_DownArrow;
    case SDLK_PAGEUP:
      return ImGuiKey_PageUp;
    case SDLK_PAGEDOWN:
      return ImGuiKey_PageDown;
    case SDLK_HOME:
      return ImGuiKey_Home;
    case SDLK_END:
      return ImGuiKey_End;
    case SDLK_INSERT:
      return ImGuiKey_Insert;
    case SDLK_DELETE:
      return ImGuiKey_Delete;
    case SDLK_BACKSPACE:
      return ImGuiKey_Backspace;
    case SDLK_SPACE:
      return ImGuiKey_Space;
    case SDLK_RETURN:
      return ImGuiKey_Enter;
    case SDLK_KP_ENTER:
      return ImGuiKey_KeyPadEnter;
    case SDLK_ESCAPE:
      return ImGuiKey_Escape;
    case SDLK_a:
      return ImGuiKey_A;
    case SDLK_c:
      return ImGuiKey_C;
    case SDLK_v:
      return ImGuiKey_V;
    case SDLK_x:
      return ImGuiKey_X;
    case SDLK_y:
      return ImGuiKey_Y;
    case SDLK_z:
      return ImGuiKey_Z;
    default:
      return -1;
  }
}

}  // namespace

std::unique_ptr<LiveWindow> LiveWindow::open(const std::string& title, Vector2 size, WindowFailure& failure) {
  // Checked before SDL_Init, so no SDL work is done without a display.
  if (!hasDisplay()) {
    failure = {
        "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set; without a screen, "
        "run it under xvfb-run)"};
    return nullptr;
  }
  // SDL's own signal handlers would swallow Ctrl-C as a quit event; the command handles signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Covers everything up to the end of open: init, driver check, window and context.
  QuietStderr quiet;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    failure = {fmt::format("cannot open a window on {}: {}", displayName(), SDL_GetError())};
    return nullptr;
  }
  // Made before the first check that can fail after SDL_Init, so that each early return from here
  // on destroys it, and its destructor calls SDL_Quit.
  std::unique_ptr<LiveWindow> window(new LiveWindow());
  if (const char* driver = SDL_GetCurrentVideoDriver(); !driverWanted(driver)) {
    failure = {
        fmt::format("cannot open a window on {}: no display answered there (SDL would fall back to its "
                    "'{}' driver, which shows nothing)",
                    displayName(), driver != nullptr ? driver : "?")};
    return nullptr;
  }
  // Attributes apply only to windows and contexts created after they are set.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.X, size.Y,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window->window_ == nullptr) {
    failure = {std::string("cannot open a window: ") + SDL_GetError()};
    return nullptr;
  }
  window->gl_ = SDL_GL_CreateContext(window->window_);
  if (window->gl_ == nullptr) {
    failure = {std::string("cannot create an OpenGL 3 context: ") + SDL_GetError()};
    return nullptr;
  }
  SDL_GL_MakeCurrent(window->window_, window->gl_);
  SDL_GL_SetSwapInterval(1);  // vsync; a display without it runs unpaced

  window->context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(window->context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no settings file, no log file
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  // GLSL "#version 130" is the shading language of OpenGL 3.0, the version asked for above.
  if (!ImGui_ImplSDL2_InitForOpenGL(window->window_, window->gl_) || !ImGui_ImplOpenGL3_Init("#version 130")) {
    failure = {"cannot start Dear ImGui's SDL2 and OpenGL 3 back ends"};
    return nullptr;
  }
  // Tells the destructor whether the back ends may be shut down; a failure in either Init leaves
  // it false.
  window->backendsReady_ = true;
  return window;
}

// Releases in reverse order of creation: the texture while the GL context still exists, then ImGui
// and its back ends, the context, the window, and SDL itself.
LiveWindow::~LiveWindow() {
  if (pageTexture_ != 0) {
    const GLuint texture = pageTexture_;
    glDeleteTextures(1, &texture);
  }
  if (context_ != nullptr) {
    // ImGui calls act on the current context, so this makes the shutdown and destroy calls act on
    // this window's context.
    ImGui::SetCurrentContext(context_);
    if (backendsReady_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context_);
  }
  if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void LiveWindow::processEvent(const SDL_Event& event) {
  ImGui::SetCurrentContext(context_);
  ImGui_ImplSDL2_ProcessEvent(&event);
  switch (event.type) {
    case SDL_MOUSEMOTION:
      mouseX_ = float(event.motion.x);
      mouseY_ = float(event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Only the left button is tracked.
      if (event.button.button != SDL_BUTTON_LEFT) break;
      mouseX_ = float(event.button.x);
      mouseY_ = float(event.button.y);
      mouseHeld_ = event.type == SDL_MOUSEBUTTONDOWN;
      // mousePressed_ holds a press until beginFrame, and pagePressed_ holds it until pageInput,
      // so a click released within one frame still reaches both ImGui and the page as a press.
      mousePressed_ = mousePressed_ || mouseHeld_;
      break;
    case SDL_WINDOWEVENT:
      // -FLT_MAX is ImGui's "no pointer"; pageInput reports it to the page as -1, -1.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) mouseX_ = mouseY_ = -FLT_MAX;
      break;
    case SDL_MOUSEWHEEL:
      wheel_ += float(event.wheel.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = event.type == SDL_KEYDOWN;
      const Uint16 mod = event.key.keysym.mod;
      // The modifiers come from the event's mod field, but the event of a Ctrl or Shift key itself
      // sets that flag from down, whatever mod says.
      ctrl_ = (mod & KMOD_CTRL) != 0;
      shift_ = (mod & KMOD_SHIFT) != 0;
      const SDL_Keycode code = event.key.keysym.sym;
      if (code == SDLK_LCTRL || code == SDLK_RCTRL) ctrl_ = down;
      if (code == SDLK_LSHIFT || code == SDLK_RSHIFT) shift_ = down;
      const int key = pageKey(code);
      if (key < 0) break;
      // keysHeld_ holds each key at most once, so a key's repeat events add nothing.
      const auto held = std::find(keysHeld_.begin(), keysHeld_.end(), key);
      if (down && held == keysHeld_.end()) keysHeld_.push_back(key);
      if (!down && held != keysHeld_.end()) keysHeld_.erase(held);
      break;
    }
    case SDL_TEXTINPUT:
      text_ += event.text.text;
      break;
    default:
      break;
  }
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) pagePressed_ = true;
}

PageInput LiveWindow::pageInput(float x, float y, double seconds, bool keyboard) {
  PageInput input;
  const bool onWindow = mouseX_ > -FLT_MAX && mouseY_ > -FLT_MAX;
  // Coordinates are relative to the page's origin: a pointer at (500, 120) over a page placed at
  // (400, 100) gives (100, 20).
  input.mouseX = onWindow ? mouseX_ - x : -1.0f;
  input.mouseY = onWindow ? mouseY_ - y : -1.0f;
  input.mouseDown = mouseHeld_ || pagePressed_;
  pagePressed_ = false;
  // Wheel and text are drained on every call. With keyboard false, typed text is dropped and the
  // keys and modifiers keep their defaults.
  input.wheel = std::exchange(wheel_, 0.0f);
  input.seconds = float(seconds);
  std::string text = std::exchange(text_, std::string());
  if (keyboard) {
    input.ctrl = ctrl_;
    input.shift = shift_;
    input.keysDown = keysHeld_;
    input.text = std::move(text);
  }
  return input;
}

void LiveWindow::drawPage(const PageFrame& page, float x, float y) {
  ImGui::SetCurrentContext(context_);
  // An atlas is uploaded only when the frame carries one; later frames reuse pageTexture_.
  if (page.atlas) uploadPageAtlas(*page.atlas, pageTexture_);
  paintPage(*ImGui::GetForegroundDrawList(), page, x, y, pageTexture_);
}

void LiveWindow::beginFrame() {
  ImGui::SetCurrentContext(context_);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The back end polls the system pointer; the pointer from the event queue replaces it.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(mouseX_, mouseY_);
  // A press latched since the last frame counts as down for one frame, then clears.
  io.MouseDown[0] = mouseHeld_ || mousePressed_;
  mousePressed_ = false;
  ImGui::NewFrame();
}

void LiveWindow::render(Colour background, int top, int bottom, Colour band) {
  ImGui::SetCurrentContext(context_);
  ImGui::Render();
  const Vector2 canvas = size();
  glViewport(0, 0, canvas.X, canvas.Y);
  glClearColor(float(background.r), float(background.g), float(background.b), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Clamps the band to the canvas: on a 720 row canvas, top 400 and bottom 900 become 400 and 720,
  // so the scissor starts at y 0 and is 320 rows high.
  top = std::clamp(top, 0, canvas.Y);
  bottom = std::clamp(bottom, top, canvas.Y);
  if (bottom > top) {
    // OpenGL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, canvas.Y - bottom, canvas.X, bottom - top);
    glClearColor(float(band.r), float(band.g), float(band.b), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  // Drawn after both clears, so ImGui's output lies over the sky and the band.
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void LiveWindow::swap() { SDL_GL_SwapWindow(window_); }

std::vector<unsigned char> LiveWindow::readPixels() const {
  const Vector2 canvas = size();
  // Three bytes a pixel with pack alignment 1, so rows carry no padding: a width of 801 gives 2403
  // bytes a row.
  const std::size_t row = std::size_t(canvas.X) * 3;
  std::vector<unsigned char> flipped(row * std::size_t(canvas.Y));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, canvas.X, canvas.Y, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  // OpenGL's rows run from the bottom.
  std::vector<unsigned char> pixels(flipped.size());
  // Output row y takes GL row height-1-y: on a 720 row canvas, row 0 comes from row 719.
  for (int y = 0; y < canvas.Y; ++y)
    std::copy_n(flipped.begin() + std::ptrdiff_t(row * std::size_t(canvas.Y - 1 - y)), row,
                pixels.begin() + std::ptrdiff_t(row * std::size_t(y)));
  return pixels;
}

Vector2 LiveWindow::size() const {
  int w = 0, h = 0;
  // The drawable size in pixels can differ from the window's size under high DPI; the viewport,
  // scissor and readPixels all use this size.
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return Vector2{w, h};
}

}  // namespace sandbox
