// The files the live window writes: screenshots (F12 and --screenshot) as PNG files.
#pragma once

#include <string>
#include <vector>

#include "sandbox/host/result.h"

namespace sandbox {

// An opaque picture: rows of RGB bytes from the top.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width x height x 3
};

// Writes `picture` as a PNG through the sandbox's safe output (writeOutputFile): nothing half-written
// is left, and a target that is not a regular file is refused and left as it is.
Result<void> writePng(const RgbPicture& picture, const std::string& path);

// "spindrel-live-<date>-<time>.png" in the current folder, with "-2", "-3", ... added while such a file exists.
std::string freeScreenshotName();

}  // namespace sandbox
