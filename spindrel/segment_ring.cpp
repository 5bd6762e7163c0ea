// The segment ring: four coloured arcs around the point ahead of the car, lit by the stick.
#include <cmath>

#include "overlay_frame.h"
#include "vector_math.h"
#include "world_line.h"

namespace {

constexpr float kChordThickness = 2.0f;
constexpr double kPi = 3.141592653589793;

// The ring point at `degrees` (0 = the car's local +Y, 90 = local +Z), radius world units from centre.
Vector ringPoint(const OverlayFrame& frame, Vector centre, float radius, int degrees) {
  const float theta = static_cast<float>(static_cast<double>(static_cast<float>(degrees)) * kPi / 180.0);
  return centre + rotateVector(Vector{0.0f, std::cos(theta), std::sin(theta)}, frame.carQuat) * radius;
}

}  // namespace

std::array<LinearColor, 4> segmentBaseColours(const SettingsSnapshot& settings) {
  if (settings.segmentCustomColor) {
    const LinearColor c = settings.segmentCustomColorColor;
    return {c, c, c, c};
  }
  return {LinearColor{255, 0, 0, 0}, LinearColor{255, 255, 0, 0}, LinearColor{0, 0, 255, 0}, LinearColor{0, 255, 0, 0}};
}

void drawSegmentRing(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  std::array<LinearColor, 4> colours = frame.segmentColours;
  const ControllerInput input = frame.car.GetInput();
  const float lateral = input.Steer;
  const float vertical = input.Pitch;
  // The arc on the side the stick leans towards becomes as opaque as the lean is strong.
  if (lateral < 0) {
    colours[2].A = -255.0f * lateral;
  } else if (lateral > 0) {
    colours[0].A = 255.0f * lateral;
  }
  if (vertical < 0) {
    colours[3].A = -255.0f * vertical;
  } else if (vertical > 0) {
    colours[1].A = 255.0f * vertical;
  }

  const int n = s.segmentNum;
  const int step = s.segmentSize;
  const float radius = static_cast<float>(s.segmentDistance);
  const int halfSpan = ((n - 1) * step) / 2;
  const Vector centre = frame.car.GetLocation() + frame.forwardAxis * static_cast<float>(s.segmentOffset);
  for (int k = 0; k < 4; ++k) {
    frame.canvas.SetColor(colours[k]);
    if (n - 1 <= 0) continue;
    int angle = (360 * k) / n - halfSpan;
    // Each chord starts where the last one ended: the shared point is worked out, and tested
    // against the frustum, once.
    Vector from = ringPoint(frame, centre, radius, angle);
    bool fromInside = frame.frustum.contains(from, 0.0f);
    for (int chord = 0; chord < n - 1; ++chord) {
      const Vector to = ringPoint(frame, centre, radius, angle + step);
      const bool toInside = frame.frustum.contains(to, 0.0f);
      WorldLine{from, to, kChordThickness}.drawTested(frame.canvas, frame.frustum, fromInside, toInside);
      from = to;
      fromInside = toInside;
      angle += step;
    }
  }
}
