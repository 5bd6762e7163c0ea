#include "sandbox/scenario/trace_json.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace sandbox {
namespace {

// JSON with keys in insertion order and single-precision numbers: the trace's own flavour.
using TraceJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

TraceJson toJson(Vector v) { return TraceJson::array({v.X, v.Y, v.Z}); }
TraceJson toJson(Vector2F v) { return TraceJson::array({v.X, v.Y}); }
TraceJson toJson(Rotator r) { return TraceJson::array({r.Pitch, r.Yaw, r.Roll}); }
TraceJson toJson(LinearColor c) { return TraceJson::array({c.R, c.G, c.B, c.A}); }
TraceJson toJson(Vector2 v) { return TraceJson::array({v.X, v.Y}); }
TraceJson toJson(const ControllerInput& i) {
  return TraceJson::array({i.Throttle, i.Steer, i.Pitch, i.Yaw, i.Roll, i.DodgeForward, i.DodgeStrafe});
}
TraceJson toJson(bool b) { return b; }
TraceJson toJson(int i) { return i; }
TraceJson toJson(float f) { return f; }
TraceJson toJson(const std::string& s) { return s; }

const char* actorName(Actor actor) { return actor == Actor::Camera ? "camera" : "car"; }

void addFields(TraceJson& j, const RegisterCvar& c) {
  const CvarRegistration& r = c.registration;
  j["name"] = r.name;
  j["default"] = r.defaultValue;
  j["description"] = r.description;
  j["searchable"] = r.searchable;
  j["hasMin"] = r.hasMin;
  j["min"] = r.min;
  j["hasMax"] = r.hasMax;
  j["max"] = r.max;
  j["save"] = r.saveToCfg;
  if (c.failed) j["failed"] = true;
}
void addFields(TraceJson& j, const GetCvar& c) {
  j["name"] = c.name;
  if (!c.found) j["result"] = nullptr;
}
template <typename Read>
auto addFields(TraceJson& j, const Read& c) -> decltype(c.name, c.result, void()) {
  j["name"] = c.name;
  j["result"] = toJson(c.result);
}
void addFields(TraceJson& j, const SetValue& c) {
  j["name"] = c.name;
  j["value"] = std::visit([](const auto& v) { return toJson(v); }, c.value);
}
void addFields(TraceJson& j, const Log& c) { j["text"] = c.text; }
void addFields(TraceJson&, const CvarManagerReleased&) {}
void addFields(TraceJson& j, const GameWrapperReleased& c) {
  j["cvarManagerUseCount"] = static_cast<std::int64_t>(c.cvarManagerUseCount);
}
void addFields(TraceJson&, const RegisterDrawable&) {}
void addFields(TraceJson& j, const IsInFreeplay& c) { j["result"] = c.result; }
void addFields(TraceJson& j, const GetCamera& c) { j["result"] = c.found ? TraceJson("camera") : TraceJson(nullptr); }
void addFields(TraceJson& j, const GetLocalCar& c) { j["result"] = c.found ? TraceJson("car") : TraceJson(nullptr); }
template <typename ActorRead>
auto addFields(TraceJson& j, const ActorRead& c) -> decltype(c.actor, c.result, void()) {
  j["actor"] = actorName(c.actor);
  j["result"] = toJson(c.result);
}
void addFields(TraceJson& j, const GetSize& c) { j["result"] = toJson(c.result); }
void addFields(TraceJson& j, const SetColor& c) { j["color"] = toJson(c.color); }
void addFields(TraceJson& j, const ProjectF& c) {
  j["point"] = toJson(c.point);
  j["result"] = toJson(c.result);
}
void addFields(TraceJson& j, const DrawLine& c) {
  j["from"] = toJson(c.from);
  j["to"] = toJson(c.to);
  if (c.width) j["width"] = *c.width;
}

// ---- reading back

struct ReadError {
  std::string problem;
};

float floatOf(const TraceJson& j) {
  if (j.is_null()) return std::nanf("");
  if (!j.is_number()) throw ReadError{"expected a number"};
  return j.get<float>();
}
template <std::size_t N>
std::array<float, N> floatsOf(const TraceJson& j) {
  if (!j.is_array() || j.size() != N) throw ReadError{fmt::format("expected an array of {} numbers", N)};
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = floatOf(j[i]);
  return out;
}
int intOf(const TraceJson& j) {
  if (!j.is_number_integer()) throw ReadError{"expected an integer"};
  return j.get<int>();
}
const TraceJson& fieldOf(const TraceJson& j, const char* key) {
  if (!j.contains(key)) throw ReadError{fmt::format("no field \"{}\"", key)};
  return j[key];
}
void read(const TraceJson& j, Vector& v) {
  const auto f = floatsOf<3>(j);
  v = Vector{f[0], f[1], f[2]};
}
void read(const TraceJson& j, Vector2F& v) {
  const auto f = floatsOf<2>(j);
  v = Vector2F{f[0], f[1]};
}
void read(const TraceJson& j, LinearColor& c) {
  const auto f = floatsOf<4>(j);
  c = LinearColor{f[0], f[1], f[2], f[3]};
}
void read(const TraceJson& j, ControllerInput& in) {
  const auto f = floatsOf<7>(j);
  in = ControllerInput{};
  in.Throttle = f[0], in.Steer = f[1], in.Pitch = f[2], in.Yaw = f[3], in.Roll = f[4];
  in.DodgeForward = f[5], in.DodgeStrafe = f[6];
}
void read(const TraceJson& j, Rotator& r) {
  if (!j.is_array() || j.size() != 3) throw ReadError{"expected an array of three integers"};
  r = Rotator{intOf(j[0]), intOf(j[1]), intOf(j[2])};
}
void read(const TraceJson& j, Vector2& v) {
  if (!j.is_array() || j.size() != 2) throw ReadError{"expected an array of two integers"};
  v = Vector2{intOf(j[0]), intOf(j[1])};
}
void read(const TraceJson& j, bool& b) {
  if (!j.is_boolean()) throw ReadError{"expected true or false"};
  b = j.get<bool>();
}
void read(const TraceJson& j, int& i) { i = intOf(j); }
void read(const TraceJson& j, float& f) { f = floatOf(j); }
void read(const TraceJson& j, std::string& s) {
  if (!j.is_string()) throw ReadError{"expected a text"};
  s = j.get<std::string>();
}
Actor actorOf(const TraceJson& j) {
  if (j == "camera") return Actor::Camera;
  if (j == "car") return Actor::Car;
  throw ReadError{"expected \"camera\" or \"car\""};
}

void readFields(const TraceJson& j, RegisterCvar& c) {
  CvarRegistration& r = c.registration;
  read(fieldOf(j, "name"), r.name);
  read(fieldOf(j, "default"), r.defaultValue);
  read(fieldOf(j, "description"), r.description);
  read(fieldOf(j, "searchable"), r.searchable);
  read(fieldOf(j, "hasMin"), r.hasMin);
  read(fieldOf(j, "min"), r.min);
  read(fieldOf(j, "hasMax"), r.hasMax);
  read(fieldOf(j, "max"), r.max);
  read(fieldOf(j, "save"), r.saveToCfg);
  c.failed = j.contains("failed");
}
void readFields(const TraceJson& j, GetCvar& c) {
  read(fieldOf(j, "name"), c.name);
  c.found = !j.contains("result");
}
template <typename Read>
auto readFields(const TraceJson& j, Read& c) -> decltype(c.name, c.result, void()) {
  read(fieldOf(j, "name"), c.name);
  read(fieldOf(j, "result"), c.result);
}
void readFields(const TraceJson& j, SetValue& c) {
  read(fieldOf(j, "name"), c.name);
  const TraceJson& v = fieldOf(j, "value");
  if (v.is_number_integer())
    c.value = v.get<int>();
  else if (v.is_number())
    c.value = v.get<float>();
  else if (v.is_string())
    c.value = v.get<std::string>();
  else {
    LinearColor color{0, 0, 0, 0};
    read(v, color);
    c.value = color;
  }
}
void readFields(const TraceJson& j, Log& c) { read(fieldOf(j, "text"), c.text); }
void readFields(const TraceJson&, CvarManagerReleased&) {}
void readFields(const TraceJson& j, GameWrapperReleased& c) {
  c.cvarManagerUseCount = intOf(fieldOf(j, "cvarManagerUseCount"));
}
void readFields(const TraceJson&, RegisterDrawable&) {}
void readFields(const TraceJson& j, IsInFreeplay& c) { read(fieldOf(j, "result"), c.result); }
void readFields(const TraceJson& j, GetCamera& c) { c.found = !fieldOf(j, "result").is_null(); }
void readFields(const TraceJson& j, GetLocalCar& c) { c.found = !fieldOf(j, "result").is_null(); }
template <typename ActorRead>
auto readFields(const TraceJson& j, ActorRead& c) -> decltype(c.actor, c.result, void()) {
  c.actor = actorOf(fieldOf(j, "actor"));
  read(fieldOf(j, "result"), c.result);
}
void readFields(const TraceJson& j, GetSize& c) { read(fieldOf(j, "result"), c.result); }
void readFields(const TraceJson& j, SetColor& c) { read(fieldOf(j, "color"), c.color); }
void readFields(const TraceJson& j, ProjectF& c) {
  read(fieldOf(j, "point"), c.point);
  read(fieldOf(j, "result"), c.result);
}
void readFields(const TraceJson& j, DrawLine& c) {
  read(fieldOf(j, "from"), c.from);
  read(fieldOf(j, "to"), c.to);
  if (j.contains("width")) c.width = floatOf(j["width"]);
}

// The call named `op`, with its fields read from `j`; tries each alternative of HostCall in turn.
template <std::size_t I = 0>
HostCall callNamed(const std::string& op, const TraceJson& j) {
  if constexpr (I == std::variant_size_v<HostCall>) {
    throw ReadError{fmt::format("unknown op \"{}\"", op)};
  } else {
    using Call = std::variant_alternative_t<I, HostCall>;
    if (op != Call::kOp) return callNamed<I + 1>(op, j);
    Call call{};
    readFields(j, call);
    return call;
  }
}

}  // namespace

std::string traceLine(const CallRecord& record) {
  TraceJson j = TraceJson::object();
  j["frame"] = record.frame;
  j["op"] = opName(record.call);
  std::visit([&](const auto& call) { addFields(j, call); }, record.call);
  return j.dump();
}

Result<CallRecord> readTraceLine(std::string_view line) {
  // The one place a trace is parsed: nlohmann's exceptions end here.
  try {
    const TraceJson j = TraceJson::parse(line);
    if (!j.is_object()) return Failure::badInput("trace line: expected an object");
    CallRecord record;
    record.frame = intOf(fieldOf(j, "frame"));
    std::string op;
    read(fieldOf(j, "op"), op);
    record.call = callNamed(op, j);
    return record;
  } catch (const ReadError& e) {
    return Failure::badInput("trace line: " + e.problem);
  } catch (const TraceJson::exception& e) {
    return Failure::badInput(std::string("trace line: invalid JSON: ") + e.what());
  }
}

}  // namespace sandbox
