#include "sandbox/live/live_outputs.h"

#include <cairo.h>
#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <filesystem>

#include "sandbox/host/console_text.h"
#include "sandbox/render/output_folder.h"

namespace sandbox {

Result<void> writePng(const RgbPicture& picture, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return Failure::environment(
        fmt::format("{}: cannot write the screenshot: {}", printableText(path), cairo_status_to_string(status)));
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    const unsigned char* from = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
    for (int x = 0; x < picture.width; ++x, from += 3)
      row[x] = (0xFFu << 24) | (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
  }
  cairo_surface_mark_dirty(surface);
  auto png = encodePng(surface);
  cairo_surface_destroy(surface);
  if (!png) return png.failure();
  return writeOutputFile(path, *png);
}

std::string freeScreenshotName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = fmt::format("spindrel-live-{}.png", stamp);
  for (int n = 2; std::filesystem::exists(name); ++n) name = fmt::format("spindrel-live-{}-{}.png", stamp, n);
  return name;
}

}  // namespace sandbox
