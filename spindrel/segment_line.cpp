// The segment line: from the point ahead of the car in the direction the stick is held.
#include "geometry/vector_math.h"
#include "geometry/world_line.h"
#include "spindrel/overlay_frame.h"

namespace {

constexpr float kLineThickness = 3.0f;
constexpr float kSpinScale = 10.0f;  // mixed line: outer end moved by this times the angular velocity

}  // namespace

void drawSegmentLine(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  frame.canvas.SetColor(s.segmentLineColor);
  const float distance = static_cast<float>(s.segmentDistance);
  const ControllerInput input = frame.car.GetInput();
  const Vector reach = rotateVector(Vector{0.0f, distance * input.Steer, distance * input.Pitch}, frame.carQuat);
  const Vector centre = frame.car.GetLocation() + frame.forwardAxis * static_cast<float>(s.segmentOffset);
  Vector outer = centre + reach;
  if (s.segmentMix) outer = outer + frame.car.GetAngularVelocity() * kSpinScale;
  WorldLine{outer, centre, kLineThickness}.draw(frame.canvas, frame.frustum);
}
