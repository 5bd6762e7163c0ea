// Reads back the texts a Dear ImGui frame drew, from the glyph quads of its draw data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;
struct ImFont;

namespace sandbox {

// One run of text as drawn: the characters of consecutive glyphs on one line, with gaps of one or
// two space widths between them read back as spaces (a wider gap starts another run). `x`, `y` is where the text was
// drawn (the pen position of its first glyph, the top of its line) and `width`, `height` its extent, all in display
// pixels (x right, y down, (0, 0) at the top-left corner of the display).
struct DrawnText {
  std::string text;
  std::string window;  // name of the window whose draw list holds it, e.g. "spindrel/00000001"
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::array<std::uint8_t, 4> rgba{};  // colour of its first glyph: red, green, blue, alpha (0-255)
};

// Texts in draw order. Only glyphs of `font` drawn at its own size are read; a glyph cut by a clip
// rectangle ends its run and is not read.
std::vector<DrawnText> readDrawnText(const ImDrawData& drawData, const ImFont& font);

}  // namespace sandbox
