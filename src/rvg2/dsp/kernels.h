// The pixel kernels of RealVideo G2 beyond half-sample interpolation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

// 2048 * cos(k * pi / 16).
inline constexpr int kCos1 = 2009, kCos2 = 1892, kCos3 = 1703, kCos4 = 1448, kCos5 = 1138, kCos6 = 784, kCos7 = 400;

// By frequency, then by sample.
alignas(32) inline constexpr int32_t kIdctBasis[8][8] = {
    {kCos4, kCos4, kCos4, kCos4, kCos4, kCos4, kCos4, kCos4},
    {kCos1, kCos3, kCos5, kCos7, -kCos7, -kCos5, -kCos3, -kCos1},
    {kCos2, kCos6, -kCos6, -kCos2, -kCos2, -kCos6, kCos6, kCos2},
    {kCos3, -kCos7, -kCos1, -kCos5, kCos5, kCos1, kCos7, -kCos3},
    {kCos4, -kCos4, -kCos4, kCos4, kCos4, -kCos4, -kCos4, kCos4},
    {kCos5, -kCos1, kCos7, kCos3, -kCos3, -kCos7, kCos1, -kCos5},
    {kCos6, -kCos2, kCos2, -kCos6, -kCos6, kCos2, -kCos2, kCos6},
    {kCos7, -kCos5, kCos3, -kCos1, kCos1, -kCos3, kCos5, -kCos7},
};

// The factors of the SIMD column pass, sums of the rounded cosines, each in all of eight lanes. They are defined apart
// from the kernels, so that the compiler multiplies by them where they lie instead of building each from an immediate
// value, in three instructions, or multiplying by a chain of shifts and additions.
struct alignas(32) IdctColumnFactors {
  using Lanes = std::array<int32_t, 8>;
  Lanes cos4, cos6, cos2Less6, cos2And6, cos3, cos7Less3, cos5Less3, negativeCos1And3, negativeCos3And5;
  Lanes odd1, odd3, odd5, odd7;  // The factor of each odd input by itself.
  Lanes rounding;                // Added before the final shift.
};
extern const IdctColumnFactors kIdctColumnFactors;

// Rows are transformed first, and truncated. Columns are rounded, in 32 bits that wrap on hostile coefficients.
inline constexpr int kIdctRowShift = 4;
inline constexpr int kIdctColumnShift = 20;

// How many samples on each side the post filter takes in.
inline constexpr int kSmoothingReach = 3;

// The three predictions of an overlapped block, 8x8 each.
struct OverlapPredictions {
  alignas(32) uint8_t own[64];
  uint8_t vertical[64];    // With the vector above in the upper half, and the one below in the lower.
  uint8_t horizontal[64];  // Likewise left and right.
};

// What the vertical pass of the post filter carries from a call to the next one, on the lines just below: the sums of
// the lines above, which it then need not add up again. The layout is the kernel's.
struct SmoothingCarry {
  static constexpr int kMaxWidth = 2048;
  alignas(32) uint16_t sums[2 * kMaxWidth + 64];
  bool resume = false;  // Set for a call that goes on from the last one.
};

struct Rvg2KernelSet {
  // The 8x8 inverse DCT of one or more coefficients.
  using Transform = void (*)(uint8_t* dst, ptrdiff_t stride, const Rvg2CoefficientEntry* coefficients, int count);

  // Averages a square of packed samples into `dst`, rounding down.
  using Average = void (*)(uint8_t* dst, ptrdiff_t stride, const uint8_t* src);

  // H.263 annex J on the upper or the left edges of `count` blocks in a row. A strength of 0 leaves an edge alone.
  using Deblock = void (*)(uint8_t* blocks, ptrdiff_t stride, const uint8_t* strengths, int count);

  // One direction of the post filter, with a strength per column. It reads kSmoothingReach samples beyond both ends
  // of that direction. The width is at least 16 and at most SmoothingCarry::kMaxWidth. Only the vertical pass uses
  // `carry`, which may be null.
  using Smooth = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                          int height, const uint8_t* strengths, SmoothingCarry* carry);

  explicit Rvg2KernelSet(SimdLevel level);

  Transform putTransform;
  Transform addTransform;
  Average average8;
  Average average16;
  void (*overlap)(uint8_t* dst, ptrdiff_t stride, const OverlapPredictions& predictions);
  Deblock deblockUpperEdges;
  Deblock deblockLeftEdges;
  Smooth smoothHorizontally;
  Smooth smoothVertically;
};

void InstallSimdKernels(Rvg2KernelSet& kernels, SimdLevel level);

}  // namespace quobrin::rvg2
