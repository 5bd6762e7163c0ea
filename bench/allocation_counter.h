// Counts heap allocations made through the global operator new while a count is armed.
//
// The benchmark binary replaces every global operator new and delete (allocation_counter.cpp) and
// exports them, so allocations inside the loaded plugin module and the sandbox core are counted too.
// Not thread-safe: the benchmarks run one thread.
#pragma once

#include <cstdint>

namespace bench {

// Starts counting from zero.
void armAllocationCount();
// Stops counting and returns the allocations since armAllocationCount().
std::int64_t disarmAllocationCount();

// Counts the allocations made by `work()`.
template <typename Work>
std::int64_t countAllocations(Work&& work) {
  armAllocationCount();
  work();
  return disarmAllocationCount();
}

}  // namespace bench
