// The two axis arrows: the Rotation Axis Arrow along the car's forward axis, at a fixed length, and
// the Airroll Axis Arrow along the car's angular velocity, growing with the spin rate.
#include <cmath>
#include <optional>

#include "geometry/arrow_cone.h"
#include "geometry/vector_math.h"
#include "geometry/world_line.h"
#include "spindrel/overlay_frame.h"

namespace {

constexpr float kArrowLength = 55.0f;  // rotation arrow: world units, line and extension
constexpr float kSpinScale = 10.0f;    // airroll arrow: world units per unit of angular velocity
constexpr double kMinSpin = 0.005;     // below this the airroll arrow (and its cone direction) vanishes

// Both tips: a cone of 8 rim points, base radius 5 and height 20 world units, first rim point on
// the base's up side.
constexpr float kTipRadius = 5.0f;
constexpr float kTipHeight = 20.0f;
constexpr float kTipStartAngle = 0.0f;
constexpr int kTipSegments = 8;

void drawTip(const OverlayFrame& frame, Vector base, Vector direction, int thickness) {
  ArrowCone{base, direction, kTipRadius, kTipHeight, kTipStartAngle, static_cast<float>(thickness), kTipSegments}.draw(
      frame.canvas);
}

// An arrow's line from `start` to `tipBase`, and its extension from `start` to `back` when there is
// one. Both start at the same point: it is tested against the view once.
void drawArrowLine(const OverlayFrame& frame, Vector start, Vector tipBase, std::optional<Vector> back,
                   float thickness) {
  const bool startInside = frame.frustum.contains(start, 0.0f);
  WorldLine{start, tipBase, thickness}.drawTested(frame.canvas, frame.frustum, startInside,
                                                  frame.frustum.contains(tipBase, 0.0f));
  if (back)
    WorldLine{start, *back, thickness}.drawTested(frame.canvas, frame.frustum, startInside,
                                                  frame.frustum.contains(*back, 0.0f));
}

}  // namespace

void drawRotationAxisArrow(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  const Vector location = frame.car.GetLocation();
  const Vector forward = frame.forwardAxis;
  const float lineThickness = static_cast<float>(s.rotationLineThickness);

  frame.canvas.SetColor(frame.swapColours ? s.airrollLineColor : s.rotationLineColor);
  const Vector tipBase = location + forward * kArrowLength;
  drawArrowLine(frame, location, tipBase,
                s.rotationExtend ? std::optional<Vector>(location - forward * kArrowLength) : std::nullopt,
                lineThickness);

  frame.canvas.SetColor(frame.swapColours ? s.airrollTipColor : s.rotationTipColor);
  drawTip(frame, tipBase, forward, s.rotationTipThickness);  // apex 75 units ahead of the car
}

void drawAirrollAxisArrow(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  const Vector spin = frame.car.GetAngularVelocity();
  const float spinRate = std::sqrt(spin.X * spin.X + spin.Y * spin.Y + spin.Z * spin.Z);
  if (!(static_cast<double>(spinRate) > kMinSpin)) return;

  const Vector location = frame.car.GetLocation();
  const float scale = kSpinScale * static_cast<float>(frame.airrollSign);
  const float lineThickness = static_cast<float>(s.airrollLineThickness);
  // The line starts one unscaled spin vector away from the car, whichever way the arrow points.
  const Vector start = location + spin;
  const Vector tipBase = location + spin * scale;

  frame.canvas.SetColor(frame.swapColours ? s.rotationLineColor : s.airrollLineColor);
  drawArrowLine(frame, start, tipBase, s.airrollExtend ? std::optional<Vector>(location - spin * scale) : std::nullopt,
                lineThickness);

  frame.canvas.SetColor(frame.swapColours ? s.rotationTipColor : s.airrollTipColor);
  drawTip(frame, tipBase, spin * static_cast<float>(frame.airrollSign), s.airrollTipThickness);
}
