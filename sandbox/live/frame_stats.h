// Frame-time figures of a live run: the whole frame and the plugin's own share of it.
#pragma once

#include <string>
#include <vector>

namespace sandbox {

// One displayed frame's times, milliseconds.
struct FrameTimes {
  double total = 0.0;     // from the start of the frame's event handling to the buffer swap's return
  double drawable = 0.0;  // inside the plugin's drawable (the host's frame call)
  double settings = 0.0;  // inside the plugin's settings page (SetImGuiContext and RenderSettings)
};

// The value at quantile `q` (0 to 1) of `values`, nearest rank; 0 when there are none.
double quantile(std::vector<double> values, double q);

// The figures --stats prints, the last line exactly "live: N frames, median X ms, p99 Y ms".
std::string statsReport(const std::vector<FrameTimes>& frames);

}  // namespace sandbox
