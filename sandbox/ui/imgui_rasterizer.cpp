// Software rasterisation of ImGui triangles (edge functions, pixel centres) and PNG encoding.
#include "sandbox/ui/imgui_rasterizer.h"

#include <cairo.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sandbox {

namespace {

// A draw vertex in image space with its colour unpacked to floats, so paintTriangle can
// interpolate every attribute with the same barycentric weights.
struct Vertex {
  float x, y;     // image pixels
  float u, v;     // texture coordinates, 0-1
  float rgba[4];  // straight colour, 0-1
};

// Shifts the position by DisplayPos so display point DisplayPos lands on image pixel (0, 0). Each
// 8-bit channel is extracted with ImGui's packing shifts and scaled to 0-1.
Vertex toVertex(const ImDrawVert& in, const ImVec2& origin) {
  Vertex out{in.pos.x - origin.x, in.pos.y - origin.y, in.uv.x, in.uv.y, {}};
  out.rgba[0] = static_cast<float>((in.col >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f;
  out.rgba[1] = static_cast<float>((in.col >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f;
  out.rgba[2] = static_cast<float>((in.col >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f;
  out.rgba[3] = static_cast<float>((in.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
  return out;
}

// Twice the signed area of (a, b, p); positive when p lies on the inner side of edge a->b for the
// winding that `paintTriangle` normalises to.
double edge(const Vertex& a, const Vertex& b, double px, double py) {
  // Computed in double so that pixel-centre tests on edges are not lost to float rounding.
  // Example: a=(0,0), b=(4,0), p=(1,2) gives 4*2 - 0*1 = 8, positive for a point below a
  // left-to-right edge.
  return (static_cast<double>(b.x) - a.x) * (py - a.y) - (static_cast<double>(b.y) - a.y) * (px - a.x);
}

// Pixels exactly on an edge belong to the triangle only on its top or left edges (y down).
bool isTopLeft(const Vertex& a, const Vertex& b) { return (b.y == a.y && b.x > a.x) || b.y < a.y; }

// A strictly positive weight is inside; a zero weight only counts on a top or left edge. This way
// a pixel centre on an edge shared by two triangles is painted by exactly one of them.
bool inside(double e, bool topLeft) { return e > 0.0 || (e == 0.0 && topLeft); }

struct ClipBox {
  int x0, y0, x1, y1;  // pixels x0 <= x < x1, y0 <= y < y1
};

Vertex toVertex(const PageVertex& in) {
  Vertex out{in.x, in.y, in.u, in.v, {}};
  out.rgba[0] = static_cast<float>((in.color >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f;
  out.rgba[1] = static_cast<float>((in.color >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f;
  out.rgba[2] = static_cast<float>((in.color >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f;
  out.rgba[3] = static_cast<float>((in.color >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
  return out;
}

// Pixels whose centres lie inside the clip rectangle (x1, y1)-(x2, y2), image pixels.
ClipBox clipBox(float x1, float y1, float x2, float y2, int width, int height) {
  // A pixel is kept when x1 <= x + 0.5 < x2, which gives x >= ceil(x1 - 0.5). Example: x1 = 10.3
  // gives ceil(9.8) = 10 and x2 = 20.5 gives 20 (exclusive), so pixels 10-19. The result is then
  // limited to the image.
  return ClipBox{std::max(0, static_cast<int>(std::ceil(x1 - 0.5f))),
                 std::max(0, static_cast<int>(std::ceil(y1 - 0.5f))),
                 std::min(width, static_cast<int>(std::ceil(x2 - 0.5f))),
                 std::min(height, static_cast<int>(std::ceil(y2 - 0.5f)))};
}

}  // namespace

// rgb_ is sized to width*height*3 floats before the fill, and every pixel gets the same three
// channels.
UiImage::UiImage(int width, int height, const float (&background)[3])
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {
  for (std::size_t i = 0; i < rgb_.size(); i += 3) std::copy(background, background + 3, rgb_.begin() + i);
}

std::array<std::uint8_t, 3> UiImage::pixel(int x, int y) const {
  const float* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  std::array<std::uint8_t, 3> out{};
  // Clamped to 0-1 and rounded, so painted values outside that range still read back as 0 or 255.
  // Example: 0.5 * 255 = 127.5 becomes 128.
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(p[c], 0.0f, 1.0f) * 255.0f));
  return out;
}

namespace {

void paintTriangle(std::vector<float>& rgb, int width, const ClipBox& clip, Vertex a, Vertex b, Vertex c,
                   const RgbaTexture* texture) {
  // Twice the signed triangle area. Zero means a degenerate triangle that covers no pixel centre.
  // A negative area swaps b and c, so the three edge weights come out positive inside for either
  // winding.
  double area = edge(a, b, c.x, c.y);
  if (area == 0.0) return;
  if (area < 0.0) {
    std::swap(b, c);
    area = -area;
  }
  // The bounding box spans floor(min) to ceil(max) + 1 exclusive, intersected with the clip box.
  // The loops below then visit only pixels that can be inside.
  const int x0 = std::max(clip.x0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int y0 = std::max(clip.y0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int x1 = std::min(clip.x1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))) + 1);
  const int y1 = std::min(clip.y1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))) + 1);
  const bool topLeftBc = isTopLeft(b, c);
  const bool topLeftCa = isTopLeft(c, a);
  const bool topLeftAb = isTopLeft(a, b);
  for (int y = y0; y < y1; ++y) {
    const double py = y + 0.5;
    for (int x = x0; x < x1; ++x) {
      const double px = x + 0.5;
      const double ea = edge(b, c, px, py);  // weight of a
      const double eb = edge(c, a, px, py);  // weight of b
      const double ec = edge(a, b, px, py);  // weight of c
      if (!inside(ea, topLeftBc) || !inside(eb, topLeftCa) || !inside(ec, topLeftAb)) continue;
      // Barycentric weights: each edge function over the area. wc is taken as the remainder, so
      // the three weights always sum to one.
      const float wa = static_cast<float>(ea / area);
      const float wb = static_cast<float>(eb / area);
      const float wc = 1.0f - wa - wb;
      float colour[4];
      for (int k = 0; k < 4; ++k) colour[k] = wa * a.rgba[k] + wb * b.rgba[k] + wc * c.rgba[k];
      if (texture != nullptr && texture->pixels != nullptr) {
        const float u = wa * a.u + wb * b.u + wc * c.u;
        const float v = wa * a.v + wb * b.v + wc * c.v;
        // Nearest texel, with the index clamped to the texture. Example: u = 1.0 on a 512-wide
        // atlas gives 512, clamped to 511.
        const int tx = std::clamp(static_cast<int>(std::floor(u * texture->width)), 0, texture->width - 1);
        const int ty = std::clamp(static_cast<int>(std::floor(v * texture->height)), 0, texture->height - 1);
        const unsigned char* texel = texture->pixels + (static_cast<std::size_t>(ty) * texture->width + tx) * 4;
        // The texel multiplies all four channels, so glyph coverage in the atlas alpha scales the
        // vertex alpha.
        for (int k = 0; k < 4; ++k) colour[k] *= static_cast<float>(texel[k]) / 255.0f;
      }
      // Source-over blending onto an opaque destination, so the image stays opaque. Example: alpha
      // 0.25, red 1.0 over 0.1 gives 0.25 + 0.075 = 0.325.
      const float alpha = std::clamp(colour[3], 0.0f, 1.0f);
      float* dst = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      for (int k = 0; k < 3; ++k) dst[k] = colour[k] * alpha + dst[k] * (1.0f - alpha);
    }
  }
}

}  // namespace

void UiImage::paint(const ImDrawData& drawData) {
  const ImVec2 origin = drawData.DisplayPos;
  for (int n = 0; n < drawData.CmdListsCount; ++n) {
    const ImDrawList& list = *drawData.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // The clip rectangle is moved by the same origin as the vertices before it becomes a pixel
      // range. Commands whose range is empty are skipped.
      if (cmd.UserCallback != nullptr) continue;  // no callbacks in the pages we paint
      const ClipBox clip = clipBox(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                                   cmd.ClipRect.w - origin.y, width_, height_);
      if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
      // The texture ID is read back as the RgbaTexture its owner registered (SettingsWindow sets
      // the font atlas's ID to its fontTexture_). A null ID leaves only the vertex colour.
      const auto* texture = static_cast<const RgbaTexture*>(cmd.TextureId);
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      // Indices are taken in threes from the command's offset, and a trailing group of fewer than
      // three is not drawn. Vertex indices are relative to the command's VtxOffset.
      for (unsigned i = 0; i + 3 <= cmd.ElemCount; i += 3) {
        paintTriangle(rgb_, width_, clip, toVertex(vtx[idx[i]], origin), toVertex(vtx[idx[i + 1]], origin),
                      toVertex(vtx[idx[i + 2]], origin), texture);
      }
    }
  }
}

void UiImage::paint(const PageFrame& frame, const PageAtlas& atlas) {
  // One texture view over the atlas bytes serves every textured command of the frame. The frame's
  // positions are already relative to the page's window, so no origin is subtracted.
  const RgbaTexture texture{atlas.rgba.data(), atlas.width, atlas.height};
  for (const PageDrawList& list : frame.lists) {
    for (const PageCommand& cmd : list.commands) {
      const ClipBox clip = clipBox(cmd.clipX1, cmd.clipY1, cmd.clipX2, cmd.clipY2, width_, height_);
      if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
      // The decoder has checked every index against the list (plugin_messages.h).
      const std::uint32_t* idx = list.indices.data() + cmd.indexOffset;
      const PageVertex* vtx = list.vertices.data() + cmd.vertexOffset;
      for (std::uint32_t i = 0; i + 3 <= cmd.indexCount; i += 3) {
        paintTriangle(rgb_, width_, clip, toVertex(vtx[idx[i]]), toVertex(vtx[idx[i + 1]]), toVertex(vtx[idx[i + 2]]),
                      cmd.textured ? &texture : nullptr);
      }
    }
  }
}

std::optional<std::string> UiImage::png() const {
  // CAIRO_FORMAT_RGB24 stores each pixel as a native-endian 32-bit word with red, green and blue
  // in bits 16-23, 8-15 and 0-7. The top byte is unused, and 0xFF is written there.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  std::string bytes;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Flushed before the pixel data is written directly and marked dirty after, as Cairo requires
    // around direct access.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width_; ++x) {
        const auto p = pixel(x, y);
        row[x] =
            (0xFFu << 24) | (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  // Runs even when surface creation failed. Cairo then reports the surface's error status, and png
  // returns nothing. The callback appends each chunk Cairo produces to `bytes`.
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return bytes;
}

}  // namespace sandbox
