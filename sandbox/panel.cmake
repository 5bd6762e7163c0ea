# The settings window: an ImGui context of the sandbox's own (its own copy of the library, never in
# sandbox_core), the page's window, mouse input, text read-back, and painting to PNG.
add_library(sandbox_ui STATIC
  "${CMAKE_CURRENT_LIST_DIR}/drawn_text.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/imgui_rasterizer.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/imgui_release.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/settings_window.cpp")
target_include_directories(sandbox_ui PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(sandbox_ui PUBLIC sandbox_core imgui_static PRIVATE PkgConfig::CAIRO spindrel_warnings)
list(APPEND SANDBOX_COMMAND_LIBS sandbox_ui)
