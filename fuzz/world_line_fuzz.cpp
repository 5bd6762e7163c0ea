// Fuzz target: WorldLine::draw on arbitrary frusta and lines, drawn on a sandbox canvas.
//
// The frustum is either built by buildViewFrustum from an arbitrary camera and canvas, or made of
// arbitrary planes. Invariants, whatever the input: every point handed to ProjectF is finite and
// within one world unit of the frustum (ViewFrustum::contains with margin 1); a draw makes either
// nothing or two projections and one line; the line carries a width exactly when the thickness is
// not 1.0, and then that width.
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/trace_checks.h"
#include "fuzz/world_line_input.h"
#include "geometry/quaternion.h"
#include "geometry/vector_math.h"
#include "geometry/view_frustum.h"
#include "geometry/world_line.h"
#include "sandbox/core/sandbox_host.h"

namespace {

sandbox::SandboxHost& host() {
  static sandbox::SandboxHost instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  auto& p = in.provider();
  sandbox::SandboxHost& h = host();
  h.recorder().clear();
  h.game().canvasSize = fuzz::worldLineCanvasSize(p);
  const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&h));
  const ViewFrustum frustum = fuzz::worldLineFrustum(in, canvas);
  const fuzz::WorldLineLines lines = fuzz::worldLines(in);

  for (int i = 0; i < lines.count; ++i) {
    const WorldLine& line = lines.lines[static_cast<std::size_t>(i)];
    h.recorder().clear();
    line.draw(canvas, frustum);
    const auto runs = fuzz::drawRuns(h.calls());
    if (runs.empty()) continue;
    const auto* last = &h.calls().back();
    if (runs.size() != 1 || !runs[0].isWorldLine()) fuzz::fail("a world line drew more than one line", last);
    fuzz::expectFinite(runs[0], "a clipped line");
    for (const auto* projection : runs[0].projections) {
      if (!frustum.contains(fuzz::projectionOf(projection).point, 1.0f))
        fuzz::fail("a projected end point lies outside the frustum", projection);
    }
    const auto* drawn = runs[0].lines[0];
    const sandbox::DrawLine& call = fuzz::lineOf(drawn);
    const bool plain = line.thickness == 1.0f;
    if (plain == call.width.has_value()) fuzz::fail("line call does not match thickness 1.0 rule", drawn);
    if (!plain) {
      const float width = *call.width;
      if (std::memcmp(&width, &line.thickness, sizeof width) != 0 && !(std::isnan(width) && std::isnan(line.thickness)))
        fuzz::fail("line width is not the thickness", drawn);
    }
  }
  h.recorder().clear();
  return 0;
}
