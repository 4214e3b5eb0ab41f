/*
 * Replaces the global operators new and delete so that a test can make allocations fail and count
 * the blocks still held. The operators all end in Allocate or Free, which share the counters
 * below. An AllocationFaults object arms them for its lifetime. The counters cover the whole
 * process, so allocations on other threads use up the countdown too.
 */
#include "support/allocation_faults.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace quobrin::test {
namespace {

// Constant initial values put these in place before any dynamic initialiser can allocate. From -1
// the countdown moves away from 0, so nothing fails.
std::atomic<int64_t> untilFailure = -1;
std::atomic<bool> struck = false;
std::atomic<size_t> largestSize = SIZE_MAX;
std::atomic<int64_t> live = 0;

void* Allocate(size_t size, std::align_val_t alignment) noexcept {
  // An ordinal of 2 lets two allocations through and fails the third. The counter is negative from
  // then on, so a plan strikes once.
  if (untilFailure-- == 0) {
    struck = true;
    return nullptr;
  }
  void* block = nullptr;
  // A request for 0 bytes becomes 1, since new must not return null for it. A refusal by size does
  // not set `struck`.
  if (size > largestSize || posix_memalign(&block, static_cast<size_t>(alignment), std::max<size_t>(size, 1)) != 0) {
    return nullptr;
  }
  ++live;
  return block;
}

void* AllocateOrThrow(size_t size, std::align_val_t alignment) {
  void* block = Allocate(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void Free(void* block) noexcept {
  // Deleting null is allowed and must not lower the count.
  live -= block != nullptr;
  std::free(block);
}

constexpr std::align_val_t kDefault{__STDCPP_DEFAULT_NEW_ALIGNMENT__};

}  // namespace

AllocationFaults::AllocationFaults(Plan plan) {
  // Cleared before the countdown is armed, or a failure on another thread could be wiped out.
  struck = false;
  untilFailure = plan.failingOrdinal;
  largestSize = plan.largestSize;
}

AllocationFaults::~AllocationFaults() {
  // Back to the idle values, whatever was set before, so plans cannot be nested. `struck` keeps
  // its value until the next plan.
  untilFailure = -1;
  largestSize = SIZE_MAX;
}

bool AllocationFaults::Struck() { return struck; }

int64_t LiveAllocations() { return live; }

}  // namespace quobrin::test

// Every form is replaced, because the sanitizers bring their own.
using namespace quobrin::test;
using std::align_val_t;
using std::nothrow_t;

void* operator new(size_t size) { return AllocateOrThrow(size, kDefault); }
void* operator new[](size_t size) { return AllocateOrThrow(size, kDefault); }
void* operator new(size_t size, align_val_t alignment) { return AllocateOrThrow(size, alignment); }
void* operator new[](size_t size, align_val_t alignment) { return AllocateOrThrow(size, alignment); }
void* operator new(size_t size, const nothrow_t&) noexcept { return Allocate(size, kDefault); }
void* operator new[](size_t size, const nothrow_t&) noexcept { return Allocate(size, kDefault); }
void* operator new(size_t size, align_val_t alignment, const nothrow_t&) noexcept { return Allocate(size, alignment); }
void* operator new[](size_t size, align_val_t alignment, const nothrow_t&) noexcept {
  return Allocate(size, alignment);
}
// Memory from posix_memalign goes back through free whatever its alignment, so size and alignment
// can be ignored here.
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }
void operator delete(void* block, align_val_t) noexcept { Free(block); }
void operator delete[](void* block, align_val_t) noexcept { Free(block); }
void operator delete(void* block, size_t, align_val_t) noexcept { Free(block); }
void operator delete[](void* block, size_t, align_val_t) noexcept { Free(block); }
