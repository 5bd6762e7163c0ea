# Geometry tests: each links the geometry library directly and draws through a sandbox canvas.
spindrel_add_test(quaternion_test SOURCES quaternion_test.cpp LIBS geometry)
spindrel_add_test(rotation_matrix_test SOURCES rotation_matrix_test.cpp LIBS geometry)
spindrel_add_test(view_frustum_test SOURCES view_frustum_test.cpp LIBS geometry)
spindrel_add_test(world_line_test SOURCES world_line_test.cpp LIBS geometry)
spindrel_add_test(arrow_cone_test SOURCES arrow_cone_test.cpp LIBS geometry)
