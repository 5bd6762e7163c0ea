# Floating-point code generation as an INTERFACE target: link `spindrel_floating_point` to opt a
# target in. No compiler may fuse a multiply and an add into one rounding (an FMA build would
# otherwise give other bits than a build without), so every build rounds each operation as written.
add_library(spindrel_floating_point INTERFACE)
if(MSVC)
  target_compile_options(spindrel_floating_point INTERFACE /fp:precise)
else()
  target_compile_options(spindrel_floating_point INTERFACE -ffp-contract=off)
endif()
