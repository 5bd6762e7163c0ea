// Plain value records the host passes to and from plugins.
//
// Conventions: world space is in world units with +Z up; Rotator angles are integers with
// 65536 units to a full turn; LinearColor channels are on a 0-255 scale; canvas positions and
// sizes are in pixels with (0, 0) at the top-left corner and +Y downwards.
#pragma once

#include <cstddef>
#include <cstdint>

// A point or direction in world space (world units, +Z up).
struct Vector {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
};

// A canvas size in whole pixels: X is the width, Y the height.
struct Vector2 {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// A canvas position in pixels, as floats.
struct Vector2F {
  float X = 0.0f;
  float Y = 0.0f;
};

// An orientation: pitch, yaw, roll in integer units of 65536 to a full turn.
struct Rotator {
  std::int32_t Pitch = 0;
  std::int32_t Yaw = 0;
  std::int32_t Roll = 0;
};

// An RGBA colour, every channel on a 0-255 scale (not clamped).
struct LinearColor {
  float R = 0.0f;
  float G = 0.0f;
  float B = 0.0f;
  float A = 0.0f;
};

// One frame of a car's controller input, each axis in [-1, 1]. Plugins of this project read the
// second float (Steer, byte offset 4: lateral input) and the third (Pitch, byte offset 8: vertical input).
struct ControllerInput {
  float Throttle = 0.0f;
  float Steer = 0.0f;
  float Pitch = 0.0f;
  float Yaw = 0.0f;
  float Roll = 0.0f;
  float DodgeForward = 0.0f;
  float DodgeStrafe = 0.0f;
};

static_assert(sizeof(Vector) == 12 && sizeof(Rotator) == 12 && sizeof(LinearColor) == 16);
static_assert(offsetof(ControllerInput, Steer) == 4 && offsetof(ControllerInput, Pitch) == 8);
