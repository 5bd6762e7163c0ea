# Long-running load/unload cycle; under the asan preset it runs with LeakSanitizer on.
spindrel_add_test(soak_test SOURCES soak_test.cpp NEEDS_MODULE)
