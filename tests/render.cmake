# The preview renderer's tests: flight model and scenarios, painting, and the render run end to end.
spindrel_add_test(flight_model_test SOURCES flight_model_test.cpp LIBS sandbox_render)
spindrel_add_test(flight_scenario_test SOURCES flight_scenario_test.cpp LIBS sandbox_render)
spindrel_add_test(frame_painter_test SOURCES frame_painter_test.cpp LIBS sandbox_render)
spindrel_add_test(output_folder_test SOURCES sandbox/render/output_folder_test.cpp LIBS sandbox_render)
spindrel_add_test(render_command_test SOURCES render_command_test.cpp LIBS sandbox_render NEEDS_MODULE)
add_dependencies(render_command_test spindrel-sandbox)
target_compile_definitions(render_command_test PRIVATE SPINDREL_SANDBOX_COMMAND="$<TARGET_FILE:spindrel-sandbox>")
# Every command against hostile outputs, inputs and signals.
spindrel_add_test(command_safety_test SOURCES sandbox/cli/command_safety_test.cpp LIBS PkgConfig::CAIRO NEEDS_MODULE)
add_dependencies(command_safety_test spindrel-sandbox)
target_compile_definitions(command_safety_test PRIVATE SPINDREL_SANDBOX_COMMAND="$<TARGET_FILE:spindrel-sandbox>")
