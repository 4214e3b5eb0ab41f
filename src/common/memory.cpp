/*
 * Resizing always moves to a fresh zeroed block, and blocks must go back through AlignedFree,
 * because they come from the aligned operator new.
 */
#include "common/memory.h"

#include <algorithm>
#include <cstring>

namespace quobrin {

void* AlignedCalloc(size_t size) {
  void* block = operator new (size, std::align_val_t{kBlockAlignment}, std::nothrow);
  return block ? std::memset(block, 0, size) : nullptr;
}

void* AlignedRealloc(void* block, size_t oldSize, size_t newSize) {
  void* resized = AlignedCalloc(newSize);
  if (resized && block) {
    std::memcpy(resized, block, std::min(oldSize, newSize));
    // Freed only after the copy, so a failed allocation leaves the old block whole.
    AlignedFree(block);
  }
  return resized;
}

void AlignedFree(void* block) { operator delete (block, std::align_val_t{kBlockAlignment}); }

}  // namespace quobrin
