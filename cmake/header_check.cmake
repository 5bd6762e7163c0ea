# SPINDREL_HEADER_CHECK=ON adds `header_check`: one small source per header of ours (the host's SDK
# surface in host/include keeps the SDK's own include habits, so it is left out), each including
# only that header, compiled on its own. A unity build joins sources, so one of them could lean on
# what a neighbour included; this proves every header still includes what it uses, at the cost of
# parsing each header once (no code is generated: -O0, and a lone header instantiates nothing).
option(SPINDREL_HEADER_CHECK "Compile every header on its own (header_check), proving each includes what it uses" OFF)

function(spindrel_add_header_check)
  file(GLOB_RECURSE headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/geometry/*.h" "${PROJECT_SOURCE_DIR}/spindrel/*.h"
       "${PROJECT_SOURCE_DIR}/sandbox/*.h")
  if(NOT TARGET sandbox_live)
    list(FILTER headers EXCLUDE REGEX "^sandbox/live/")
  endif()
  set(sources "")
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "[/.]" "_" stem "${header}")
    set(source "${CMAKE_BINARY_DIR}/header_check/${stem}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
    list(APPEND sources "${source}")
  endforeach()
  add_library(header_check OBJECT ${sources})
  set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
  target_compile_options(header_check PRIVATE -O0)
  target_link_libraries(header_check PRIVATE host geometry sandbox_core sandbox_scenario sandbox_world sandbox_files
    sandbox_ui sandbox_process sandbox_render sandbox_command_line imgui_static fmt::fmt
    nlohmann_json::nlohmann_json PkgConfig::CAIRO spindrel_warnings spindrel_floating_point)
  if(TARGET sandbox_live)
    target_link_libraries(header_check PRIVATE sandbox_live)
    target_include_directories(header_check SYSTEM PRIVATE "${SPINDREL_IMGUI_BACKEND_DIR}")
  endif()
endfunction()
