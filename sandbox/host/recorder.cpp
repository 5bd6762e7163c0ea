/*
 * Turns the game's vector, rotator, colour and input structs into JSON arrays in field order, and
 * opens and closes recorded calls.
 */
#include "recorder.h"

namespace sandbox {

TraceJson toJson(Vector v) { return TraceJson::array({v.X, v.Y, v.Z}); }
TraceJson toJson(Vector2F v) { return TraceJson::array({v.X, v.Y}); }
TraceJson toJson(Rotator r) { return TraceJson::array({r.Pitch, r.Yaw, r.Roll}); }
TraceJson toJson(LinearColor c) { return TraceJson::array({c.R, c.G, c.B, c.A}); }
TraceJson toJson(Vector2 v) { return TraceJson::array({v.X, v.Y}); }
TraceJson toJson(const ControllerInput& i) {
  return TraceJson::array({i.Throttle, i.Steer, i.Pitch, i.Yaw, i.Roll, i.DodgeForward, i.DodgeStrafe});
}

// With recording off, the caller gets null and nothing is stored; otherwise the new call holds the
// frame and op, and the caller adds fields through the pointer.
TraceJson* Recorder::begin(const char* op) {
  if (!enabled_) return nullptr;
  TraceJson& call = calls_.emplace_back(TraceJson::object());
  call["frame"] = frame_;
  call["op"] = op;
  return &call;
}

void Recorder::end() {
  // Passes on only the newest call, and only when a sink is set.
  if (sink_ && !calls_.empty()) sink_(calls_.back());
}

}  // namespace sandbox
