// A module that faults at marked lines, for the tests of the crash capture and its naming; built
// with line tables like the look preset's module. Each export fails in the way its name says; a
// stack overflow faults at whichever line of recurse() first touches the next page.
#include <unistd.h>

#include <cstdlib>

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((noinline, no_sanitize("undefined", "address"))) void writeThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;  // marker: null write
}

__attribute__((noinline)) int recurse(int depth) {  // marker: recursion's entry
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  // The stack runs out long before the count does; the test keeps the compiler from seeing an endless call.
  return depth < 0 ? 0 : recurse(depth + 1) + pad[0];  // marker: recursion
}

}  // namespace

EXPORTED void faultNullWrite() {
  writeThroughNull();  // marker: null write's caller
}

EXPORTED void faultAbort() {
  std::abort();  // marker: abort
}

EXPORTED void faultRecursion() { recurse(0); }

EXPORTED void hangForever() {
  for (;;) ::pause();  // marker: hang
}
