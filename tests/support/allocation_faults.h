// Replaces operator new, to make allocations fail on purpose. Only the programs that need it link this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quobrin::test {

// While it lives, allocations fail on every thread. One at a time.
class AllocationFaults {
 public:
  struct Plan {
    int64_t failingOrdinal = -1;  // The one allocation that fails, counted from 0.
    size_t largestSize = SIZE_MAX;
  };

  explicit AllocationFaults(Plan plan);
  AllocationFaults(const AllocationFaults&) = delete;
  AllocationFaults& operator=(const AllocationFaults&) = delete;
  ~AllocationFaults();

  // Whether `failingOrdinal` has been reached.
  static bool Struck();
};

int64_t LiveAllocations();

}  // namespace quobrin::test
