// Checks on the host calls recorded during one fuzz run; a broken invariant aborts with a message,
// which libFuzzer reports as a crash and keeps as an artifact.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recorder.h"

namespace fuzz {

[[noreturn]] inline void fail(const std::string& what, const sandbox::TraceJson& record) {
  std::fprintf(stderr, "invariant broken: %s\n  record: %s\n", what.c_str(), record.dump().c_str());
  std::abort();
}

// True when every element of a JSON array of numbers is a finite number. The recorder keeps
// NaN and infinities as JSON null, so a non-number element counts as not finite.
inline bool finiteArray(const sandbox::TraceJson& array) {
  for (const auto& v : array)
    if (!v.is_number() || !std::isfinite(v.get<float>())) return false;
  return true;
}

inline float floatAt(const sandbox::TraceJson& array, std::size_t i) {
  const auto& v = array[i];
  return v.is_number() ? v.get<float>() : std::nanf("");
}

// The recorded drawing split into runs: each run is some ProjectF calls followed by the DrawLine
// calls that use them. A clipped world line is exactly two projections and one line; an arrow
// cone is its apex and rim points, then two lines per rim point.
struct DrawRun {
  std::vector<const sandbox::TraceJson*> projections;
  std::vector<const sandbox::TraceJson*> lines;
  bool isWorldLine() const { return projections.size() == 2 && lines.size() == 1; }
};

inline std::vector<DrawRun> drawRuns(const std::vector<sandbox::TraceJson>& calls) {
  std::vector<DrawRun> runs;
  for (const auto& call : calls) {
    const std::string& op = call["op"].get_ref<const std::string&>();
    if (op == "ProjectF") {
      if (runs.empty() || !runs.back().lines.empty()) runs.emplace_back();
      runs.back().projections.push_back(&call);
    } else if (op == "DrawLine") {
      if (runs.empty()) fail("a line drawn before any projection", call);
      runs.back().lines.push_back(&call);
    }
  }
  return runs;
}

// The first record of `run` with a non-finite projected point or line end, or null.
inline const sandbox::TraceJson* firstNonFinite(const DrawRun& run) {
  for (const auto* p : run.projections)
    if (!finiteArray((*p)["point"])) return p;
  for (const auto* l : run.lines)
    if (!finiteArray((*l)["from"]) || !finiteArray((*l)["to"])) return l;
  return nullptr;
}

// Every projected point and every line end of `run` is finite.
inline void expectFinite(const DrawRun& run, const char* what) {
  if (const auto* bad = firstNonFinite(run)) fail(std::string("non-finite point or line from ") + what, *bad);
}

}  // namespace fuzz
