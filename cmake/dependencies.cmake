# Third-party libraries, all from Debian 12 packages (scripts/setup installs them).
# The Windows build has its own set (no Cairo, GoogleTest or benchmark there).

# The panel draws into the host's own ImGui context, so a build for the real host must compile the
# host's exact ImGui release and imconfig.h: point SPINDREL_IMGUI_DIR at those sources. The module and
# the sandbox's settings window then both use a static ImGui built from them, on every platform.
set(SPINDREL_IMGUI_DIR "" CACHE PATH "Dear ImGui sources to build the module and the sandbox's UI against (the host's own release)")
include(imgui_source)

if(WIN32)
  include(windows)
  return()
endif()
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)

# Dear ImGui as a static archive, linked into the module with its symbols hidden, so that the module
# keeps its own current-context pointer as a host expects.
if(SPINDREL_IMGUI_DIR)
  spindrel_add_imgui_from_source("${SPINDREL_IMGUI_DIR}")
else()
  # Debian's build, with the stb pieces it uses; its archive carries the SDL2 and OpenGL 3 back ends.
  find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(IMGUI_STATIC_LIBRARY NAMES libimgui.a REQUIRED)
  find_library(STB_STATIC_LIBRARY NAMES libstb.a REQUIRED)
  add_library(imgui_static INTERFACE)
  target_include_directories(imgui_static SYSTEM INTERFACE "${IMGUI_INCLUDE_DIR}")
  target_link_libraries(imgui_static INTERFACE "${IMGUI_STATIC_LIBRARY}" "${STB_STATIC_LIBRARY}" m)
  set(SPINDREL_IMGUI_HAS_SDL_BACKENDS ON)
  set(SPINDREL_IMGUI_BACKEND_SOURCES "")
  set(SPINDREL_IMGUI_BACKEND_DIR "${IMGUI_INCLUDE_DIR}/backends")
endif()
if(NOT SPINDREL_IMGUI_HAS_SDL_BACKENDS)
  message(STATUS "${SPINDREL_IMGUI_DIR} has no SDL2 and OpenGL 3 back ends: the live window is left out of this build")
endif()

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

if(SPINDREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(SPINDREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
