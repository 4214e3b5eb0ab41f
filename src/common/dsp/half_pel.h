// Half-sample motion compensation, as MPEG-1/2, MPEG-4 Part 2, H.263 and their descendants define it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin {

// Which components of a vector point between two samples.
enum HalfPelPhase { kFullPel = 0, kHalfPelH = 1, kHalfPelV = 2, kHalfPelHV = 3, kHalfPelPhaseCount = 4 };

constexpr HalfPelPhase HalfPelPhaseOf(int x, int y) { return static_cast<HalfPelPhase>((x & 1) | (y & 1) << 1); }

// Whether a prediction replaces the samples or, for the second of two predictions, is averaged in, rounding up.
enum class Blend { kPut, kAverage };

struct HalfPelKernels {
  // Reads one more column or row only where the phase needs it. The height is even. A `roundingControl` of 1 rounds
  // the interpolation down instead of up.
  using Kernel = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                          int roundingControl);

  explicit HalfPelKernels(SimdLevel level);

  // Two 8x`height` blocks that move together, such as a macroblock's Cb and Cr, at one stride each for sources and
  // destinations: in half the steps of two calls with a SIMD form.
  using PairKernel = void (*)(uint8_t* dst0, uint8_t* dst1, ptrdiff_t dstStride, const uint8_t* src0,
                              const uint8_t* src1, ptrdiff_t srcStride, int height, int roundingControl);

  // The width is 4, 8 or 16.
  Kernel Get(Blend blend, int width, HalfPelPhase phase) const { return table_[Row(blend, width)][phase]; }
  PairKernel GetPair(HalfPelPhase phase) const { return pairs_[phase]; }

  // Fills the tables from a class template of <Blend, width, HalfPelPhase> whose `Predict` is a Kernel and whose
  // `PredictPair`, for Blend::kPut and width 8, a PairKernel.
  template <template <Blend, int, HalfPelPhase> typename Family>
  void Install() {
    InstallRows<Family, Blend::kPut, 4, 8, 16>();
    InstallRows<Family, Blend::kAverage, 4, 8, 16>();
    pairs_ = {Family<Blend::kPut, 8, kFullPel>::PredictPair, Family<Blend::kPut, 8, kHalfPelH>::PredictPair,
              Family<Blend::kPut, 8, kHalfPelV>::PredictPair, Family<Blend::kPut, 8, kHalfPelHV>::PredictPair};
  }

 private:
  static constexpr int Row(Blend blend, int width) { return static_cast<int>(blend) * 3 + width / 8; }

  template <template <Blend, int, HalfPelPhase> typename Family, Blend kBlend, int... kWidths>
  void InstallRows() {
    ((table_[Row(kBlend, kWidths)] = {Family<kBlend, kWidths, kFullPel>::Predict,
                                      Family<kBlend, kWidths, kHalfPelH>::Predict,
                                      Family<kBlend, kWidths, kHalfPelV>::Predict,
                                      Family<kBlend, kWidths, kHalfPelHV>::Predict}),
     ...);
  }

  std::array<std::array<Kernel, kHalfPelPhaseCount>, 6> table_;
  std::array<PairKernel, kHalfPelPhaseCount> pairs_;
};

void InstallSimdKernels(HalfPelKernels& kernels, SimdLevel level);

}  // namespace quobrin
