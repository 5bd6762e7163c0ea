/*
 * Encodes a Cairo surface to PNG in memory by letting Cairo's stream writer append each encoded
 * chunk to one string.
 */
#include "sandbox/render/png_encoding.h"

#include <fmt/format.h>

namespace sandbox {
namespace {

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<std::string> encodePng(cairo_surface_t* surface) {
  std::string bytes;
  // Bytes from a failed encoding are dropped; only a complete stream is returned.
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendPngBytes, &bytes);
  if (status != CAIRO_STATUS_SUCCESS)
    return Failure::environment(fmt::format("cannot encode PNG: {}", cairo_status_to_string(status)));
  return bytes;
}

}  // namespace sandbox
