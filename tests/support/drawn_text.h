// Reads back the texts a Dear ImGui frame drew, from the glyph quads of its draw data: each glyph is
// one textured quad whose UV rectangle names it.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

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

// Whether a font glyph leaves ink (a space does not).
inline bool glyphHasInk(const ImFontGlyph& glyph) { return glyph.X0 != glyph.X1 && glyph.Y0 != glyph.Y1; }

namespace drawn_text_detail {

// Until 1.78 a font shifted its glyphs at draw time by DisplayOffset; later releases bake that shift
// into each glyph's X0, Y0.
template <typename Font>
ImVec2 glyphDrawOffset(const Font& font) {
  if constexpr (requires { font.DisplayOffset; })
    return font.DisplayOffset;
  else
    return ImVec2(0, 0);
}

// Glyphs by their UV rectangle's top-left corner, compared bit for bit: a drawn glyph quad carries
// exactly the UVs of its font glyph.
using GlyphKey = std::pair<float, float>;

inline std::map<GlyphKey, const ImFontGlyph*> glyphsByUv(const ImFont& font) {
  std::map<GlyphKey, const ImFontGlyph*> out;
  for (const ImFontGlyph& glyph : font.Glyphs)
    if (glyphHasInk(glyph)) out.emplace(GlyphKey{glyph.U0, glyph.V0}, &glyph);
  return out;
}

// Appends the UTF-8 encoding of `codepoint` (at most U+10FFFF).
inline void appendUtf8(std::string& out, unsigned codepoint) {
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
    return;
  }
  const int continuation = codepoint < 0x800 ? 1 : codepoint < 0x10000 ? 2 : 3;
  const unsigned lead = continuation == 1 ? 0xC0 : continuation == 2 ? 0xE0 : 0xF0;
  out += static_cast<char>(lead | (codepoint >> (6 * continuation)));
  for (int i = continuation - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((codepoint >> (6 * i)) & 0x3F));
}

// The glyph of the quad whose six indices start at `idx`, or null: ImGui writes a textured
// rectangle as vertices a b c d with indices a b c a c d.
inline const ImFontGlyph* glyphOfQuad(const ImDrawVert* vtx, const ImDrawIdx* idx,
                                      const std::map<GlyphKey, const ImFontGlyph*>& glyphs) {
  const ImDrawIdx a = idx[0];
  if (idx[1] != a + 1 || idx[2] != a + 2 || idx[3] != a || idx[4] != a + 2 || idx[5] != a + 3) return nullptr;
  const ImDrawVert& topLeft = vtx[a];
  const ImDrawVert& bottomRight = vtx[a + 2];
  const auto found = glyphs.find(GlyphKey{topLeft.uv.x, topLeft.uv.y});
  if (found == glyphs.end()) return nullptr;
  const ImFontGlyph* glyph = found->second;
  if (bottomRight.uv.x != glyph->U1 || bottomRight.uv.y != glyph->V1) return nullptr;
  // A glyph at another size would mean another font size; this reader knows the one size.
  if (std::fabs((bottomRight.pos.x - topLeft.pos.x) - (glyph->X1 - glyph->X0)) > 0.01f) return nullptr;
  return glyph;
}

constexpr float kTolerance = 0.01f;

// Whether a glyph whose pen is (gapX, gapY) past the pen of the open run continues that run, after
// `spaces` spaces. Spaces draw nothing, so a wider gap on the same line is taken for the start of
// another text (a value drawn beside its label, say).
inline bool continuesRun(float gapX, float gapY, float spaceAdvance, int& spaces) {
  constexpr int kMaxSpaces = 2;
  if (std::fabs(gapY) >= kTolerance) return false;
  const float inSpaces = spaceAdvance > 0.0f ? gapX / spaceAdvance : 0.0f;
  spaces = static_cast<int>(std::lround(inSpaces));
  return gapX > -kTolerance && spaces <= kMaxSpaces && std::fabs(gapX - spaces * spaceAdvance) < kTolerance;
}

// A run of text that starts with a glyph drawn in `color` with its pen at (x, y).
inline DrawnText newRun(const char* window, float x, float y, float height, ImU32 color) {
  DrawnText text;
  text.window = window;
  text.x = x;
  text.y = y;
  text.height = height;
  text.rgba = {
      static_cast<std::uint8_t>(color >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(color >> IM_COL32_G_SHIFT),
      static_cast<std::uint8_t>(color >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(color >> IM_COL32_A_SHIFT)};
  return text;
}

}  // namespace drawn_text_detail

// Texts in draw order. Only glyphs of `font` drawn at its own size are read; a glyph cut by a clip
// rectangle ends its run and is not read.
inline std::vector<DrawnText> readDrawnText(const ImDrawData& drawData, const ImFont& font) {
  using namespace drawn_text_detail;
  const auto glyphs = glyphsByUv(font);
  const ImVec2 drawOffset = glyphDrawOffset(font);
  const ImFontGlyph* space = font.FindGlyphNoFallback(' ');
  const float spaceAdvance = space != nullptr ? space->AdvanceX : font.FallbackAdvanceX;
  std::vector<DrawnText> out;
  for (int listIndex = 0; listIndex < drawData.CmdListsCount; ++listIndex) {
    const ImDrawList& list = *drawData.CmdLists[listIndex];
    const char* owner = list._OwnerName != nullptr ? list._OwnerName : "";
    // Pen position just after the last glyph of the open run; no run is open when `open` is false.
    bool open = false;
    float penX = 0.0f;
    float penY = 0.0f;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      unsigned i = 0;
      while (i + 3 <= cmd.ElemCount) {
        const ImFontGlyph* glyph = i + 6 <= cmd.ElemCount ? glyphOfQuad(vtx, idx + i, glyphs) : nullptr;
        if (glyph == nullptr) {
          open = false;
          i += 3;
          continue;
        }
        const ImDrawVert& topLeft = vtx[idx[i]];
        const float glyphPenX = topLeft.pos.x - glyph->X0 - drawOffset.x;
        const float glyphPenY = topLeft.pos.y - glyph->Y0 - drawOffset.y;
        int spaces = 0;
        if (!open || !continuesRun(glyphPenX - penX, glyphPenY - penY, spaceAdvance, spaces)) {
          out.push_back(newRun(owner, glyphPenX, glyphPenY, font.FontSize, topLeft.col));
          spaces = 0;
        }
        DrawnText& run = out.back();
        run.text.append(static_cast<std::size_t>(spaces), ' ');
        appendUtf8(run.text, glyph->Codepoint);
        penX = glyphPenX + glyph->AdvanceX;
        penY = glyphPenY;
        run.width = penX - run.x;
        open = true;
        i += 6;
      }
    }
  }
  return out;
}

}  // namespace test_support
