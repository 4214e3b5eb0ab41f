// The kernel of global motion compensation: bilinear interpolation at fractions that change from sample to sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::mpeg4 {

// The weights of the bilinear interpolation are sixteenths at the finest.
inline constexpr int kWarpFractionBits = 4;

// Between `a` and `b`, and `c` and `d` below them. The fractions are sixteenths and `rounding` is in 256ths.
constexpr uint8_t WarpSample(int a, int b, int c, int d, int fractionX, int fractionY, int rounding) {
  const int above = 16 * a + fractionX * (b - a);
  const int below = 16 * c + fractionX * (d - c);
  return static_cast<uint8_t>((16 * above + fractionY * (below - above) + rounding) >> 2 * kWarpFractionBits);
}

// A fraction of a sample, with kBits bits, that stays within [0, 1) over a block.
struct FractionRamp {
  static constexpr int kBits = 24;

  int32_t first;
  int32_t perColumn;
  int32_t perRow;
};

struct WarpKernels {
  // Predicts 8x8 samples from 9x9 of the same stride. `mask` clears those bits of the sixteenths that are finer than
  // the stream's accuracy.
  using Kernel = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, const FractionRamp& x,
                          const FractionRamp& y, int mask, int rounding);

  explicit WarpKernels(SimdLevel level);

  Kernel warp8x8;
};

void InstallSimdKernels(WarpKernels& kernels, SimdLevel level);

}  // namespace quobrin::mpeg4
