// Fractional sample interpolation and weighting (clauses 8.4.2.2 and 8.4.2.3).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/cpu.h"
#include "common/dsp/half_pel.h"
#include "h264/dsp/chroma_block.h"

namespace quobrin::h264 {

// The weighted sum, rounded and shifted, plus the offset. A valid stream's sum fits 16 bits, but only before it is
// rounded. With two predictions the shift is at least 1.
struct Weights {
  int first;
  int second;
  int offset;
  int shift;
};

// Constants of the SIMD kernels, kept where the compiler cannot see them: it otherwise builds each from an immediate
// value in three instructions, in every call, where one load does. Word constants fill as many lanes as the widest
// vector has; the chroma weights are a table by fraction, whose entry a kernel spreads over its lanes.
struct alignas(32) InterConstants {
  using Lanes = std::array<int16_t, 16>;
  Lanes outerTapsBefore, middleTaps, outerTapsAfter;  // Pairs of the six taps' bytes: 1 and -5, 20 and 20, -5 and 1.
  Lanes scaleBy32, scaleBy64;                         // Fixed-point factors that divide by 32 or 64, rounding.
  // By 8 times the vertical fraction plus the horizontal one, in eighths: the two weights of the upper row of each
  // pair, as the bytes of a word, then those of the lower row.
  std::array<std::array<int16_t, 2>, 64> chromaWeights;
};
extern const InterConstants kInterConstants;

// Luma blocks are 4, 8 or 16 samples wide and high, and chroma blocks 2, 4 or 8 wide and 2 to 16 high. Beside the
// filters' taps, a kernel may read up to 14 bytes to the right.
class InterKernels {
 public:
  static constexpr int kSecondStride = 16;

  using Luma = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height);
  // The fractions are in eighths.
  using Chroma = void (*)(const ChromaBlock<uint8_t>& dst, const ChromaBlock<const uint8_t>& src, int height,
                          int fractionX, int fractionY);
  using WeightSingle = void (*)(uint8_t* samples, ptrdiff_t stride, int height, const Weights& weights);
  // The rows of `second` are kSecondStride apart.
  using WeightBi = void (*)(uint8_t* samples, ptrdiff_t stride, const uint8_t* second, int height,
                            const Weights& weights);

  explicit InterKernels(SimdLevel level);

  // The fractions are in quarters.
  Luma H264McLumaQpel(Blend blend, int width, int fractionX, int fractionY) const {
    return luma_[static_cast<int>(blend)][SizeIndex(width / 2)][4 * fractionY + fractionX];
  }
  Chroma H264McChroma(Blend blend, int width) const { return chroma_[static_cast<int>(blend)][SizeIndex(width)]; }
  WeightSingle H264WeightSingle(int width) const { return weightSingle_[SizeIndex(width)]; }
  WeightBi H264WeightBi(int width) const { return weightBi_[SizeIndex(width)]; }

  // Fills the table from a class with the four kernels as static function templates.
  template <typename Family>
  void Install() {
    InstallBlend<Family, Blend::kPut>(std::make_integer_sequence<int, 16>());
    InstallBlend<Family, Blend::kAverage>(std::make_integer_sequence<int, 16>());
    weightSingle_ = {Family::template WeightSingle<2>, Family::template WeightSingle<4>,
                     Family::template WeightSingle<8>, Family::template WeightSingle<16>};
    weightBi_ = {Family::template WeightBi<2>, Family::template WeightBi<4>, Family::template WeightBi<8>,
                 Family::template WeightBi<16>};
  }

 private:
  static constexpr int SizeIndex(unsigned width) { return std::countr_zero(width) - 1; }

  template <typename Family, Blend kBlend, int... kPhases>
  void InstallBlend(std::integer_sequence<int, kPhases...>) {
    luma_[static_cast<int>(kBlend)] = {{{Family::template Luma<kBlend, 4, kPhases % 4, kPhases / 4>...},
                                        {Family::template Luma<kBlend, 8, kPhases % 4, kPhases / 4>...},
                                        {Family::template Luma<kBlend, 16, kPhases % 4, kPhases / 4>...}}};
    chroma_[static_cast<int>(kBlend)] = {Family::template Chroma<kBlend, 2>, Family::template Chroma<kBlend, 4>,
                                         Family::template Chroma<kBlend, 8>};
  }

  std::array<std::array<Luma, 16>, 3> luma_[2];
  std::array<Chroma, 3> chroma_[2];
  std::array<WeightSingle, 4> weightSingle_;
  std::array<WeightBi, 4> weightBi_;
};

void InstallSimdKernels(InterKernels& kernels, SimdLevel level);

}  // namespace quobrin::h264
