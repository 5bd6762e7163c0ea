// The recorder: every host call a plugin makes, in call order, as typed call records (call_records.h).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "sandbox/core/call_records.h"

namespace sandbox {

class Recorder {
 public:
  // Off: calls are neither kept nor handed to the sink (benchmarks measure the host without it).
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  void setFrame(int frame) { frame_ = frame; }
  int frame() const { return frame_; }

  // Hands `call`, as a record of the current frame, to the sink if there is one, else keeps it.
  // Callers test enabled() first, so that a host with its recorder off does not even build it.
  void record(HostCall call) {
    if (sink_)
      sink_(CallRecord{frame_, std::move(call)});
    else
      calls_.push_back(CallRecord{frame_, std::move(call)});
  }

  // The records kept since the last take(), in call order.
  const std::vector<CallRecord>& calls() const { return calls_; }
  // Moves them out, so that none pile up and none are copied.
  std::vector<CallRecord> take() { return std::exchange(calls_, {}); }
  void clear() { calls_.clear(); }
  // Takes every record as it is made, in place of keeping it (the trace command prints from here).
  void setSink(std::function<void(const CallRecord&)> sink) { sink_ = std::move(sink); }

 private:
  bool enabled_ = true;
  int frame_ = -1;
  std::vector<CallRecord> calls_;
  std::function<void(const CallRecord&)> sink_;
};

}  // namespace sandbox
