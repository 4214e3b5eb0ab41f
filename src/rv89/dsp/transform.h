// The 4x4 integer transform, whose basis is built from 13, 17 and 7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::rv89 {

// Dequantised coefficients, column by column.
struct alignas(32) CoefficientBlock : std::array<int16_t, 16> {};

constexpr int CoefficientIndex(int row, int column) { return 4 * column + row; }

// Gives the DC coefficients of a macroblock's luma blocks in raster order, and clears `block`.
std::array<int16_t, 16> LumaDcTransform(CoefficientBlock& block);

// What the transform adds to every sample of a block that has no other coefficient.
constexpr int DcResidual(int dc) { return (13 * 13 * dc + 512) >> 10; }

struct TransformKernels {
  explicit TransformKernels(SimdLevel level);

  // Adds the residual to the prediction at `dst`, and clears `block` for its next use.
  void (*transform4x4)(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block);
  void (*addDc4x4)(uint8_t* dst, ptrdiff_t stride, int dc);
};

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level);

}  // namespace quobrin::rv89
