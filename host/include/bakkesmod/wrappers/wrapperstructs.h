// Plain value records the host passes to and from plugins.
//
// Conventions: world space is in world units with +Z up; Rotator angles are integers with 65536
// units to a full turn; LinearColor channels are on a 0-255 scale for console colours; canvas
// positions and sizes are in pixels with (0, 0) at the top-left corner and +Y downwards.
#pragma once

// A point or direction in world space (world units, +Z up).
struct Vector {
  Vector(float x, float y, float z) : X(x), Y(y), Z(z) {}
  Vector(float all) : X(all), Y(all), Z(all) {}
  Vector() : X(0), Y(0), Z(0) {}
  float X, Y, Z;
};

// Component by component; there is no unary minus and no float * Vector.
inline Vector operator+(Vector a, Vector b) { return Vector(a.X + b.X, a.Y + b.Y, a.Z + b.Z); }
inline Vector operator-(Vector a, Vector b) { return Vector(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }
inline Vector operator*(Vector a, Vector b) { return Vector(a.X * b.X, a.Y * b.Y, a.Z * b.Z); }
inline Vector operator/(Vector a, Vector b) { return Vector(a.X / b.X, a.Y / b.Y, a.Z / b.Z); }
inline Vector operator+(Vector a, float f) { return Vector(a.X + f, a.Y + f, a.Z + f); }
inline Vector operator-(Vector a, float f) { return Vector(a.X - f, a.Y - f, a.Z - f); }
inline Vector operator*(Vector a, float f) { return Vector(a.X * f, a.Y * f, a.Z * f); }
inline Vector operator/(Vector a, float f) { return Vector(a.X / f, a.Y / f, a.Z / f); }

// An orientation: pitch, yaw, roll in integer units of 65536 to a full turn.
struct Rotator {
  Rotator(int pitch, int yaw, int roll) : Pitch(pitch), Yaw(yaw), Roll(roll) {}
  Rotator(int all) : Pitch(all), Yaw(all), Roll(all) {}
  Rotator() : Pitch(0), Yaw(0), Roll(0) {}
  int Pitch, Yaw, Roll;
};

// A canvas size in whole pixels: X is the width, Y the height.
struct Vector2 {
  int X = 0;
  int Y = 0;
};

inline Vector2 operator+(Vector2 a, Vector2 b) { return Vector2{a.X + b.X, a.Y + b.Y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return Vector2{a.X - b.X, a.Y - b.Y}; }
inline Vector2 operator*(Vector2 a, Vector2 b) { return Vector2{a.X * b.X, a.Y * b.Y}; }
inline Vector2 operator/(Vector2 a, Vector2 b) { return Vector2{a.X / b.X, a.Y / b.Y}; }

// A canvas position in pixels, as floats.
struct Vector2F {
  float X = 0;
  float Y = 0;
};

inline Vector2F operator+(Vector2F a, Vector2F b) { return Vector2F{a.X + b.X, a.Y + b.Y}; }
inline Vector2F operator-(Vector2F a, Vector2F b) { return Vector2F{a.X - b.X, a.Y - b.Y}; }
inline Vector2F operator*(Vector2F a, Vector2F b) { return Vector2F{a.X * b.X, a.Y * b.Y}; }
inline Vector2F operator/(Vector2F a, Vector2F b) { return Vector2F{a.X / b.X, a.Y / b.Y}; }
inline Vector2F operator*(Vector2F a, float f) { return Vector2F{a.X * f, a.Y * f}; }
inline Vector2F operator/(Vector2F a, float f) { return Vector2F{a.X / f, a.Y / f}; }

// An RGBA colour; channels 0-255 for console colours, not clamped. The default constructor leaves
// the channels unset.
struct LinearColor {
  LinearColor(float r, float g, float b, float a) : R(r), G(g), B(b), A(a) {}
  LinearColor() {}
  float R, G, B, A;
};

// One frame of a car's controller input, each axis in [-1, 1]; Steer is the lateral input, Pitch the
// vertical one.
struct ControllerInput {
  float Throttle, Steer, Pitch, Yaw, Roll, DodgeForward, DodgeStrafe;
  unsigned long Handbrake : 1, Jump : 1, ActivateBoost : 1, HoldingBoost : 1, Jumped : 1;
};
