# Geometry tests: each links the geometry library directly and draws through a sandbox canvas.
spindrel_add_test(quaternion_test SOURCES quaternion_test.cpp LIBS geometry)
spindrel_add_test(rotation_matrix_test SOURCES rotation_matrix_test.cpp LIBS geometry)
