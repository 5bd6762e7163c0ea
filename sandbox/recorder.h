// The recorder: every host call a plugin makes, in call order, as the trace shows it.
//
// Each call is one JSON object with "frame" (-1 during load and unload, else the frame index) and
// "op" first. Floats are kept as single precision and printed in their shortest form that reads
// back to the same float.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"

namespace sandbox {

// JSON with keys in insertion order and single-precision numbers.
using TraceJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

TraceJson toJson(Vector v);
TraceJson toJson(Vector2F v);
TraceJson toJson(Rotator r);
TraceJson toJson(LinearColor c);
TraceJson toJson(Vector2 v);
TraceJson toJson(const ControllerInput& input);

class Recorder {
 public:
  // Off: calls are not kept (benchmarks); the sink, if any, is not called either.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  void setFrame(int frame) { frame_ = frame; }
  int frame() const { return frame_; }

  // Starts a record for `op` in the current frame; the caller adds fields to the returned object.
  // Returns nullptr while disabled.
  TraceJson* begin(const char* op);
  // Hands the last begun record to the sink, once its fields are complete.
  void end();

  const std::vector<TraceJson>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // Called with every completed record (the trace command prints from here).
  void setSink(std::function<void(const TraceJson&)> sink) { sink_ = std::move(sink); }

 private:
  bool enabled_ = true;
  int frame_ = -1;
  std::vector<TraceJson> calls_;
  std::function<void(const TraceJson&)> sink_;
};

// RAII helper for one record: begin on construction, end on destruction.
class RecordScope {
 public:
  RecordScope(Recorder& recorder, const char* op) : recorder_(recorder), call_(recorder.begin(op)) {}
  ~RecordScope() {
    if (call_ != nullptr) recorder_.end();
  }
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;

  template <typename T>
  void set(const char* key, T&& value) {
    if (call_ != nullptr) (*call_)[key] = std::forward<T>(value);
  }
  // Host records become JSON only while recording: building JSON allocates, and a host with its
  // recorder off (benchmarks) should cost no more than the calls themselves.
  void set(const char* key, Vector v) { setAsJson(key, v); }
  void set(const char* key, Vector2 v) { setAsJson(key, v); }
  void set(const char* key, Vector2F v) { setAsJson(key, v); }
  void set(const char* key, Rotator r) { setAsJson(key, r); }
  void set(const char* key, LinearColor c) { setAsJson(key, c); }
  void set(const char* key, const ControllerInput& input) { setAsJson(key, input); }

 private:
  template <typename Record>
  void setAsJson(const char* key, const Record& value) {
    if (call_ != nullptr) (*call_)[key] = toJson(value);
  }

  Recorder& recorder_;
  TraceJson* call_;
};

}  // namespace sandbox
