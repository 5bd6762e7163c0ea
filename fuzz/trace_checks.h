// Checks on the host calls recorded during one fuzz run; a broken invariant aborts with a message,
// which libFuzzer reports as a crash and keeps as an artifact.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sandbox/core/call_records.h"
#include "sandbox/scenario/trace_json.h"

namespace fuzz {

[[noreturn]] inline void fail(const std::string& what, const sandbox::CallRecord* record) {
  const std::string shown = record != nullptr ? sandbox::traceLine(*record) : "(none)";
  std::fprintf(stderr, "invariant broken: %s\n  record: %s\n", what.c_str(), shown.c_str());
  std::abort();
}

inline bool finite(Vector v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }
inline bool finite(Vector2F v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// The recorded drawing split into runs: each run is some ProjectF calls followed by the DrawLine
// calls that use them. A clipped world line is exactly two projections and one line; an arrow
// cone is its apex and rim points, then two lines per rim point.
struct DrawRun {
  std::vector<const sandbox::CallRecord*> projections;
  std::vector<const sandbox::CallRecord*> lines;
  bool isWorldLine() const { return projections.size() == 2 && lines.size() == 1; }
};

inline const sandbox::ProjectF& projectionOf(const sandbox::CallRecord* record) {
  return std::get<sandbox::ProjectF>(record->call);
}
inline const sandbox::DrawLine& lineOf(const sandbox::CallRecord* record) {
  return std::get<sandbox::DrawLine>(record->call);
}

inline std::vector<DrawRun> drawRuns(const std::vector<sandbox::CallRecord>& calls) {
  std::vector<DrawRun> runs;
  for (const auto& record : calls) {
    if (sandbox::callAs<sandbox::ProjectF>(record)) {
      if (runs.empty() || !runs.back().lines.empty()) runs.emplace_back();
      runs.back().projections.push_back(&record);
    } else if (sandbox::callAs<sandbox::DrawLine>(record)) {
      if (runs.empty()) fail("a line drawn before any projection", &record);
      runs.back().lines.push_back(&record);
    }
  }
  return runs;
}

// The first record of `run` with a non-finite projected point or line end, or null.
inline const sandbox::CallRecord* firstNonFinite(const DrawRun& run) {
  for (const auto* p : run.projections)
    if (!finite(projectionOf(p).point)) return p;
  for (const auto* l : run.lines)
    if (!finite(lineOf(l).from) || !finite(lineOf(l).to)) return l;
  return nullptr;
}

// Every projected point and every line end of `run` is finite.
inline void expectFinite(const DrawRun& run, const char* what) {
  if (const auto* bad = firstNonFinite(run)) fail(std::string("non-finite point or line from ") + what, bad);
}

}  // namespace fuzz
