# Third-party libraries, all from Debian 12 packages (scripts/setup installs them).
# The Windows build has its own set (no Cairo, GoogleTest or benchmark there).
if(WIN32)
  include(windows)
  return()
endif()
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)

# Dear ImGui and the stb pieces it uses, as static archives: they are linked into the module with
# their symbols hidden, so the module keeps its own current-context pointer as a host expects.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_STATIC_LIBRARY NAMES libimgui.a REQUIRED)
find_library(STB_STATIC_LIBRARY NAMES libstb.a REQUIRED)
add_library(imgui_static INTERFACE)
target_include_directories(imgui_static SYSTEM INTERFACE "${IMGUI_INCLUDE_DIR}")
target_link_libraries(imgui_static INTERFACE "${IMGUI_STATIC_LIBRARY}" "${STB_STATIC_LIBRARY}" m)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

if(SPINDREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(SPINDREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
