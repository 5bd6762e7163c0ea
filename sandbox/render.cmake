# The preview renderer: flight model, scene and frame painting, overview sheet, the render run.
# Sits on top of sandbox_core with Cairo for drawing and PNG output, and sandbox_ui for the settings page.
add_library(sandbox_render STATIC
  ${CMAKE_CURRENT_LIST_DIR}/chase_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_flight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flight_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flight_scenario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_clip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overview_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render/output_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_scenario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_painter.cpp)
target_include_directories(sandbox_render PUBLIC "${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_CURRENT_LIST_DIR}/render")
target_link_libraries(sandbox_render PUBLIC sandbox_core sandbox_ui PkgConfig::CAIRO nlohmann_json::nlohmann_json
  PRIVATE fmt::fmt spindrel_warnings)
list(APPEND SANDBOX_COMMAND_LIBS sandbox_render)
