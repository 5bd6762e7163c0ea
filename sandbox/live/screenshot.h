// Screenshots of the live window as PNG files.
#pragma once

#include <string>
#include <vector>

namespace sandbox {

// An opaque picture: rows of RGB bytes from the top.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width x height x 3
};

// Writes `picture` as a PNG: to a temporary file beside `path`, renamed over it once complete, so no
// half-written file is left; missing folders are made. On failure returns false and a one-line `error` naming the file.
bool writePng(const RgbPicture& picture, const std::string& path, std::string& error);

// "spindrel-live-<date>-<time>.png" in the current folder, with "-2", "-3", ... added while such a file exists.
std::string freeScreenshotName();

}  // namespace sandbox
