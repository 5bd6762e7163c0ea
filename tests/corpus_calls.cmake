# The fuzz corpora replayed through the module and the clipped line, against a committed record of
# their host calls. Decoding shares the fuzz targets' headers, and with them libFuzzer's
# FuzzedDataProvider.h, a header-only part of clang's resource directory; only that header is put
# on the include path (the directory's own C headers are clang's and would shadow g++'s).
execute_process(COMMAND clang-14 -print-resource-dir OUTPUT_VARIABLE CLANG_RESOURCE_DIR
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_file(FUZZED_DATA_PROVIDER_HEADER fuzzer/FuzzedDataProvider.h HINTS "${CLANG_RESOURCE_DIR}/include" REQUIRED)
set(FUZZED_DATA_PROVIDER_INCLUDE "${CMAKE_CURRENT_BINARY_DIR}/fuzzed_data_provider")
configure_file("${FUZZED_DATA_PROVIDER_HEADER}" "${FUZZED_DATA_PROVIDER_INCLUDE}/fuzzer/FuzzedDataProvider.h" COPYONLY)
spindrel_add_test(corpus_calls_test SOURCES corpus_calls_test.cpp LIBS geometry fmt::fmt NEEDS_MODULE)
target_include_directories(corpus_calls_test PRIVATE "${PROJECT_SOURCE_DIR}/fuzz")
target_include_directories(corpus_calls_test SYSTEM PRIVATE "${FUZZED_DATA_PROVIDER_INCLUDE}")
target_compile_definitions(corpus_calls_test PRIVATE SPINDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
