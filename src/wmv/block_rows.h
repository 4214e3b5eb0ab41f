// A value per block, kept for the current macroblock row and the block row above it.
#pragma once

#include <span>

#include "common/memory.h"
#include "wmv/geometry.h"

namespace quobrin::wmv {

// Column -1 and row -1 exist too.
template <typename T>
class BlockRows {
 public:
  explicit BlockRows(int mbCols) : stride_(2 * mbCols + 1), values_(size_t{kComponentCount} * kRows * stride_) {}

  T& operator[](BlockPosition block) { return values_[Index(block)]; }
  const T& operator[](BlockPosition block) const { return values_[Index(block)]; }

  std::span<T> RowOf(BlockPosition block) { return {&(*this)[{block.plane, -1, block.y}], stride_}; }

 private:
  static constexpr int kRows = 4;

  size_t Index(BlockPosition block) const {
    return (block.plane * kRows + (block.y & (kRows - 1))) * stride_ + (block.x + 1);
  }

  size_t stride_;
  AlignedBuffer<T> values_;
};

}  // namespace quobrin::wmv
