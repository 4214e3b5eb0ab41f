// The spatial prediction of an IntraX8 block from the samples above it and to its left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane.h"

namespace quobrin::wmv {

// Those between the smooth mode and the blends continue the edges in a direction that turns from the left, through
// down, to the right and up.
enum X8Mode {
  kX8Smooth,
  kX8HorizontalLeft,
  kX8DownLeft,
  kX8VerticalLeft,
  kX8Vertical,
  kX8VerticalRight,
  kX8DownRight,
  kX8HorizontalDown,
  kX8Horizontal,
  kX8UpRight,
  kX8BlendAcross,  // From the left edge to the top one.
  kX8BlendDown,    // From the top edge to the left one.
  kX8Modes
};

class X8Edges {
 public:
  // For the block at (x, y), in blocks. A missing edge takes the mean of the other one.
  X8Edges(const Plane& plane, int x, int y);

  // Of the samples that touch the block.
  int Range() const;
  int Mean() const;

  void Predict(int mode, uint8_t* dst, ptrdiff_t stride) const;

 private:
  int Left(int y) const { return Top(-2 - y); }
  // Goes on through the corner and down the left edge.
  int Top(int x) const { return border_[kTopStart + x]; }

  void PredictSmooth(uint8_t* dst, ptrdiff_t stride) const;
  template <int kMode>
  int Sample(int x, int y) const;
  template <int kMode>
  void PredictDirectional(uint8_t* dst, ptrdiff_t stride) const;

  static constexpr int kTopStart = 9;
  uint8_t border_[kTopStart + 16];
  uint8_t secondRow_[8];
  uint8_t secondColumn_[8];
};

// Smooths the eight lines across one edge of a block, of which `edge` is the first sample: strongly where they are
// flat, as in ISO 14496-2 annex F.
void X8DeblockEdge(uint8_t* edge, ptrdiff_t across, ptrdiff_t along, int quant);

}  // namespace quobrin::wmv
