# The settings panel through the loaded module in a real ImGui context, the rasteriser that paints
# it, and the panel command end to end.
spindrel_add_test(settings_panel_test SOURCES settings_panel_test.cpp LIBS sandbox_ui NEEDS_MODULE)
spindrel_add_test(imgui_rasterizer_test SOURCES imgui_rasterizer_test.cpp LIBS sandbox_ui PkgConfig::CAIRO)
spindrel_add_test(panel_command_test SOURCES panel_command_test.cpp LIBS PkgConfig::CAIRO NEEDS_MODULE)
add_dependencies(panel_command_test spindrel-sandbox)
target_compile_definitions(panel_command_test PRIVATE SPINDREL_SANDBOX_COMMAND="$<TARGET_FILE:spindrel-sandbox>")
spindrel_add_test(imgui_release_test SOURCES imgui_release_test.cpp LIBS sandbox_ui)
