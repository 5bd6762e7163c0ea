#include "default_flight.h"

namespace sandbox {

// Steps are timed so that an overview sheet sampled every half second catches each one mid-way.
const char* const kDefaultFlightJson = R"({
  "canvas": {"width": 960, "height": 540},
  "start": {"location": [0, 0, 600], "rotation": [0, 0, 0]},
  "flight": [
    {"seconds": 0.3},
    {"seconds": 1.0, "lateral": 1.0},
    {"seconds": 1.0, "lateral": -1.0},
    {"seconds": 1.0, "vertical": 1.0},
    {"seconds": 1.0, "vertical": -1.0},
    {"seconds": 0.9, "lateral": 0.7, "vertical": -0.7},
    {"seconds": 0.8}
  ]
})";

}  // namespace sandbox
