// What a sanitizer that ended the plugin host found: the kind of fault and the plugin's innermost
// frame, read from the report file its log_path option named, for one line in place of the report.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

struct SanitizerFinding {
  std::string kind;   // "heap-buffer-overflow", "undefined behaviour (signed integer overflow ...)"
  std::string where;  // "drawSegmentRing (spindrel/segment_guides.cpp:120)", or the file:line alone; empty: none in the
                      // repository
  std::string reportPath;  // the whole report
};

// The report of a sanitizer in `text`, its frames named relative to `repository`; none without one.
std::optional<SanitizerFinding> readSanitizerReport(std::string_view text, std::string_view repository);

// The report the sanitizers wrote for process `pid` ($ASAN_OPTIONS' or $UBSAN_OPTIONS' log_path,
// ".PID" appended), if there is one.
std::optional<SanitizerFinding> sanitizerFinding(pid_t pid, std::string_view repository);

}  // namespace sandbox
