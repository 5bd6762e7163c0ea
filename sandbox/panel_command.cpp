// spindrel-sandbox panel (not built yet).
#include <cstdio>

#include "commands.h"

namespace sandbox {

int runPanelCommand(int, char**) {
  std::fprintf(stderr, "spindrel-sandbox panel: not available yet\n");
  return 1;
}

}  // namespace sandbox
