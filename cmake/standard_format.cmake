# SPINDREL_STD_FORMAT: whether the compiler's standard library has <format> (its <version> says so).
# The module's one formatted log line uses it there and {fmt} only elsewhere, so a build for the game
# with MSVC needs no package beyond the host's own files.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <version>
#if !defined(__cpp_lib_format)
#error no <format>
#endif
int main() { return 0; }
]] SPINDREL_STD_FORMAT)
