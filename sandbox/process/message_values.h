// The game's values in plugin messages: vectors, rotations, colours, controller input, console
// variables and the game state a frame carries; each a transfer for both directions.
#pragma once

#include <fmt/format.h>

#include <cstdint>

#include "sandbox/process/message_codec.h"

namespace sandbox::wire {

template <typename IO, typename V>
void vector3(IO& s, V& v) {
  s.f32(v.X);
  s.f32(v.Y);
  s.f32(v.Z);
}
template <typename IO, typename R>
void rotator(IO& s, R& r) {
  s.i32(r.Pitch);
  s.i32(r.Yaw);
  s.i32(r.Roll);
}
template <typename IO, typename C>
void color(IO& s, C& c) {
  s.f32(c.R);
  s.f32(c.G);
  s.f32(c.B);
  s.f32(c.A);
}
template <typename IO, typename V>
void vector2f(IO& s, V& v) {
  s.f32(v.X);
  s.f32(v.Y);
}

template <typename IO, typename C>
void controllerInput(IO& s, C& c) {
  s.f32(c.Throttle);
  s.f32(c.Steer);
  s.f32(c.Pitch);
  s.f32(c.Yaw);
  s.f32(c.Roll);
  s.f32(c.DodgeForward);
  s.f32(c.DodgeStrafe);
  // The five one-bit fields in one byte, bit 0 first.
  if constexpr (IO::kReading) {
    std::uint8_t bits = 0;
    s.u8(bits);
    if (bits > 0x1F) s.fail(fmt::format("{}: controller bits {:#x} beyond the five known", s.place(), bits));
    c.Handbrake = bits & 1;
    c.Jump = (bits >> 1) & 1;
    c.ActivateBoost = (bits >> 2) & 1;
    c.HoldingBoost = (bits >> 3) & 1;
    c.Jumped = (bits >> 4) & 1;
  } else {
    s.u8(static_cast<std::uint8_t>(c.Handbrake | (c.Jump << 1) | (c.ActivateBoost << 2) | (c.HoldingBoost << 3) |
                                   (c.Jumped << 4)));
  }
}

template <typename IO, typename R>
void registration(IO& s, R& r) {
  s.text(r.name);
  s.text(r.defaultValue);
  s.text(r.description);
  s.flag(r.searchable);
  s.flag(r.hasMin);
  s.f32(r.min);
  s.flag(r.hasMax);
  s.f32(r.max);
  s.flag(r.saveToCfg);
}

template <typename IO, typename V>
void consoleVariable(IO& s, V& v) {
  registration(s, v.registration);
  s.flag(v.isColor);
  s.text(v.text);
  s.f32(v.number);
  color(s, v.color);
  s.flag(v.set);
}

template <typename IO, typename G>
void gameState(IO& s, G& g) {
  s.flag(g.freeplay);
  optional(s, g.camera, [&](auto& c) {
    vector3(s, c.location);
    rotator(s, c.rotation);
    s.f32(c.fov);
  });
  optional(s, g.car, [&](auto& c) {
    vector3(s, c.location);
    rotator(s, c.rotation);
    vector3(s, c.angularVelocity);
    controllerInput(s, c.input);
  });
  s.i32(g.canvasSize.X);
  s.i32(g.canvasSize.Y);
}

}  // namespace sandbox::wire
