// The Rotation Axis Arrow: a fixed-length arrow along the car's forward axis.
#include "geometry/arrow_cone.h"
#include "geometry/vector_math.h"
#include "geometry/world_line.h"
#include "spindrel/overlay_frame.h"

namespace {

constexpr float kArrowLength = 55.0f;  // world units, line and extension
constexpr float kTipRadius = 5.0f;
constexpr float kTipHeight = 20.0f;  // apex sits at 75 units ahead
constexpr int kTipSegments = 8;

}  // namespace

void drawRotationAxisArrow(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  const Vector location = frame.car.GetLocation();
  const Vector forward = frame.forwardAxis;
  const float lineThickness = static_cast<float>(s.rotationLineThickness);

  frame.canvas.SetColor(frame.swapColours ? s.airrollLineColor : s.rotationLineColor);
  const Vector tipBase = location + forward * kArrowLength;
  // The line and its extension both start at the car: that point is tested against the view once.
  const bool locationInside = frame.frustum.contains(location, 0.0f);
  WorldLine{location, tipBase, lineThickness}.drawTested(frame.canvas, frame.frustum, locationInside,
                                                         frame.frustum.contains(tipBase, 0.0f));
  if (s.rotationExtend) {
    const Vector back = location - forward * kArrowLength;
    WorldLine{location, back, lineThickness}.drawTested(frame.canvas, frame.frustum, locationInside,
                                                        frame.frustum.contains(back, 0.0f));
  }

  frame.canvas.SetColor(frame.swapColours ? s.airrollTipColor : s.rotationTipColor);
  ArrowCone{tipBase, forward, kTipRadius, kTipHeight, 0.0f, static_cast<float>(s.rotationTipThickness), kTipSegments}
      .draw(frame.canvas);
}
