// The Airroll Axis Arrow: along the car's angular velocity, growing with the spin rate.
#include <cmath>

#include "geometry/arrow_cone.h"
#include "geometry/vector_math.h"
#include "geometry/world_line.h"
#include "spindrel/overlay_frame.h"

namespace {

constexpr float kSpinScale = 10.0f;  // world units per unit of angular velocity
constexpr double kMinSpin = 0.005;   // below this the arrow (and its cone direction) vanishes
constexpr float kTipRadius = 5.0f;
constexpr float kTipHeight = 20.0f;
constexpr int kTipSegments = 8;

}  // namespace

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
  // The line and its extension share their start: it is tested against the view once.
  const bool startInside = frame.frustum.contains(start, 0.0f);
  WorldLine{start, tipBase, lineThickness}.drawTested(frame.canvas, frame.frustum, startInside,
                                                      frame.frustum.contains(tipBase, 0.0f));
  if (s.airrollExtend) {
    const Vector back = location - spin * scale;
    WorldLine{start, back, lineThickness}.drawTested(frame.canvas, frame.frustum, startInside,
                                                     frame.frustum.contains(back, 0.0f));
  }

  frame.canvas.SetColor(frame.swapColours ? s.rotationTipColor : s.airrollTipColor);
  ArrowCone{tipBase, spin * static_cast<float>(frame.airrollSign), kTipRadius,  kTipHeight,
            0.0f,    static_cast<float>(s.airrollTipThickness),    kTipSegments}
      .draw(frame.canvas);
}
