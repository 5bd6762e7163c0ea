/*
 * Turns the live window's output options into checked destinations and writes them. open resolves
 * each named path and refuses two that resolve to one file. It then prepares an OutputFolder for
 * each file and starts a stream for --record before the session runs. write stages and publishes a
 * whole file, but first returns any failure append kept and re-checks that a --save target is
 * still writable. pngBytes copies an RGB picture into a cairo surface for PNG encoding, and
 * freeScreenshotName picks an unused timestamped name.
 */
#include "sandbox/live/live_outputs.h"

#include <cairo.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "sandbox/core/shown_text.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/render/png_encoding.h"

namespace sandbox {

Result<std::string> pngBytes(const RgbPicture& picture) {
  // Cairo reports a failed creation through the surface's status, so the status is checked and the
  // error surface is still destroyed.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return Failure::environment(fmt::format("cannot make the screenshot: {}", cairo_status_to_string(status)));
  }
  // Cairo requires a flush before its pixel memory is written directly, and mark_dirty after, so
  // it sees the new pixels.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo may pad each row, so destination rows are found by stride, while source rows are packed
  // at width * 3 bytes.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    const unsigned char* from = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
    // Each pixel becomes a native 32-bit word 0xFFRRGGBB: bytes 10, 20, 30 give 0xFF0A141E; RGB24
    // ignores the top byte.
    for (int x = 0; x < picture.width; ++x, from += 3)
      row[x] = (0xFFu << 24) | (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
  }
  cairo_surface_mark_dirty(surface);
  // The surface is destroyed whichever way encoding ends, and the encoder's result is returned
  // unchanged.
  auto png = encodePng(surface);
  cairo_surface_destroy(surface);
  return png;
}

Result<LiveOutputs> LiveOutputs::open(const LiveOptions& options) {
  namespace fs = std::filesystem;
  // The options are seen through pointers, and their order decides which option a collision
  // message names first.
  const std::pair<const char*, const std::string*> named[] = {
      {"--save", &options.savePath}, {"--screenshot", &options.screenshotPath}, {"--record", &options.recordPath}};
  // Prefixes a failure from OutputFolder with the program and the option, keeping its kind.
  auto fail = [](Failure f, const char* option) {
    f.message = fmt::format("spindrel-sandbox live: {}: {}", option, f.message);
    return f;
  };
  LiveOutputs out;
  std::vector<std::pair<const char*, fs::path>> seen;
  for (const auto& [option, path] : named) {
    // An empty path means the option was not given: it gets no Output, so write and append skip
    // it.
    if (path->empty()) continue;
    const fs::path file(*path);
    // A path ending in a slash, such as "shots/", has no filename and is refused.
    if (!file.has_filename())
      return Failure::badInput(
          fmt::format("spindrel-sandbox live: {}: {}: names a folder, not a file", option, printableText(*path)));
    std::error_code ec;
    // weakly_canonical makes "a/../b.png" and "b.png" compare equal; when a step sets ec, the
    // duplicate check is skipped for this path instead of failing.
    const fs::path same = fs::weakly_canonical(fs::absolute(file, ec), ec);
    for (const auto& [other, otherPath] : seen)
      if (!ec && same == otherPath)
        return Failure::badInput(fmt::format("spindrel-sandbox live: {} and {} name the same file '{}'", other, option,
                                             printableText(*path)));
    seen.emplace_back(option, same);
    // A bare name like "run.cfg" gives an empty folder string.
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : "";
    const std::string name = file.filename().string();
    auto opened = OutputFolder::open(folder, {name}, folder);
    if (!opened) return fail(opened.failure(), option);
    // Only --record is streamed; its stream starts now, so appends during the session reach its
    // partial file.
    const bool streamed = std::string_view(option) == "--record";
    if (streamed)
      if (auto started = opened->startStream(name); !started) return fail(started.failure(), option);
    out.outputs_.push_back(Output{option, *path, name, std::move(*opened), streamed, std::nullopt});
  }
  return out;
}

Result<void> checkSaveWritable(const std::string& path) {
  struct stat info {};
  // Nothing to check when there is no --save, the file does not exist yet, or it is not a regular
  // file.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Replacing goes through a rename, which the file's own mode does not stop: ask as the player would.
  const bool denied = ::access(path.c_str(), W_OK) != 0;
  // errno is read straight after access(), before another call can change it.
  const int reason = errno;
  // Only the permission bits are kept for the message: a read-only file shows as 0444.
  const auto mode = static_cast<unsigned>(info.st_mode & 07777);
  if (denied && reason == EROFS)
    return Failure::environment(fmt::format(
        "spindrel-sandbox live: --save: {}: on a read-only file system; left as it is", printableText(path)));
  // access() grants root write whatever the mode, so for root the mode bits are tested: a 0444
  // file is refused even though access() succeeded.
  if (denied || (::geteuid() == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
    return Failure::environment(fmt::format(
        "spindrel-sandbox live: --save: {}: the file is write-protected (mode {:04o}); left as it is: make it "
        "writable or save elsewhere",
        printableText(path), mode));
  return {};
}

Result<void> LiveOutputs::write(std::string_view option, std::string_view bytes) {
  for (Output& output : outputs_)
    if (output.option == option) {
      // After an append failed, the record is never published, and that first failure is returned
      // on every call.
      if (output.streamFailure) return *output.streamFailure;
      // Write-protected while the session ran: still not replaced.
      if (option == "--save")
        if (auto writable = checkSaveWritable(output.path); !writable) return writable;
      // Publishing runs only after staging succeeded.
      if (auto staged = output.folder.stage(output.name, bytes); !staged) return staged;
      return output.folder.publish();
    }
  // An option that named no file has no Output, so writing it succeeds with nothing done.
  return {};
}

void LiveOutputs::append(std::string_view option, std::string_view bytes) {
  for (Output& output : outputs_)
    if (output.option == option && output.streamed && !output.streamFailure)
      if (auto appended = output.folder.append(output.name, bytes); !appended)
        output.streamFailure = appended.failure();
}

std::string freeScreenshotName(const std::string& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp reads year, month, day, then hours, minutes, seconds, so names sort by time.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::filesystem::path dir(folder);
  std::filesystem::path name = dir / fmt::format("spindrel-live-{}.png", stamp);
  // Numbering starts at 2: a second screenshot within the same second gets "-2", a third "-3".
  for (int n = 2; std::filesystem::exists(name); ++n) name = dir / fmt::format("spindrel-live-{}-{}.png", stamp, n);
  return name.string();
}

}  // namespace sandbox
