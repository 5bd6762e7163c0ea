// A Cairo image as the bytes of a PNG file, encoded in memory for an output folder to write.
#pragma once

#include <cairo.h>

#include <string>

#include "sandbox/core/result.h"

namespace sandbox {

// A PNG of `surface`; fails with Environment when Cairo cannot encode it.
Result<std::string> encodePng(cairo_surface_t* surface);

}  // namespace sandbox
