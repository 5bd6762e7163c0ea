// The live window: an SDL window with an OpenGL context and the host's own Dear ImGui context. The
// pointer comes from SDL's event queue, not the system pointer, so a script's events move it as a
// person's do; the same events make the settings page's input, whose draw data is painted here.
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
  // Opens a resizable window of `size` pixels, with vsync when offered. Fails with one line without a
  // display, or when SDL would fall back to a driver nobody asked for (a display that does not answer);
  // what SDL and the libraries under it print meanwhile is kept off standard error.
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
