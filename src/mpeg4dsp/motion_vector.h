// Motion vectors of the H.263 and MPEG-4 family: their prediction, and the chroma vectors that follow from them.
#pragma once

#include <array>
#include <cstdint>

#include "common/arithmetic.h"

namespace quobrin::mpeg4dsp {

// In half or quarter samples of the full-size picture. The components wrap at 16 bits.
struct alignas(4) MotionVector {
  constexpr MotionVector() = default;
  constexpr MotionVector(int horizontal, int vertical)
      : x(static_cast<int16_t>(horizontal)), y(static_cast<int16_t>(vertical)) {}

  bool operator==(const MotionVector&) const = default;

  int16_t x = 0;
  int16_t y = 0;
};

// Of the luma blocks in raster order: all equal in a macroblock with one vector, and zero in one with none.
using BlockVectors = std::array<MotionVector, 4>;

// Which macroblocks around the current one lie inside the picture and the current segment (group of blocks, slice or
// video packet).
struct Neighbours {
  // `decoded` counts the segment's macroblocks before the current one.
  static constexpr Neighbours Of(int column, int columns, int decoded) {
    return {column > 0 && decoded > 0, decoded >= columns, column + 1 < columns && decoded + 1 >= columns};
  }

  bool left;
  bool above;
  bool aboveRight;
};

// H.263 6.1.1 and F.2, ISO/IEC 14496-2 7.6.5. `current` points into the picture's vectors, `columns` to a row, and
// holds those of its earlier blocks. Block 0 also serves a macroblock with one vector.
QUOBRIN_ALWAYS_INLINE MotionVector PredictVector(const BlockVectors* current, int columns, Neighbours neighbours,
                                                 int block) {
  const bool hasLeft = block % 2 == 1 || neighbours.left;
  const MotionVector left = block % 2 == 1 ? (*current)[block - 1] : hasLeft ? current[-1][block + 1] : MotionVector();
  MotionVector above;
  MotionVector third;
  if (block >= 2) {
    above = (*current)[0];
    third = (*current)[1];
  } else {
    if (neighbours.above) above = current[-columns][block + 2];
    if (neighbours.aboveRight) third = current[1 - columns][2];
    // A lone candidate stands for the two missing ones, which are zero.
    if (hasLeft + neighbours.above + neighbours.aboveRight == 1) {
      return {left.x + above.x + third.x, left.y + above.y + third.y};
    }
  }
  return {Median(left.x, above.x, third.x), Median(left.y, above.y, third.y)};
}

// Halves a half-sample component; the quarter positions that result move to the half sample between them.
constexpr int HalveToHalfSample(int value) { return value >> 1 | (value & 1); }

// Both take and give half samples.
constexpr MotionVector ChromaVectorFromOne(MotionVector luma) {
  return {HalveToHalfSample(luma.x), HalveToHalfSample(luma.y)};
}

constexpr MotionVector ChromaVectorFromFour(const BlockVectors& luma) {
  // H.263 table F.1: sixteenths 3 to 13 go to the half sample.
  const auto round = [](int sum) { return (sum >> 4) * 2 + ((sum & 15) >= 3) + ((sum & 15) >= 14); };
  return {round(luma[0].x + luma[1].x + luma[2].x + luma[3].x), round(luma[0].y + luma[1].y + luma[2].y + luma[3].y)};
}

}  // namespace quobrin::mpeg4dsp
