// Compile-time check that the Dear ImGui headers match the host's build, whose context the panel draws into.
#include <imgui.h>

#if defined(SPINDREL_IMGUI_EXPECTED_COL_COUNT)
static_assert(ImGuiCol_COUNT == SPINDREL_IMGUI_EXPECTED_COL_COUNT,
              "these Dear ImGui headers have another number of style colours than the host's build: "
              "point SPINDREL_IMGUI_DIR at the host's own ImGui sources");
#endif
