# Third-party libraries for the Windows build: {fmt} header-only, nlohmann-json, and Dear ImGui built
# from source into a static library that the module links (its symbols stay out of the export table).

# DLLs are named after their targets (sandbox_core.dll), as the host's own SDK DLL is.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")

# ---- {fmt} and nlohmann-json
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  # Debian's header-only packages live in /usr/include, next to glibc's headers, which must not reach
  # the cross compiler: expose only their two folders through a generated include directory.
  set(SPINDREL_HOST_HEADERS "${CMAKE_BINARY_DIR}/third_party_include")
  file(MAKE_DIRECTORY "${SPINDREL_HOST_HEADERS}")
  foreach(header_dir IN ITEMS fmt nlohmann)
    if(NOT EXISTS "/usr/include/${header_dir}")
      message(FATAL_ERROR "/usr/include/${header_dir} is missing: run scripts/setup (libfmt-dev, nlohmann-json3-dev)")
    endif()
    file(CREATE_LINK "/usr/include/${header_dir}" "${SPINDREL_HOST_HEADERS}/${header_dir}" SYMBOLIC)
  endforeach()
  add_library(spindrel_fmt INTERFACE)
  target_include_directories(spindrel_fmt SYSTEM INTERFACE "${SPINDREL_HOST_HEADERS}")
  target_compile_definitions(spindrel_fmt INTERFACE FMT_HEADER_ONLY)
  add_library(fmt::fmt ALIAS spindrel_fmt)
  add_library(fmt::fmt-header-only ALIAS spindrel_fmt)
  add_library(spindrel_nlohmann_json INTERFACE)
  target_include_directories(spindrel_nlohmann_json SYSTEM INTERFACE "${SPINDREL_HOST_HEADERS}")
  add_library(nlohmann_json::nlohmann_json ALIAS spindrel_nlohmann_json)
else()
  # A native Windows build (MSVC): the module alone, against the host's SDK, needs neither (its
  # standard library has <format>); the sandbox takes them from a package manager, e.g. vcpkg.
  if(NOT SPINDREL_SDK_DIR OR NOT SPINDREL_STD_FORMAT)
    find_package(fmt REQUIRED)
  endif()
  if(NOT SPINDREL_SDK_DIR)
    find_package(nlohmann_json REQUIRED)
  endif()
endif()

# ---- Dear ImGui
# SPINDREL_IMGUI_DIR (dependencies.cmake) names the host's own sources; without it the cross build
# compiles Debian's imgui source package, fetched into the build folder.
if(SPINDREL_IMGUI_DIR)
  set(SPINDREL_IMGUI_SOURCE_DIR "${SPINDREL_IMGUI_DIR}")
elseif(CMAKE_HOST_UNIX)
  set(SPINDREL_IMGUI_SOURCE_DIR "${CMAKE_BINARY_DIR}/imgui-src")
  if(NOT EXISTS "${SPINDREL_IMGUI_SOURCE_DIR}/imgui.h")
    execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-imgui-source" "${SPINDREL_IMGUI_SOURCE_DIR}"
                    RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
      message(FATAL_ERROR "could not fetch Debian's imgui sources into ${SPINDREL_IMGUI_SOURCE_DIR} (see above)")
    endif()
  endif()
else()
  message(FATAL_ERROR "set SPINDREL_IMGUI_DIR to the folder holding the host's Dear ImGui sources (imgui.h, imgui.cpp)")
endif()
spindrel_add_imgui_from_source("${SPINDREL_IMGUI_SOURCE_DIR}")

# The loader check runs the cross-built test host under wine.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  find_program(SPINDREL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
