#include "sandbox/live/page_painter.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>

namespace sandbox {
namespace {

// Indices a command may draw at once: whole triangles, within what 16-bit indices reach.
constexpr std::uint32_t kIndicesPerBatch = 3 * 10000;
// Vertices of one page list written once and shared by its commands: within what 16-bit indices reach
// from wherever the draw list's current block stands.
constexpr std::size_t kSharedVertices = 30000;

// The usual page: its vertices written once and shared by its commands, as ImGui draws them.
void writeSharedIndices(ImDrawList& list, const PageDrawList& drawn, const PageCommand& command, ImDrawIdx base) {
  list.PrimReserve(int(command.indexCount), 0);
  for (std::uint32_t k = 0; k < command.indexCount; ++k) {
    const std::uint64_t at = std::uint64_t(command.vertexOffset) + drawn.indices[command.indexOffset + k];
    list.PrimWriteIdx(ImDrawIdx(base + (at < drawn.vertices.size() ? at : 0)));
  }
}

// Others (a command without the atlas, a list past what 16-bit indices reach): a vertex per index.
void writeVertexPerIndex(ImDrawList& list, const PageDrawList& drawn, const PageCommand& command, ImVec2 corner,
                         bool textured) {
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (std::uint32_t first = 0; first < command.indexCount; first += kIndicesPerBatch) {
    const std::uint32_t count = std::min(kIndicesPerBatch, command.indexCount - first);
    list.PrimReserve(int(count), int(count));
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint64_t at = std::uint64_t(command.vertexOffset) + drawn.indices[command.indexOffset + first + k];
      const PageVertex v = at < drawn.vertices.size() ? drawn.vertices[at] : PageVertex{};
      list.PrimWriteIdx(ImDrawIdx(list._VtxCurrentIdx));
      list.PrimWriteVtx(ImVec2(corner.x + v.x, corner.y + v.y), textured ? ImVec2(v.u, v.v) : white, v.color);
    }
  }
}

}  // namespace

void uploadPageAtlas(const PageAtlas& atlas, unsigned& texture) {
  if (atlas.width <= 0 || atlas.height <= 0 ||
      atlas.rgba.size() != std::size_t(atlas.width) * std::size_t(atlas.height) * 4)
    return;
  GLuint made = texture;
  if (made == 0) glGenTextures(1, &made);
  texture = made;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, made);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas.width, atlas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.rgba.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

void paintPage(ImDrawList& list, const PageFrame& page, float x, float y, unsigned texture) {
  // Untextured commands sample opaque white: the window's own atlas has such a pixel.
  const ImTextureID plain = ImGui::GetIO().Fonts->TexID;
  const ImTextureID atlas = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
  for (const PageDrawList& drawn : page.lists) {
    const bool allTextured = std::all_of(drawn.commands.begin(), drawn.commands.end(),
                                         [](const PageCommand& command) { return command.textured; });
    const bool shared = texture != 0 && allTextured && drawn.vertices.size() <= kSharedVertices;
    ImDrawIdx base = 0;
    if (shared) {
      list.PrimReserve(0, int(drawn.vertices.size()));
      base = ImDrawIdx(list._VtxCurrentIdx);
      for (const PageVertex& v : drawn.vertices) list.PrimWriteVtx(ImVec2(x + v.x, y + v.y), ImVec2(v.u, v.v), v.color);
    }
    for (const PageCommand& command : drawn.commands) {
      const std::uint64_t end = std::uint64_t(command.indexOffset) + command.indexCount;
      if (end > drawn.indices.size() || command.indexCount % 3 != 0) continue;
      const bool textured = command.textured && texture != 0;
      list.PushClipRect(ImVec2(x + command.clipX1, y + command.clipY1), ImVec2(x + command.clipX2, y + command.clipY2),
                        true);
      list.PushTextureID(textured ? atlas : plain);
      if (shared)
        writeSharedIndices(list, drawn, command, base);
      else
        writeVertexPerIndex(list, drawn, command, ImVec2(x, y), textured);
      list.PopTextureID();
      list.PopClipRect();
    }
  }
}

}  // namespace sandbox
