/*
 * Writes and reads the trace of calls a plugin makes on the host, one JSON object per line. The
 * template `fields` lists each call type's fields in order once. traceLine hands it a writer,
 * `put`, and readTraceLine hands it a reader, `get`, so both directions use the same names and
 * order. Plain values convert through overloaded toJson and read, and any type with a `members`
 * tuple becomes a fixed-length array. Reading errors are thrown as ReadError and, with the
 * library's own exceptions, end in readTraceLine as one "trace line: ..." failure.
 */
#include "sandbox/scenario/trace_json.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>

namespace sandbox {
namespace {

// JSON with keys in insertion order and single-precision numbers: the trace's own flavour.
using TraceJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// Thrown by every reader below and caught only in readTraceLine, which adds the "trace line: "
// prefix.
struct ReadError {
  std::string problem;
};

// The values written as arrays: their members in trace order.
auto members(Vector& v) { return std::tie(v.X, v.Y, v.Z); }
// Each `members` overload fixes both the array's length and its order for writing and reading: a
// Vector is written as [X, Y, Z].
auto members(Vector2F& v) { return std::tie(v.X, v.Y); }
auto members(Rotator& r) { return std::tie(r.Pitch, r.Yaw, r.Roll); }
auto members(LinearColor& c) { return std::tie(c.R, c.G, c.B, c.A); }
auto members(Vector2& v) { return std::tie(v.X, v.Y); }
// A controller input is written as an array of seven values, from Throttle to DodgeStrafe.
auto members(ControllerInput& i) {
  return std::tie(i.Throttle, i.Steer, i.Pitch, i.Yaw, i.Roll, i.DodgeForward, i.DodgeStrafe);
}

TraceJson toJson(bool b) { return b; }
TraceJson toJson(int i) { return i; }
TraceJson toJson(long i) { return static_cast<std::int64_t>(i); }
TraceJson toJson(float f) { return f; }
TraceJson toJson(const std::string& s) { return s; }
// Any actor other than Camera is written as "car".
TraceJson toJson(Actor actor) { return actor == Actor::Camera ? "camera" : "car"; }
template <typename T>
auto toJson(const T& v) -> decltype(members(const_cast<T&>(v)), TraceJson()) {
  return std::apply([](const auto&... m) { return TraceJson::array({toJson(m)...}); }, members(const_cast<T&>(v)));
}
TraceJson toJson(const std::variant<int, float, std::string, LinearColor>& v) {
  return std::visit([](const auto& value) { return toJson(value); }, v);
}

float floatOf(const TraceJson& j) {
  // Null reads as NaN, which is how the library writes a non-finite float, so a NaN written out
  // reads back as NaN.
  if (j.is_null()) return std::nanf("");
  if (!j.is_number()) throw ReadError{"expected a number"};
  return j.get<float>();
}
int intOf(const TraceJson& j) {
  if (!j.is_number_integer()) throw ReadError{"expected an integer"};
  return j.get<int>();
}
const TraceJson& fieldOf(const TraceJson& j, const char* key) {
  if (!j.contains(key)) throw ReadError{fmt::format("no field \"{}\"", key)};
  return j[key];
}
void read(const TraceJson& j, bool& b) {
  if (!j.is_boolean()) throw ReadError{"expected true or false"};
  b = j.get<bool>();
}
void read(const TraceJson& j, int& i) { i = intOf(j); }
void read(const TraceJson& j, long& i) { i = intOf(j); }
void read(const TraceJson& j, float& f) { f = floatOf(j); }
void read(const TraceJson& j, std::string& s) {
  if (!j.is_string()) throw ReadError{"expected a text"};
  s = j.get<std::string>();
}
void read(const TraceJson& j, Actor& actor) {
  if (j != "camera" && j != "car") throw ReadError{"expected \"camera\" or \"car\""};
  actor = j == "camera" ? Actor::Camera : Actor::Car;
}
template <typename T>
auto read(const TraceJson& j, T& v) -> decltype(members(v), void()) {
  auto parts = members(v);
  constexpr std::size_t size = std::tuple_size_v<decltype(parts)>;
  // The length must match exactly: a Rotator given [1, 2] fails with "expected an array of 3
  // numbers".
  if (!j.is_array() || j.size() != size) throw ReadError{fmt::format("expected an array of {} numbers", size)};
  std::size_t i = 0;
  // The comma fold runs left to right, so j[0] goes to the first member, j[1] to the second, and
  // so on.
  std::apply([&](auto&... field) { (read(j[i++], field), ...); }, parts);
}
void read(const TraceJson& j, std::variant<int, float, std::string, LinearColor>& value) {
  // An integer reads as int and any other number as float. A value that is neither number nor text
  // is read as a four-number color, so [1, 0, 0, 1] becomes a LinearColor and anything else fails
  // as an array error.
  if (j.is_number_integer())
    value = j.get<int>();
  else if (j.is_number())
    value = j.get<float>();
  else if (j.is_string())
    value = j.get<std::string>();
  else {
    LinearColor color{0, 0, 0, 0};
    read(j, color);
    value = color;
  }
}

// Fields that are not a plain value: one written only when set, a result written only as null when
// the handle was not found, and a handle named by its actor or null.
struct WhenSet {
  // Holds a reference, so reading through a temporary WhenSet still sets the call's own flag.
  bool& set;
};
struct NullUnless {
  bool& found;
};
struct HandleOf {
  bool& found;
  const char* actor;
};

template <typename T>
void put(TraceJson& j, const char* name, const T& value) {
  j[name] = toJson(value);
}
void put(TraceJson& j, const char* name, const std::optional<float>& value) {
  // An empty optional writes no key at all.
  if (value) j[name] = *value;
}
void put(TraceJson& j, const char* name, WhenSet field) {
  // Written only when true, and read back as set exactly when the key is present.
  if (field.set) j[name] = true;
}
void put(TraceJson& j, const char* name, NullUnless field) {
  // Writes "result": null only when the handle was not found; reading treats an absent key as
  // found.
  if (!field.found) j[name] = nullptr;
}
void put(TraceJson& j, const char* name, HandleOf field) {
  // Writes the actor's name or null; reading requires the key and counts any non-null value as
  // found.
  j[name] = field.found ? TraceJson(field.actor) : TraceJson(nullptr);
}

template <typename T>
void get(const TraceJson& j, const char* name, T& value) {
  read(fieldOf(j, name), value);
}
void get(const TraceJson& j, const char* name, std::optional<float>& value) {
  // When the key is absent the optional keeps the value it had, empty in a call made by callNamed.
  if (j.contains(name)) value = floatOf(j[name]);
}
void get(const TraceJson& j, const char* name, WhenSet field) { field.set = j.contains(name); }
void get(const TraceJson& j, const char* name, NullUnless field) { field.found = !j.contains(name); }
void get(const TraceJson& j, const char* name, HandleOf field) { field.found = !fieldOf(j, name).is_null(); }

// Each call's fields in trace order, for writing and reading alike: `f(name, field)`.
template <typename Call, typename F>
void fields(Call& c, F&& f) {
  // The order of these calls is the order of the keys in a written line, because TraceJson keeps
  // keys in insertion order.
  if constexpr (std::is_same_v<Call, RegisterCvar>) {
    CvarRegistration& r = c.registration;
    f("name", r.name), f("default", r.defaultValue), f("description", r.description), f("searchable", r.searchable);
    f("hasMin", r.hasMin), f("min", r.min), f("hasMax", r.hasMax), f("max", r.max), f("save", r.saveToCfg);
    f("failed", WhenSet{c.failed});
  } else if constexpr (std::is_same_v<Call, GetCvar>) {
    f("name", c.name), f("result", NullUnless{c.found});
  } else if constexpr (std::is_same_v<Call, SetValue>) {
    f("name", c.name), f("value", c.value);
  } else if constexpr (std::is_same_v<Call, Log>) {
    f("text", c.text);
  } else if constexpr (std::is_same_v<Call, GameWrapperReleased>) {
    f("cvarManagerUseCount", c.cvarManagerUseCount);
  } else if constexpr (std::is_same_v<Call, GetCamera> || std::is_same_v<Call, GetLocalCar>) {
    f("result", HandleOf{c.found, std::is_same_v<Call, GetCamera> ? "camera" : "car"});
  } else if constexpr (std::is_same_v<Call, SetColor>) {
    f("color", c.color);
  } else if constexpr (std::is_same_v<Call, ProjectF>) {
    f("point", c.point), f("result", c.result);
  } else if constexpr (std::is_same_v<Call, DrawLine>) {
    f("from", c.from), f("to", c.to), f("width", c.width);
  } else if constexpr (requires { c.actor; }) {
    f("actor", c.actor), f("result", c.result);
  } else if constexpr (requires { c.name; }) {
    f("name", c.name), f("result", c.result);
  } else if constexpr (requires { c.result; }) {  // IsInFreeplay, GetSize
    f("result", c.result);
  }
}

// The call named `op`, with its fields read from `j`; tries each alternative of HostCall in turn.
template <std::size_t I = 0>
HostCall callNamed(const std::string& op, const TraceJson& j) {
  // Reaching the end of HostCall's alternatives means no call type has this op.
  if constexpr (I == std::variant_size_v<HostCall>) {
    throw ReadError{fmt::format("unknown op \"{}\"", op)};
  } else {
    using Call = std::variant_alternative_t<I, HostCall>;
    // Each alternative's kOp is compared in turn through compile-time recursion, one step per
    // alternative.
    if (op != Call::kOp) return callNamed<I + 1>(op, j);
    // Value-initialized, so a field the reader leaves alone keeps its zero or empty value.
    Call call{};
    fields(call, [&](const char* name, auto&& field) { get(j, name, field); });
    return call;
  }
}

}  // namespace

std::string traceLine(const CallRecord& record) {
  TraceJson j = TraceJson::object();
  // "frame" and "op" come first, then the call's own fields in the order `fields` lists them.
  j["frame"] = record.frame;
  j["op"] = opName(record.call);
  std::visit(
      [&](const auto& call) {
        // The fields are only read here.
        fields(const_cast<std::decay_t<decltype(call)>&>(call),
               [&](const char* name, auto&& field) { put(j, name, field); });
      },
      record.call);
  return j.dump();
}

Result<CallRecord> readTraceLine(std::string_view line) {
  // The one place a trace is parsed: nlohmann's exceptions end here.
  try {
    const TraceJson j = TraceJson::parse(line);
    if (!j.is_object()) return Failure::badInput("trace line: expected an object");
    CallRecord record;
    // Every line must carry an integer "frame" and a text "op" before its call is read.
    record.frame = intOf(fieldOf(j, "frame"));
    std::string op;
    get(j, "op", op);
    record.call = callNamed(op, j);
    return record;
  } catch (const ReadError& e) {
    return Failure::badInput("trace line: " + e.problem);
  } catch (const TraceJson::exception& e) {
    return Failure::badInput(std::string("trace line: invalid JSON: ") + e.what());
  }
}

}  // namespace sandbox
