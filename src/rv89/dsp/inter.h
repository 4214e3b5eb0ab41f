// Motion compensation of square blocks, and the blend of two predictions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/cpu.h"

namespace quobrin::rv89 {

enum class LumaFilter {
  kThirdPel,    // RealVideo 8: four taps.
  kQuarterPel,  // RealVideo 9 P pictures: six taps.
  kHalfPel,     // RealVideo 9 B pictures: truncating means, at fractions rounded down to 0 or 2.
};

// How far the luma filters reach beyond a block.
inline constexpr int kLumaTapsBefore = 2;
inline constexpr int kLumaTapsAfter = 3;

// A position is 4 times the vertical fraction plus the horizontal one, in thirds or quarters.
inline constexpr int kPositionCount = 16;

// Per fraction, the taps from one sample before to two after, in sixteenths. The last row stands in for fraction 2
// where both fractions are 2.
inline constexpr int kThirdPelTaps[4][4] = {{0, 16, 0, 0}, {-1, 12, 6, -1}, {-1, 6, 12, -1}, {0, 6, 9, 1}};
constexpr int ThirdPelTapRow(int fraction, int otherFraction) {
  return fraction == 2 && otherFraction == 2 ? 3 : fraction;
}

// Per fraction, the middle taps of (1, -5, near, far, -5, 1) and the log of their sum.
struct QuarterPelTaps {
  int near, far, shift;
};
inline constexpr QuarterPelTaps kQuarterPelTaps[4] = {{}, {52, 20, 6}, {20, 20, 5}, {20, 52, 6}};

// Of the four samples around a chroma position, and of the rounding, in 64ths.
struct ChromaWeights {
  std::array<int8_t, 2> upper;
  std::array<int8_t, 2> lower;
  int16_t bias;
};
using ChromaWeightTable = std::array<ChromaWeights, kPositionCount>;
extern const ChromaWeightTable kChromaTpelWeights;
extern const ChromaWeightTable kChromaQpelWeights;

// Fractions of kBlendOne, whose sum does not exceed it.
struct BlendWeights {
  int forward;
  int backward;
};
inline constexpr int kBlendBits = 14;
inline constexpr int kBlendOne = 1 << kBlendBits;

struct InterKernels {
  using LumaKernel = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride);
  using LumaTable = std::array<std::array<LumaKernel, kPositionCount>, 2>;
  // Predicts both planes. Reads one more column and row than the block has.
  using ChromaKernel = void (*)(uint8_t* dstCb, uint8_t* dstCr, ptrdiff_t dstStride, const uint8_t* srcCb,
                                const uint8_t* srcCr, ptrdiff_t srcStride, const ChromaWeights& weights);
  // `dst` holds the forward prediction.
  using BlendKernel = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* backward, ptrdiff_t backwardStride,
                               BlendWeights weights);

  explicit InterKernels(SimdLevel level);

  // Fills the luma tables from a class template of <LumaFilter, size, x fraction, y fraction> whose `Predict` is a
  // LumaKernel. Positions that come to the same prediction share a kernel.
  template <template <LumaFilter, int, int, int> typename Family>
  void InstallLuma() {
    InstallFilter<Family, LumaFilter::kThirdPel>(std::make_index_sequence<kPositionCount>());
    InstallFilter<Family, LumaFilter::kQuarterPel>(std::make_index_sequence<kPositionCount>());
    InstallFilter<Family, LumaFilter::kHalfPel>(std::make_index_sequence<kPositionCount>());
  }

  // In each pair, the kernel for a quadrant of a macroblock's plane comes before that for the whole.
  std::array<LumaTable, 3> luma;
  std::array<ChromaKernel, 2> chroma;
  BlendKernel blendLuma;
  BlendKernel blendChroma;

 private:
  static constexpr int UsedFraction(LumaFilter filter, size_t fraction) {
    const size_t used = filter == LumaFilter::kHalfPel ? fraction & 2 : fraction;
    return static_cast<int>(filter == LumaFilter::kThirdPel ? used % 3 : used);
  }

  template <template <LumaFilter, int, int, int> typename Family, LumaFilter kFilter, size_t... kPosition>
  void InstallFilter(std::index_sequence<kPosition...>) {
    LumaTable& table = luma[static_cast<int>(kFilter)];
    table[0] = {
        Family<kFilter, 8, UsedFraction(kFilter, kPosition % 4), UsedFraction(kFilter, kPosition / 4)>::Predict...};
    table[1] = {
        Family<kFilter, 16, UsedFraction(kFilter, kPosition % 4), UsedFraction(kFilter, kPosition / 4)>::Predict...};
  }
};

void InstallSimdKernels(InterKernels& kernels, SimdLevel level);

}  // namespace quobrin::rv89
