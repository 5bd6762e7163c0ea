// Fuzz target: WorldLine::draw on arbitrary frusta and lines, drawn on a sandbox canvas.
//
// The frustum is either built by buildViewFrustum from an arbitrary camera and canvas, or made of
// arbitrary planes. Invariants, whatever the input: every point handed to ProjectF is finite and
// within one world unit of the frustum (ViewFrustum::contains with margin 1); a draw makes either
// nothing or two projections and one line; the line carries a width exactly when the thickness is
// not 1.0, and then that width.
#include <cmath>
#include <cstring>

#include "fuzz_input.h"
#include "quaternion.h"
#include "sandbox_host.h"
#include "trace_checks.h"
#include "vector_math.h"
#include "view_frustum.h"
#include "world_line.h"

namespace {

sandbox::SandboxHost& host() {
  static sandbox::SandboxHost instance;
  return instance;
}

ViewFrustum frustumFrom(fuzz::FuzzInput& in, CanvasWrapper canvas) {
  auto& p = in.provider();
  if (p.ConsumeIntegralInRange(0, 3) == 3) {
    ViewFrustum frustum;
    for (Plane& plane : frustum.planes) {
      plane.normal = in.hostVector();
      plane.offset = in.hostFloat();
    }
    frustum.describesView = p.ConsumeBool();
    return frustum;
  }
  Quaternion rotation = quatFromRotator(in.rotator());
  if (p.ConsumeIntegralInRange(0, 3) == 3)
    rotation = Quaternion{in.hostFloat(), in.hostFloat(), in.hostFloat(), in.hostFloat()};
  const Vector location = in.hostVector();
  const float fov = p.ConsumeBool() ? in.hostFloat() : p.ConsumeFloatingPointInRange(1.0f, 179.0f);
  const float nearDistance = p.ConsumeBool() ? in.hostFloat() : 50.0f;
  const float farDistance = p.ConsumeBool() ? in.hostFloat() : 20000.0f;
  return buildViewFrustum(canvas, rotation, location, fov, nearDistance, farDistance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  auto& p = in.provider();
  sandbox::SandboxHost& h = host();
  h.recorder().clear();
  switch (p.ConsumeIntegralInRange(0, 4)) {
    case 0:
      h.game().canvasSize = Vector2{1920, 1080};
      break;
    case 1:
      h.game().canvasSize = Vector2{0, 0};
      break;
    case 2:
      h.game().canvasSize = Vector2{p.ConsumeIntegral<std::int32_t>(), p.ConsumeIntegral<std::int32_t>()};
      break;
    default:
      h.game().canvasSize = Vector2{p.ConsumeIntegralInRange(1, 8192), p.ConsumeIntegralInRange(1, 8192)};
  }
  const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&h));
  const ViewFrustum frustum = frustumFrom(in, canvas);

  const int lineCount = p.ConsumeIntegralInRange(1, 8);
  for (int i = 0; i < lineCount; ++i) {
    WorldLine line;
    line.start = in.hostVector();
    // Often a short line near the start, so that real clipping happens and not only rejection.
    line.end = p.ConsumeBool() ? in.hostVector() : line.start + Vector{in.hostFloat(), in.hostFloat(), in.hostFloat()};
    line.thickness = p.ConsumeBool() ? 1.0f : in.hostFloat();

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
