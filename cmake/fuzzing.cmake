# SPINDREL_BUILD_FUZZ=ON builds the libFuzzer targets in fuzz/ (scripts/fuzz configures such a tree).
# Every library and the plugin module get the fuzzer's coverage hooks; the sanitizers come from
# SPINDREL_SANITIZE, so module and targets run under the same ASan + UBSan. Only the targets link
# the fuzzer's own main (spindrel_add_fuzz_target in fuzz/CMakeLists.txt).
if(SPINDREL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SPINDREL_BUILD_FUZZ needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(NOT SPINDREL_SANITIZE)
    message(FATAL_ERROR "SPINDREL_BUILD_FUZZ needs SPINDREL_SANITIZE=ON: findings are sanitizer reports")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
