# The overlay, through the loaded module.
spindrel_add_test(frame_pass_test SOURCES frame_pass_test.cpp NEEDS_MODULE)
spindrel_add_test(axis_arrows_test SOURCES axis_arrows_test.cpp NEEDS_MODULE)
spindrel_add_test(segment_guides_test SOURCES segment_guides_test.cpp NEEDS_MODULE)
