// The settings page between the plugin host process and the command, as plain records without ImGui
// types: the page's input for one frame in, the frame's draw data out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// What the player does to the page during one frame. Positions are display pixels, (0, 0) at the
// top-left corner of the page's window; the window is SettingsWindow::kWidth x kHeight.
struct PageInput {
  float mouseX = -1.0f;  // -1: off the page
  float mouseY = -1.0f;
  bool mouseDown = false;  // button 0
  float wheel = 0.0f;      // lines scrolled this frame, up positive
  bool ctrl = false;
  bool shift = false;
  std::vector<int> keysDown;  // ImGuiKey_ values held this frame (Tab, arrows, Enter, Backspace, ...)
  std::string text;           // UTF-8 typed this frame
  float seconds = 1.0f / 60;  // the frame's duration
};

// One vertex as ImGui lays it out: position in display pixels, texture coordinate 0-1, colour
// packed as ImGui packs it (R in the low byte).
struct PageVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  std::uint32_t color = 0;
};

// One draw command: `indexCount` indices from `indexOffset` of its list, clipped to the rectangle
// (x1, y1)-(x2, y2) in display pixels. `textured` false samples opaque white (no texture).
struct PageCommand {
  float clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
  std::uint32_t indexOffset = 0;
  std::uint32_t indexCount = 0;
  std::uint32_t vertexOffset = 0;
  bool textured = true;  // the font atlas
};

struct PageDrawList {
  std::vector<PageVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<PageCommand> commands;
};

// The font atlas the commands sample: RGBA8, straight alpha, rows top to bottom. Sent once.
struct PageAtlas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// What one frame of the page drew, in draw order.
struct PageFrame {
  float displayWidth = 0;  // pixels
  float displayHeight = 0;
  std::vector<PageDrawList> lists;
  std::optional<PageAtlas> atlas;  // on the first frame only
  bool wantsText = false;          // a text field has the keyboard
  bool open = true;                // false once the window's close button was pressed
};

}  // namespace sandbox
