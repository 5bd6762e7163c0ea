// A small software rasteriser that paints Dear ImGui draw data into an RGBA image and saves it as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/ui/page_frame.h"

struct ImDrawData;

namespace sandbox {

// A texture that draw commands name through their ImTextureID: RGBA8 texels, straight alpha,
// rows top to bottom. A command whose texture ID is null samples opaque white.
struct RgbaTexture {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// An opaque RGB image kept in floats, rows top to bottom; pixel (0, 0) is the top-left corner.
class UiImage {
 public:
  // Filled with the opaque colour `background` (channels 0-1).
  UiImage(int width, int height, const float (&background)[3]);

  int width() const { return width_; }
  int height() const { return height_; }
  // Pixel (x, y) as 0-255 values: red, green, blue (the image is opaque).
  std::array<std::uint8_t, 3> pixel(int x, int y) const;

  // Paints every draw list of `drawData` in order. Display position DisplayPos is the image's
  // top-left corner and one display pixel one image pixel. Triangles are sampled at pixel centres with a top-left fill
  // rule, so two triangles that share an edge never paint a pixel twice; vertex colours and UVs are
  // interpolated, the texture sampled at the nearest texel, and the result blended over the image
  // with its alpha (source over), inside each command's clip rectangle.
  void paint(const ImDrawData& drawData);
  // The same for a frame drawn in another process (page_frame.h): textured commands sample
  // `atlas`, the others opaque white.
  void paint(const PageFrame& frame, const PageAtlas& atlas);

  // The image as PNG bytes (the command writes them; see output_folder.h); nothing when Cairo
  // cannot encode it (out of memory).
  std::optional<std::string> png() const;

 private:
  int width_;
  int height_;
  std::vector<float> rgb_;  // 3 floats per pixel, each 0-1
};

}  // namespace sandbox
