// A canvas, a frustum and up to eight world lines drawn from a fuzzer's bytes, as world_line_fuzz
// reads them.
//
// Shared with the corpus replay test, which must decode each committed input exactly as the fuzzer
// does. The frustum is either built from an arbitrary camera and canvas or made of arbitrary planes.
#pragma once

#include <array>
#include <cstdint>

#include "bakkesmod/wrappers/canvaswrapper.h"
#include "fuzz/fuzz_input.h"
#include "geometry/quaternion.h"
#include "geometry/vector_math.h"
#include "geometry/view_frustum.h"
#include "geometry/world_line.h"
#include "sandbox/core/game_state.h"
#include "sandbox/core/sandbox_host.h"

namespace fuzz {

inline Vector2 worldLineCanvasSize(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return Vector2{1920, 1080};
    case 1:
      return Vector2{0, 0};
    case 2:
      return Vector2{p.ConsumeIntegral<std::int32_t>(), p.ConsumeIntegral<std::int32_t>()};
    default:
      return Vector2{p.ConsumeIntegralInRange(1, 8192), p.ConsumeIntegralInRange(1, 8192)};
  }
}

// Builds the frustum through `canvas` (one GetSize) unless the input asks for arbitrary planes.
inline ViewFrustum worldLineFrustum(FuzzInput& in, CanvasWrapper canvas) {
  auto& p = in.provider();
  if (p.ConsumeIntegralInRange(0, 3) == 3) {
    Plane planes[6];
    for (Plane& plane : planes) plane = Plane{in.hostVector(), in.hostFloat()};
    ViewFrustum frustum;
    frustum.setPlanes(planes, p.ConsumeBool());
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

struct WorldLineLines {
  std::array<WorldLine, 8> lines;
  int count = 0;
};

// One to eight lines, often a short one near its start so that real clipping happens.
inline WorldLineLines worldLines(FuzzInput& in) {
  auto& p = in.provider();
  WorldLineLines out;
  out.count = p.ConsumeIntegralInRange(1, 8);
  for (int i = 0; i < out.count; ++i) {
    WorldLine& line = out.lines[static_cast<std::size_t>(i)];
    line.start = in.hostVector();
    line.end = p.ConsumeBool() ? in.hostVector() : line.start + Vector{in.hostFloat(), in.hostFloat(), in.hostFloat()};
    line.thickness = p.ConsumeBool() ? 1.0f : in.hostFloat();
  }
  return out;
}

}  // namespace fuzz
