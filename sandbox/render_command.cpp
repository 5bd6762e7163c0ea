// spindrel-sandbox render (not built yet).
#include <cstdio>

#include "commands.h"

namespace sandbox {

int runRenderCommand(int, char**) {
  std::fprintf(stderr, "spindrel-sandbox render: not available yet\n");
  return 1;
}

}  // namespace sandbox
