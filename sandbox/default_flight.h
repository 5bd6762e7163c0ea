// The preview's built-in flight, used when `render` is given no scenario.
#pragma once

namespace sandbox {

// A flight scenario (format in flight_scenario.h) of six seconds on a 960 x 540 canvas: at rest,
// roll right, roll left, nose up, nose down, a diagonal, then the stick released. Every guide shows:
// both arrows, the highlighter swap (whenever the lateral input is zero), the segment line and each
// of the ring's four arcs.
extern const char* const kDefaultFlightJson;
inline constexpr const char* kDefaultFlightName = "default flight";

}  // namespace sandbox
