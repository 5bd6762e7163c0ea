# Warning flags as an INTERFACE target: link `spindrel_warnings` to opt a target in. Warnings become
# errors through CMake's own COMPILE_WARNING_AS_ERROR (the presets set CMAKE_COMPILE_WARNING_AS_ERROR;
# `cmake --compile-no-warning-as-error` lifts it for one configure).
add_library(spindrel_warnings INTERFACE)
if(MSVC)
  # /W4 includes the shadowing warnings (C4456-C4459).
  target_compile_options(spindrel_warnings INTERFACE /W4)
else()
  target_compile_options(spindrel_warnings INTERFACE -Wall -Wextra -Wshadow)
endif()
