// A sanitizer's report read down to one finding: the kind of fault and the innermost frame in the
// repository's own sources.
#include "sandbox/process/sanitizer_report.h"

#include <gtest/gtest.h>

namespace {

using sandbox::readSanitizerReport;

// Each case is one report text read against the repository root "/repo"; the kind comes from the
// ERROR line or from a "runtime error" line, and the place is shown relative to that root.
TEST(SanitizerReportTest, TheKindAndTheInnermostFrameInTheRepository) {
  // An empty `where` means no frame lay inside the repository.
  struct Case {
    const char* name;
    std::string text;
    std::string kind;
    std::string where;
  };
  // In the first case, frame #0 lies under /usr/src and is skipped, so frame #1 gives
  // "drawSegmentRing (spindrel/segment_guides.cpp:120)", without its parameter list or column 5.
  // The last case's "/repository-copy" shares the text "/repo" but is not under it, so its `where`
  // is empty.
  const std::vector<Case> cases = {
      {"heap overflow in a library first",
       "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602 at pc 0x55 bp 0x7f\n"
       "WRITE of size 4 at 0x602 thread T0\n"
       "    #0 0x7f1 in __interceptor_memset /usr/src/asan_interceptors.inc:799:3\n"
       "    #1 0x7f2 in drawSegmentRing(OverlayFrame const&) /repo/spindrel/segment_guides.cpp:120:5\n"
       "    #2 0x7f3 in spindrel::onDraw(CanvasWrapper) /repo/spindrel/frame_pass.cpp:50:3\n",
       "heap-buffer-overflow", "drawSegmentRing (spindrel/segment_guides.cpp:120)"},
      {"use after free, no column",
       "==2==ERROR: AddressSanitizer: heap-use-after-free on address\n    #0 0x1 in f() /repo/a/b.cpp:7\n",
       "heap-use-after-free", "f (a/b.cpp:7)"},
      {"no frame of ours", "==3==ERROR: AddressSanitizer: SEGV on unknown address\n    #0 0x1 in g /usr/lib/x.c:1:1\n",
       "SEGV", ""},
      {"undefined behaviour at its place",
       "/repo/spindrel/segment_guides.cpp:121:17: runtime error: signed integer overflow: 2147483647 + 1\n",
       "undefined behaviour (signed integer overflow: 2147483647 + 1)", "spindrel/segment_guides.cpp:121"},
      {"a path beside the repository is outside it",
       "==4==ERROR: AddressSanitizer: stack-overflow\n    #0 0x1 in h /repository-copy/x.cpp:3:1\n", "stack-overflow",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = readSanitizerReport(c.text, "/repo");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, c.kind);
    EXPECT_EQ(found->where, c.where);
  }
  // Output with no sanitizer line gives no finding at all, which differs from a finding with an
  // empty place.
  EXPECT_FALSE(readSanitizerReport("plain output\n", "/repo").has_value());
}

}  // namespace
