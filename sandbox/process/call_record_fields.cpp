/*
 * Serializes host call records with one set of templates that serves both Writer and Reader, so
 * the field order read always matches the order written; IO::kReading picks the direction where
 * the two differ. writeRecord writes the frame, the call's index in HostCall and the call's
 * fields. readRecord reads the index back, builds that alternative and fills it with the same
 * callFields. callFields sends console calls and actor reads to their own templates and handles
 * the rest itself. Every branch chain ends in a static_assert, so a HostCall alternative with no
 * transfer fails to compile.
 */
#include "sandbox/process/call_record_fields.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "sandbox/process/message_values.h"

namespace sandbox::wire {
namespace {

// The variant's index is the kind byte.
constexpr unsigned kCallKinds = std::variant_size_v<HostCall>;
// Changing the number of HostCall alternatives breaks this assertion until it is updated.
static_assert(kCallKinds == 25, "a new call record needs its transfer below and a row in docs/plugin_process.md");

// A set value's value: a type byte (the index in its variant), then the value.
template <typename IO, typename V>
void setValueField(IO& s, V& value) {
  // When reading, the type byte picks the alternative and emplace makes it before it is filled.
  // The cases take 0 to 3 as int, float, string and LinearColor, the indices the writer sends.
  if constexpr (IO::kReading) {
    std::uint8_t which = 0;
    s.u8(which);
    switch (which) {
      case 0:
        s.i32(value.template emplace<int>());
        break;
      case 1:
        s.f32(value.template emplace<float>());
        break;
      case 2:
        s.text(value.template emplace<std::string>());
        break;
      case 3:
        color(s, value.template emplace<LinearColor>(0.0f, 0.0f, 0.0f, 0.0f));
        break;
      default:
        // The reader is failed, and the value keeps whatever it held.
        s.fail(fmt::format("{}: unknown value type {}", s.place(), which));
    }
  } else {
    // When writing, the byte is the held alternative's index, and the visitor writes only that
    // alternative's value.
    s.u8(static_cast<std::uint8_t>(value.index()));
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int>) s.i32(v);
          if constexpr (std::is_same_v<T, float>) s.f32(v);
          if constexpr (std::is_same_v<T, std::string>) s.text(v);
          if constexpr (std::is_same_v<T, LinearColor>) color(s, v);
        },
        value);
  }
}

// The console's calls: registration, reads by name, writes and the log.
template <typename IO, typename C>
void consoleCallFields(IO& s, C& c) {
  using T = std::remove_const_t<C>;
  // Each call's name or registration goes before its result, in the same order both ways.
  if constexpr (std::is_same_v<T, RegisterCvar>) {
    registration(s, c.registration);
    s.flag(c.failed);
  } else if constexpr (std::is_same_v<T, GetCvar>) {
    s.text(c.name);
    s.flag(c.found);
  } else if constexpr (std::is_same_v<T, GetBoolValue>) {
    s.text(c.name);
    s.flag(c.result);
  } else if constexpr (std::is_same_v<T, GetIntValue>) {
    s.text(c.name);
    s.i32(c.result);
  } else if constexpr (std::is_same_v<T, GetFloatValue>) {
    s.text(c.name);
    s.f32(c.result);
  } else if constexpr (std::is_same_v<T, GetColorValue>) {
    s.text(c.name);
    color(s, c.result);
  } else if constexpr (std::is_same_v<T, SetValue>) {
    s.text(c.name);
    setValueField(s, c.value);
  } else {
    static_assert(std::is_same_v<T, Log>, "every console call has its transfer");
    s.text(c.text);
  }
}

// The reads of an actor (the car or the camera), which the call names first.
template <typename IO, typename C>
void actorCallFields(IO& s, C& c) {
  using T = std::remove_const_t<C>;
  // Every actor read starts with the actor byte, whatever its kind.
  enumByte(s, c.actor, 2, "actor");
  if constexpr (std::is_same_v<T, IsNull> || std::is_same_v<T, OperatorBool>) {
    s.flag(c.result);
  } else if constexpr (std::is_same_v<T, GetLocation> || std::is_same_v<T, GetAngularVelocity>) {
    vector3(s, c.result);
  } else if constexpr (std::is_same_v<T, GetRotation>) {
    rotator(s, c.result);
  } else if constexpr (std::is_same_v<T, GetFOV>) {
    s.f32(c.result);
  } else {
    static_assert(std::is_same_v<T, GetInput>, "every actor read has its transfer");
    controllerInput(s, c.result);
  }
}

// This list and kActorCall must match the branches in consoleCallFields and actorCallFields; a
// type listed without a branch hits the static_assert there.
template <typename T>
constexpr bool kConsoleCall =
    std::is_same_v<T, RegisterCvar> || std::is_same_v<T, GetCvar> || std::is_same_v<T, GetBoolValue> ||
    std::is_same_v<T, GetIntValue> || std::is_same_v<T, GetFloatValue> || std::is_same_v<T, GetColorValue> ||
    std::is_same_v<T, SetValue> || std::is_same_v<T, Log>;
template <typename T>
constexpr bool kActorCall = std::is_same_v<T, IsNull> || std::is_same_v<T, OperatorBool> ||
                            std::is_same_v<T, GetLocation> || std::is_same_v<T, GetAngularVelocity> ||
                            std::is_same_v<T, GetRotation> || std::is_same_v<T, GetFOV> || std::is_same_v<T, GetInput>;

// C is const when writing and not when reading; remove_const_t lets both compare against the bare
// call types.
template <typename IO, typename C>
void callFields(IO& s, C& c) {
  using T = std::remove_const_t<C>;
  if constexpr (kConsoleCall<T>) {
    consoleCallFields(s, c);
  } else if constexpr (kActorCall<T>) {
    actorCallFields(s, c);
  } else if constexpr (std::is_same_v<T, CvarManagerReleased> || std::is_same_v<T, RegisterDrawable>) {
    // no fields
  } else if constexpr (std::is_same_v<T, GameWrapperReleased>) {
    s.i64(c.cvarManagerUseCount);
  } else if constexpr (std::is_same_v<T, IsInFreeplay>) {
    s.flag(c.result);
  } else if constexpr (std::is_same_v<T, GetCamera> || std::is_same_v<T, GetLocalCar>) {
    s.flag(c.found);
  } else if constexpr (std::is_same_v<T, GetSize>) {
    s.i32(c.result.X);
    s.i32(c.result.Y);
  } else if constexpr (std::is_same_v<T, SetColor>) {
    color(s, c.color);
  } else if constexpr (std::is_same_v<T, ProjectF>) {
    vector3(s, c.point);
    vector2f(s, c.result);
  } else if constexpr (std::is_same_v<T, DrawLine>) {
    vector2f(s, c.from);
    vector2f(s, c.to);
    // The width is optional and goes through the optional helper, with s.f32 transferring the
    // value when there is one.
    optional(s, c.width, [&](auto& w) { s.f32(w); });
  } else {
    // The condition depends on T, so this fires only for a call type that reaches this branch.
    static_assert(sizeof(T) == 0, "every call record has its transfer");
  }
}

}  // namespace

void writeRecord(Writer& s, const CallRecord& record) {
  s.i32(record.frame);
  // With 25 kinds, the index fits in one byte.
  s.u8(static_cast<std::uint8_t>(record.call.index()));
  std::visit([&](const auto& call) { callFields(s, call); }, record.call);
}

void readRecord(Reader& s, CallRecord& record) {
  s.i32(record.frame);
  std::uint8_t kind = 0;
  s.u8(kind);
  // A failed frame or kind read stops here, before the kind is used.
  if (s.failed()) return;
  // An out-of-range kind is refused before it can choose an alternative.
  if (kind >= kCallKinds) return s.fail(fmt::format("{}: unknown call kind {}", s.place(), kind));
  // The record's call becomes the alternative at index `kind`, and the visit below fills in its
  // fields.
  record.call = alternativeOf<HostCall>(kind, std::make_index_sequence<kCallKinds>{});
  std::visit([&](auto& call) { callFields(s, call); }, record.call);
}

}  // namespace sandbox::wire
