// The game's values and the host's call records in plugin messages, each one transfer for both
// directions; a call record is its frame, its kind (the index in HostCall) and its fields in order.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "sandbox/core/call_records.h"
#include "sandbox/process/message_codec.h"

namespace sandbox::wire {

// A call's kind travels as its index in HostCall, so the count is pinned here; adding, removing or
// reordering alternatives changes what each index byte means to the other side.
static_assert(std::variant_size_v<HostCall> == 25, "a new call record needs a row in docs/plugin_process.md");

template <typename IO, typename V>
void vector3(IO& s, V& v) {
  s.f32(v.X);
  s.f32(v.Y);
  s.f32(v.Z);
}
template <typename IO, typename C>
void color(IO& s, C& c) {
  s.f32(c.R);
  s.f32(c.G);
  s.f32(c.B);
  s.f32(c.A);
}

// The five one-bit fields travel in one byte, bit 0 first; the bits above them are refused.
template <typename IO, typename C>
void controllerInput(IO& s, C& c) {
  // The seven axes travel as floats in this fixed order, before the flags byte.
  for (auto* axis : {&c.Throttle, &c.Steer, &c.Pitch, &c.Yaw, &c.Roll, &c.DodgeForward, &c.DodgeStrafe}) s.f32(*axis);
  if constexpr (IO::kReading) {
    std::uint8_t bits = 0;
    s.u8(bits);
    // A byte such as 0x20 fails, yet the low five bits are still unpacked.
    if (bits > 0x1F) s.fail(fmt::format("{}: controller bits {:#x} beyond the five known", s.place(), bits));
    c.Handbrake = bits & 1;
    c.Jump = (bits >> 1) & 1;
    c.ActivateBoost = (bits >> 2) & 1;
    c.HoldingBoost = (bits >> 3) & 1;
    c.Jumped = (bits >> 4) & 1;
  } else {
    // With Handbrake and ActivateBoost set, the byte is 1 | 4 = 5.
    s.u8(static_cast<std::uint8_t>(c.Handbrake | (c.Jump << 1) | (c.ActivateBoost << 2) | (c.HoldingBoost << 3) |
                                   (c.Jumped << 4)));
  }
}

// A plain value, by its type.
template <typename IO, typename V>
void value(IO& s, V& v) {
  using T = std::remove_const_t<V>;
  // The branch is chosen at compile time by type; a type outside this list stops the build at the
  // static_assert.
  if constexpr (std::is_same_v<T, bool>) {
    s.flag(v);
  } else if constexpr (std::is_same_v<T, int>) {
    s.i32(v);
  } else if constexpr (std::is_same_v<T, float>) {
    s.f32(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    s.text(v);
  } else if constexpr (std::is_same_v<T, LinearColor>) {
    color(s, v);
  } else if constexpr (std::is_same_v<T, Vector>) {
    vector3(s, v);
  } else if constexpr (std::is_same_v<T, Rotator>) {
    s.i32(v.Pitch);
    s.i32(v.Yaw);
    s.i32(v.Roll);
  } else if constexpr (std::is_same_v<T, ControllerInput>) {
    controllerInput(s, v);
  } else if constexpr (std::is_same_v<T, Vector2>) {
    s.i32(v.X);
    s.i32(v.Y);
  } else {
    static_assert(std::is_same_v<T, Vector2F>, "every value has its transfer");
    s.f32(v.X);
    s.f32(v.Y);
  }
}

template <typename IO, typename R>
void registration(IO& s, R& r) {
  // Both directions share this order; min and max travel even when hasMin or hasMax is false.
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
  // Text, number and colour all travel, whatever isColor says.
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
  // Camera and car each go as a yes/no byte, followed by their fields only when present.
  optional(s, g.camera, [&](auto& c) {
    vector3(s, c.location);
    value(s, c.rotation);
    s.f32(c.fov);
  });
  optional(s, g.car, [&](auto& c) {
    vector3(s, c.location);
    value(s, c.rotation);
    vector3(s, c.angularVelocity);
    controllerInput(s, c.input);
  });
  value(s, g.canvasSize);
}

// A call's fields, by their names, in the order the calls declare them.
template <typename IO, typename C>
void callFields(IO& s, C& c) {
  // Each line applies only when the call's struct has a member of that name, and the wire order is
  // the order of this chain. The actor is a byte below 2.
  if constexpr (requires { c.actor; }) enumByte(s, c.actor, 2, "actor");
  if constexpr (requires { c.name; }) s.text(c.name);
  if constexpr (requires { c.registration; }) {
    // A registration is always followed by its failed flag.
    registration(s, c.registration);
    s.flag(c.failed);
  }
  if constexpr (requires { c.found; }) s.flag(c.found);
  if constexpr (requires { c.point; }) vector3(s, c.point);
  if constexpr (requires { c.result; }) value(s, c.result);
  if constexpr (requires { c.value; }) variant(s, c.value, "value type", [&](auto& v) { value(s, v); });
  if constexpr (requires { c.text; }) s.text(c.text);
  if constexpr (requires { c.cvarManagerUseCount; }) s.i64(c.cvarManagerUseCount);
  if constexpr (requires { c.color; }) color(s, c.color);
  // A `from` brings `to` and an optional width with it.
  if constexpr (requires { c.from; }) {
    value(s, c.from);
    value(s, c.to);
    optional(s, c.width, [&](auto& w) { s.f32(w); });
  }
}

template <typename IO, typename R>
void callRecord(IO& s, R& record) {
  // A record is its frame as an i32, the call kind's index byte, then that call's fields.
  s.i32(record.frame);
  variant(s, record.call, "call kind", [&](auto& call) { callFields(s, call); });
}

}  // namespace sandbox::wire
