// spindrel-sandbox live: fly the car yourself in a window with the real module drawing its guides.
#include <cstdio>
#include <string>

#include "commands.h"
#include "live_options.h"
#include "live_session.h"

namespace sandbox {

int runLiveCommand(int argc, char** argv) {
  std::string error;
  const auto options = parseLiveOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const auto failure = runLive(*options, stdout);
  if (!failure) return 0;
  std::fprintf(stderr, "%s\n", failure->message.c_str());
  return failure->kind == LiveFailure::Kind::BadInput ? 2 : 1;
}

}  // namespace sandbox
