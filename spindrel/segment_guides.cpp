// The segment guides around a point ahead of the car: the segment line, from that point in the
// direction the stick is held, and the segment ring, four coloured arcs around it lit by the stick.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "geometry/vector_math.h"
#include "geometry/world_line.h"
#include "spindrel/overlay_frame.h"
#include "spindrel/settings_variables.h"

namespace {

constexpr float kLineThickness = 3.0f;
constexpr float kSpinScale = 10.0f;  // mixed line: outer end moved by this times the angular velocity
constexpr float kChordThickness = 2.0f;

// The centre of the ring and the inner end of the line, `qdr_segmentoffset` units ahead of the car.
Vector segmentCentre(const OverlayFrame& frame) {
  return frame.car.GetLocation() + frame.forwardAxis * static_cast<float>(frame.settings.segmentOffset);
}

// Cosine and sine of a whole number of degrees, in the car's local (Y, Z) plane.
struct RingDirection {
  float cos;
  float sin;
};

// The degrees become radians in double precision and go back to float before the single-precision
// sine and cosine.
RingDirection ringDirection(int degrees) {
  const float theta = static_cast<float>(static_cast<double>(static_cast<float>(degrees)) * kPi / 180.0);
  return RingDirection{std::cos(theta), std::sin(theta)};
}

// The lowest and highest angle, in degrees, that a chord end reaches at any point count and chord
// size the console variables accept: arc 0 starts lowest, arc 3 ends highest.
struct AngleSpan {
  int lowest;
  int highest;
};

constexpr AngleSpan registeredRingSpan() {
  AngleSpan span{0, 0};
  for (int n = 2; n <= kSegmentNumRange.max; ++n) {
    for (int size = kSegmentSizeRange.min; size <= kSegmentSizeRange.max; ++size) {
      const int halfSpan = ((n - 1) * size) / 2;
      span.lowest = std::min(span.lowest, -halfSpan);
      span.highest = std::max(span.highest, (360 * 3) / n - halfSpan + (n - 1) * size);
    }
  }
  return span;
}

// From -405 (10 points of 90 degrees: the first arc starts 405 before 0) to 585 (2 points of 90
// degrees: the last arc ends at 540 + 45). Their directions never change, so they are worked out
// once per load, by the same expression; other angles are worked out where they are needed.
constexpr int kLowestDegrees = registeredRingSpan().lowest;
constexpr int kHighestDegrees = registeredRingSpan().highest;
constexpr std::size_t kTableSize = kHighestDegrees - kLowestDegrees + 1;

RingDirection directionAt(int degrees) {
  static const std::array<RingDirection, kTableSize> table = [] {
    std::array<RingDirection, kTableSize> directions;
    for (std::size_t i = 0; i < kTableSize; ++i) directions[i] = ringDirection(kLowestDegrees + static_cast<int>(i));
    return directions;
  }();
  if (degrees < kLowestDegrees || degrees > kHighestDegrees) return ringDirection(degrees);
  return table[static_cast<std::size_t>(degrees - kLowestDegrees)];
}

// The ring point at `degrees` (0 = the car's local +Y, 90 = local +Z), radius world units from centre.
Vector ringPoint(const OverlayFrame& frame, Vector centre, float radius, int degrees) {
  const RingDirection d = directionAt(degrees);
  return centre + rotateVector(Vector{0.0f, d.cos, d.sin}, frame.carQuat) * radius;
}

}  // namespace

void drawSegmentLine(const OverlayFrame& frame) {
  const SettingsSnapshot& s = frame.settings;
  frame.canvas.SetColor(s.segmentLineColor);
  const float distance = static_cast<float>(s.segmentDistance);
  const ControllerInput input = frame.car.GetInput();
  const Vector reach = rotateVector(Vector{0.0f, distance * input.Steer, distance * input.Pitch}, frame.carQuat);
  const Vector centre = segmentCentre(frame);
  Vector outer = centre + reach;
  if (s.segmentMix) outer = outer + frame.car.GetAngularVelocity() * kSpinScale;
  WorldLine{outer, centre, kLineThickness}.draw(frame.canvas, frame.frustum);
}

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
  const Vector centre = segmentCentre(frame);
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
