// The inverse transforms of the residual (clauses 8.5.12 and 8.5.13).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::h264 {

struct TransformKernels {
  // Adds the residual to the samples, and clears the coefficients. Those are transposed, and aligned for any vector.
  using Kernel = void (*)(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients);

  explicit TransformKernels(SimdLevel level);

  Kernel add4x4;
  Kernel add8x8;
  Kernel addTwo8x8;      // Side by side, the second's coefficients after the first's.
  Kernel addFourBlocks;  // The 4x4 blocks of an 8x8 area.
  Kernel addFourDcs;     // The same where only the first value of each can be other than zero.
};

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level);

}  // namespace quobrin::h264
