// The live window: an SDL window with an OpenGL context, and a Dear ImGui context of the host's own
// drawn through ImGui's SDL2 and OpenGL 3 back ends.
//
// The pointer reaches ImGui from SDL's event queue (motion and button events), not from polling the
// system pointer, so events a script pushes into the queue move it exactly as a person's do. The
// same events, keys and text make the input of the plugin's settings page, which is drawn in the
// plugin host process: its draw data comes back as a PageFrame and is drawn here over the frame.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/ui/page_frame.h"

struct ImGuiContext;

namespace sandbox {

// Why the window could not open.
struct WindowFailure {
  std::string message;  // one line
};

class LiveWindow {
 public:
  // Opens a resizable window of `size` pixels titled `title`, with vsync when the display offers it.
  // Fails without touching SDL when neither DISPLAY nor WAYLAND_DISPLAY is set and SDL_VIDEODRIVER
  // names no driver, so that a machine without a screen gets one clear line; fails too when SDL
  // would fall back to a driver the user did not ask for (offscreen, dummy: a display that does not
  // answer). What SDL and the libraries under it print meanwhile is kept off standard error.
  static std::unique_ptr<LiveWindow> open(const std::string& title, Vector2 size, WindowFailure& failure);
  ~LiveWindow();
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  // Hands an event to ImGui (and keeps the pointer state from it).
  void processEvent(const SDL_Event& event);
  // Starts an ImGui frame sized to the window.
  void beginFrame();
  // An opaque colour, channels 0-1.
  struct Colour {
    double r, g, b;
  };
  // Clears the back buffer to `background`, the rows from `top` to `bottom` (exclusive, counted from
  // the top) to `band`, and renders the ImGui frame over it.
  void render(Colour background, int top, int bottom, Colour band);
  // Shows the back buffer (waits for vsync when it is on).
  void swap();

  // The settings page's input for its next frame, the page's top-left corner at (`x`, `y`) in window
  // pixels: the pointer and left button as the window's own, the wheel, modifier and held keys, and
  // the text typed since the last call; without `keyboard` (the console line has it), no keys or text.
  PageInput pageInput(float x, float y, double seconds, bool keyboard);
  // Draws one frame of the page with its top-left corner at (`x`, `y`), over everything else of the
  // frame; call between beginFrame() and render(). A frame that carries the font atlas replaces the
  // texture the page samples. Commands that point outside their lists are passed over.
  void drawPage(const PageFrame& page, float x, float y);

  // The back buffer as rows of RGB bytes from the top, width x height x 3; call after render().
  std::vector<unsigned char> readPixels() const;
  // The drawable's size in pixels: the canvas the plugin sees.
  Vector2 size() const;
  std::uint32_t windowId() const { return SDL_GetWindowID(window_); }
  ImGuiContext* context() const { return context_; }

 private:
  LiveWindow() = default;

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  ImGuiContext* context_ = nullptr;
  bool backendsReady_ = false;
  float mouseX_ = -1e30f;
  float mouseY_ = -1e30f;
  bool mouseHeld_ = false;
  bool mousePressed_ = false;  // a press seen since the last frame, kept even when released again before it
  bool pagePressed_ = false;   // the same, since the page's last input
  float wheel_ = 0.0f;         // lines scrolled since the page's last input, up positive
  std::vector<int> keysHeld_;  // ImGuiKey_ values
  bool ctrl_ = false;
  bool shift_ = false;
  std::string text_;          // typed since the page's last input
  unsigned pageTexture_ = 0;  // the page's font atlas; 0: none uploaded
};

}  // namespace sandbox
