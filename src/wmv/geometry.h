// The size of a coded picture, and how its blocks are numbered.
#pragma once

#include <bit>
#include <cstdint>

#include "common/arithmetic.h"
#include "common/plane.h"

namespace quobrin::wmv {

// The luma margin of every picture. WMV3 keeps its vectors within it.
inline constexpr int kPadLuma = 32;

// The bits of RESPIC.
inline constexpr int kHalfWidth = 1;
inline constexpr int kHalfHeight = 2;

struct Geometry {
  bool operator==(const Geometry&) const = default;

  int mbCount() const { return mbCols * mbRows; }

  Geometry Reduced(int resPic) const {
    return {(resPic & kHalfWidth) != 0 ? (mbCols + 1) / 2 : mbCols,
            (resPic & kHalfHeight) != 0 ? (mbRows + 1) / 2 : mbRows};
  }

  // The part of full-size planes that a picture of this size takes.
  Planes Within(Planes planes) const {
    for (const Component component : {kY, kCb, kCr}) {
      const int size = component == kY ? 16 : 8;
      planes[component].width = size * mbCols;
      planes[component].height = size * mbRows;
    }
    return planes;
  }

  int mbCols = 0;
  int mbRows = 0;
};

// Blocks 0 to 3 are luma in raster order, then come Cb and Cr. A pattern has a bit for each, the first highest.
inline constexpr int kLumaBlocks = 4;
inline constexpr int kBlocks = 6;
inline constexpr int kCbBlock = 4;
inline constexpr int kCrBlock = 5;
inline constexpr unsigned kChromaBlockBits = 0x03;
inline constexpr unsigned kLumaBlockBits = 0x3C;
inline constexpr unsigned kAllBlockBits = kLumaBlockBits | kChromaBlockBits;

constexpr unsigned BlockBit(int block) { return 0x20U >> block; }

// Removes the first block from a pattern that is not empty.
constexpr int TakeFirstBlock(unsigned& pattern) {
  const int block = std::countl_zero(pattern) - (32 - kBlocks);
  pattern ^= BlockBit(block);
  return block;
}

// In blocks of its plane.
struct BlockPosition {
  BlockPosition Left() const { return {plane, x - 1, y}; }
  BlockPosition Above() const { return {plane, x, y - 1}; }
  uint8_t* In(const Planes& planes) const { return planes[plane].At(8 * x, 8 * y); }

  int plane;
  int x;
  int y;
};

// In macroblocks.
struct MacroblockPosition {
  BlockPosition Block(int block) const {
    // A table, because which blocks are coded is not predictable.
    static constexpr BlockPosition kFirst[kBlocks] = {{kY, 0, 0}, {kY, 1, 0},  {kY, 0, 1},
                                                      {kY, 1, 1}, {kCb, 0, 0}, {kCr, 0, 0}};
    const int shift = block < kLumaBlocks;
    return {kFirst[block].plane, (x << shift) + kFirst[block].x, (y << shift) + kFirst[block].y};
  }

  int x;
  int y;
};

// In half samples up to WMV2, and in quarter samples in WMV3. Both components share a word, so that vectors are stored
// and compared whole.
class MotionVector {
 public:
  constexpr MotionVector() = default;
  constexpr MotionVector(int x, int y) : packed_(static_cast<uint16_t>(x) | static_cast<uint32_t>(y) << 16) {}

  constexpr bool operator==(const MotionVector&) const = default;

  constexpr int x() const { return static_cast<int16_t>(packed_); }
  constexpr int y() const { return static_cast<int32_t>(packed_) >> 16; }

 private:
  uint32_t packed_ = 0;
};

// The bits of a quarter-sample component that lie between samples.
inline constexpr int kFractionMask = 3;

constexpr MotionVector Median3(MotionVector a, MotionVector b, MotionVector c) {
  return MotionVector(Median(a.x(), b.x(), c.x()), Median(a.y(), b.y(), c.y()));
}

}  // namespace quobrin::wmv
