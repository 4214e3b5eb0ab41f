// The pixel kernels of VP6. All work on 8x8 blocks, and may read 16 bytes of a source row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::vp6 {

// Stored column by column, which saves the transform one transposition.
struct alignas(16) TransposedBlock {
  static constexpr uint8_t IndexOf(int rasterPosition) {
    return static_cast<uint8_t>(rasterPosition % 8 * 8 + rasterPosition / 8);
  }

  int16_t values[64];
};

// A copy of a reference block and of the samples that the filters reach around it.
struct alignas(16) DeblockedArea {
  static constexpr int kReach = 2;
  static constexpr int kSize = 8 + 2 * kReach;
  static constexpr int kStride = 16;

  uint8_t* Row(int y) { return samples + y * kStride; }
  uint8_t* Block() { return Row(kReach) + kReach; }

  uint8_t samples[(kSize + 1) * kStride];
};

struct Vp6Kernels {
  explicit Vp6Kernels(SimdLevel level);

  // Both leave the coefficients zero. The first adds the transform to 128, the second to the samples.
  void (*idctPut)(uint8_t* dst, ptrdiff_t stride, TransposedBlock& block);
  void (*idctAdd)(uint8_t* dst, ptrdiff_t stride, TransposedBlock& block);
  void (*addDc)(uint8_t* dst, ptrdiff_t stride, int value);

  // Copies the area around the block at `src`, and smooths the edges before the block's column `edgeX` and its row
  // `edgeY`. An edge at 0 is left alone.
  void (*fetchDeblocked)(DeblockedArea& area, const uint8_t* src, ptrdiff_t stride, int edgeX, int edgeY, int limit);

  // Fractions are in eighths. Null taps stand for a fraction of 0. At least one direction has a fraction.
  void (*filterBilinear)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int fractionX,
                         int fractionY);
  void (*filterFourTap)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, const int8_t* tapsX,
                        const int8_t* tapsY);
};

void InstallSimdKernels(Vp6Kernels& kernels, SimdLevel level);

// 65536 cos(k pi / 16).
inline constexpr int kIdctMultipliers[8] = {65536, 64277, 60547, 54491, 46341, 36410, 25080, 12785};

// Sums wrap at 16 bits, which only damaged data reaches.
constexpr int IdctMultiply(int k, int value) { return kIdctMultipliers[k] * static_cast<int16_t>(value) >> 16; }
constexpr int IdctRound(int value) { return static_cast<int16_t>(value + 8) >> 4; }

// What the transform makes of a lone DC.
constexpr int TransformDc(int dc) { return IdctRound(IdctMultiply(4, IdctMultiply(4, dc))); }

}  // namespace quobrin::vp6
