// The files the live window writes: --save, --screenshot and --record, checked before the first
// frame and written at the end, and screenshots (F12 and --screenshot) as PNG files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/core/result.h"
#include "sandbox/files/output_folder.h"
#include "sandbox/live/live_options.h"

namespace sandbox {

// An opaque picture: rows of RGB bytes from the top.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width x height x 3
};

// `picture` as the bytes of a PNG file.
Result<std::string> pngBytes(const RgbPicture& picture);

// The output files a session's options name, each checked by the rules every output follows
// (output_folder.h: its folder made and writable, the name free or a regular file) before the
// first frame, and written at the end, each on its own so that one that fails loses no other.
// --record is streamed: it grows beside its file as the session goes (append), so that if the
// command dies, its partial file holds what was appended, and is moved into place at the end.
class LiveOutputs {
 public:
  // Refuses (bad input) two outputs that name one file, and an output that could never be written.
  static Result<LiveOutputs> open(const LiveOptions& options);
  // Writes `bytes` as the file of `option` ("--save", "--screenshot", "--record"); nothing when
  // that option names no file.
  // For --record, `bytes` is what was not yet appended. Fails, for --record, with the first
  // failure of an append too.
  Result<void> write(std::string_view option, std::string_view bytes);
  // Adds `bytes` to the streamed file of `option`; nothing when it names no file. The first failure
  // is kept for write() to return, and nothing more is appended.
  void append(std::string_view option, std::string_view bytes);

 private:
  struct Output {
    std::string option;
    std::string path;  // as given
    std::string name;  // the file's name in its folder
    OutputFolder folder;
    bool streamed = false;
    std::optional<Failure> streamFailure;
  };
  std::vector<Output> outputs_;
};

// Refuses (environment) a --save onto a config the player write-protected: an existing file this
// user may not write (no write permission, a read-only file system), or, for root, whose mode grants
// no one write. The file stays as it is; the line names it and its mode.
Result<void> checkSaveWritable(const std::string& path);

// "FOLDER/spindrel-live-<date>-<time>.png", with "-2", "-3", ... added while such a file exists.
std::string freeScreenshotName(const std::string& folder);

}  // namespace sandbox
