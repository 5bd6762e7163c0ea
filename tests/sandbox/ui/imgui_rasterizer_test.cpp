// The ImGui rasteriser: each pixel painted once, clip rectangles, texels tinted by vertex colour,
// interpolated colours, and the PNG written whole or not at all.
#include "sandbox/ui/imgui_rasterizer.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace {

using sandbox::UiImage;
using Rgb = std::array<std::uint8_t, 3>;

// The background every painted image starts from; over black a pixel's value is exactly what the
// draw list added, so half-transparent white reads as 128 rather than a blend with something else.
constexpr float kBlack[3] = {0, 0, 0};

// A real ImGui context whose frame draws only what a case puts into the foreground draw list.
class ImguiRasterizerTest : public ::testing::Test {
 protected:
  // Gives each case a fresh current context: no settings file is read or written, and the display
  // is 40 by 30 so draw-list coordinates land one to one on the image that paint makes.
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(40, 30);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas before any frame starts, since ImGui will not begin a frame with an
    // unbuilt atlas; the pixels themselves are not used here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // Runs one whole frame: NewFrame, the case's drawing on the foreground list, Render, and then
  // the resulting draw data is rasterised into a fresh 40 by 30 black image.
  UiImage paint(const std::function<void(ImDrawList&)>& draw) {
    ImGui::NewFrame();
    draw(*ImGui::GetForegroundDrawList());
    ImGui::Render();
    UiImage image(40, 30, kBlack);
    image.paint(*ImGui::GetDrawData());
    return image;
  }

  ImGuiContext* context_ = nullptr;
};

// The rectangle is two triangles sharing a diagonal, so the 128 expected everywhere inside also
// shows that no pixel on that diagonal was painted by both.
TEST_F(ImguiRasterizerTest, PaintsEachPixelOfARectangleOnceAndNothingOutside) {
  // Half-transparent white over black: a pixel painted twice (the shared diagonal) would be lighter.
  const UiImage image = paint([](ImDrawList& l) { l.AddRectFilled({10, 10}, {30, 20}, IM_COL32(255, 255, 255, 128)); });
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The bounds are half-open: x from 10 to 29 and y from 10 to 19 are inside, while 30 and 20
      // are already outside.
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
      const std::uint8_t v = inside ? 128 : 0;
      ASSERT_EQ(image.pixel(x, y), (Rgb{v, v, v})) << x << ", " << y;
    }
}

// The fill covers the whole screen, so only the clip rectangle limits it; y has no upper bound
// below because the clip's bottom, 30, is the image's own bottom.
TEST_F(ImguiRasterizerTest, PaintsOnlyInsideTheClipRectangle) {
  const UiImage image = paint([](ImDrawList& l) {
    l.PushClipRect({15, 5}, {25, 30});
    l.AddRectFilled({0, 0}, {40, 30}, IM_COL32(0, 255, 0, 255));
    l.PopClipRect();
  });
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 15 && x < 25 && y >= 5;
      ASSERT_EQ(image.pixel(x, y), (Rgb{0, std::uint8_t(inside ? 255 : 0), 0})) << x << ", " << y;
    }
}

// The 2 by 2 texture is stretched over a 20 by 20 square, so each texel covers a 10 by 10
// quadrant; nearest sampling keeps (9,9) top-left and makes (10,0) top-right, with no blending at
// the seam.
TEST_F(ImguiRasterizerTest, SamplesTheNearestTexelTintedByTheVertexColour) {
  const unsigned char texels[] = {255, 0, 0,   255, 0,   255, 0,   255,  // red, green
                                  0,   0, 255, 255, 255, 255, 255, 0};   // blue, transparent white
  // Texels are row-major RGBA, four bytes each; the texture's address is what AddImage is given as
  // the texture id.
  sandbox::RgbaTexture texture{texels, 2, 2};
  struct Row {
    ImU32 tint;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
  };
  // The tint multiplies each texel channel: a red of 102 times texel red 255 gives 102, while the
  // tint's full green and blue leave the other texels unchanged. The transparent white texel adds
  // nothing, leaving black.
  const Row rows[] = {
      {IM_COL32(255, 255, 255, 255), {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}},
      {IM_COL32(102, 255, 255, 255), {102, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tint);
    const UiImage image = paint([&](ImDrawList& l) {
      l.AddImage(&texture, {0, 0}, {20, 20}, {0, 0}, {1, 1}, row.tint);
    });
    EXPECT_EQ(image.pixel(0, 0), row.topLeft);
    EXPECT_EQ(image.pixel(9, 9), row.topLeft);
    EXPECT_EQ(image.pixel(10, 0), row.topRight);
    EXPECT_EQ(image.pixel(19, 9), row.topRight);
    EXPECT_EQ(image.pixel(0, 10), row.bottomLeft);
    EXPECT_EQ(image.pixel(19, 19), row.bottomRight);
    // Just outside the square's corner the background stays untouched.
    EXPECT_EQ(image.pixel(20, 20), (Rgb{0, 0, 0}));
  }
}

TEST_F(ImguiRasterizerTest, InterpolatesVertexColoursAcrossATriangle) {
  const UiImage image = paint([](ImDrawList& l) {
    // Left corners are black and right corners white, so red grows only with x; at pixel centre x
    // + 0.5 it is about 255 × (x + 0.5) / 40, giving 3.2 at 0, 251.8 at 39 and 130.7 at 20.
    l.AddRectFilledMultiColor({0, 0}, {40, 10}, IM_COL32(0, 0, 0, 255), IM_COL32(255, 255, 255, 255),
                              IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255));
  });
  EXPECT_LE(image.pixel(0, 5)[0], 4);
  EXPECT_GE(image.pixel(39, 5)[0], 251);
  EXPECT_NEAR(image.pixel(20, 5)[0], 131, 1);  // the centre of pixel 20 is 20.5 / 40 of the way
  // Each pixel to the right adds about 6.4, so a strict rise shows that neither triangle flattens
  // the gradient anywhere along the row.
  for (int x = 1; x < 40; ++x) EXPECT_GT(image.pixel(x, 5)[0], image.pixel(x - 1, 5)[0]) << x;
}

TEST(UiImagePng, EncodesTheWholeImage) {
  // Channels 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, the values checked after decoding.
  const float grey[3] = {0.2f, 0.4f, 0.6f};
  const UiImage image(7, 5, grey);
  const auto png = image.png();
  ASSERT_TRUE(png);
  struct Reading {
    // The bytes still to be read; each read takes its length off the front, so a short PNG makes
    // cairo fail instead of reading past the end.
    std::string_view rest;
  } reading{*png};
  cairo_surface_t* read = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto& r = *static_cast<Reading*>(closure);
        if (r.rest.size() < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r.rest.data(), length);
        r.rest.remove_prefix(length);
        return CAIRO_STATUS_SUCCESS;
      },
      &reading);
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 7);
  EXPECT_EQ(cairo_image_surface_get_height(read), 5);
  // Cairo's ARGB32 data is native-endian 32-bit words, so R, G and B sit in bits 16, 8 and 0;
  // masking drops alpha, and for an opaque pixel the premultiplied values equal the plain ones.
  const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(read));
  EXPECT_EQ(px & 0xFFFFFFu, (51u << 16) | (102u << 8) | 153u);
  cairo_surface_destroy(read);
}

}  // namespace
