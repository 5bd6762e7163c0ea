// The live overlay's lines made to fit: paths shortened from the left until the line fits.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sandbox/live/live_overlay.h"

namespace {

// A monospace font: one unit a byte.
float bytes(std::string_view text) { return float(text.size()); }

// Each case runs the same original line or another through shortenPaths with the byte-counting
// measure, so the widths below are byte counts and the expected lines can be checked by counting
// characters.
TEST(LiveOverlay, LongPathsAreShortenedFromTheLeftUntilTheLineFits) {
  struct Case {
    const char* label;
    const char* line;
    float width;
    // The exact line expected back; where no shortening can bring the line within the width, the
    // shortest form is still expected.
    const char* shown;
  };
  // With 68 bytes, width 68 fits as is; at 67, replacing "/tmp" (4 bytes) by "..." (3 bytes) saves
  // exactly one byte, so only the first folder goes.
  const std::string reloaded = "reloaded /tmp/wt/names/build/look/bin/spindrel.so (written 18:02:11)";  // 68 bytes
  const Case cases[] = {
      {"fits: unchanged", reloaded.c_str(), 68, reloaded.c_str()},
      {"one byte over: the first folder goes", reloaded.c_str(), 67,
       "reloaded .../wt/names/build/look/bin/spindrel.so (written 18:02:11)"},
      {"folders go one at a time, no more than needed", reloaded.c_str(), 58,
       "reloaded .../build/look/bin/spindrel.so (written 18:02:11)"},
      {"down to the file's name", reloaded.c_str(), 46, "reloaded .../spindrel.so (written 18:02:11)"},
      {"never past the file's name (what is left wraps)", reloaded.c_str(), 10,
       "reloaded .../spindrel.so (written 18:02:11)"},
      {"a relative path", "screenshot: out/screenshots/spindrel-live-1.png", 40, "screenshot: .../spindrel-live-1.png"},
      {"the longest path first", "copied /a/bb/cc/dd/eeeeeee/f.so to /x/y.so", 33, "copied .../f.so to /x/y.so"},
      {"quotes before a path stay", "cannot open '/home/p/deep/folder/m.so'", 28, "cannot open '.../m.so'"},
      {"a path no shorter for it stays", "module /a/b.so", 5, "module /a/b.so"},
      {"no path: unchanged", "F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit", 20,
       "F2 settings  F5 reload  F6 console  F12 screenshot  Esc quit"},
      {"a folder's trailing slash is no file name", "into /tmp/out/", 8, "into .../out/"},
  };
  for (const Case& k : cases) {
    // Names the failing case in gtest's output, since all cases share one assertion.
    SCOPED_TRACE(k.label);
    EXPECT_EQ(sandbox::shortenPaths(k.line, k.width, bytes), k.shown);
  }
}

}  // namespace
