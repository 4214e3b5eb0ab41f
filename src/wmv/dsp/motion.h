// Quarter-sample motion compensation, SMPTE 421M 8.3.6.5. The four-tap prediction of WMV2 is made of the same kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "common/dsp/half_pel.h"

namespace quobrin::wmv {

// A position between samples, in quarters, and the picture's rounding control.
struct SubPel {
  uint8_t x;
  uint8_t y;
  uint8_t rounding;
  uint8_t height;  // Of the block. It may differ from the width only in a bicubic kernel that filters.
};

// By phase, for the samples at -1, 0, 1 and 2. They add up to 1 << kBicubicShift[phase].
inline constexpr int8_t kBicubicTaps[4][4] = {{0, 1, 0, 0}, {-4, 53, 18, -3}, {-1, 9, 9, -1}, {-3, 18, 53, -4}};
inline constexpr int kBicubicShift[4] = {0, 6, 4, 6};
// When both directions are filtered, the horizontal pass shifts by this much and the vertical one by the rest.
inline constexpr int kSecondPassShift = 7;

// The kernels may read up to eight bytes beyond the right end of the taps.
struct MotionKernels {
  using Luma = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, SubPel position);
  // Predicts an 8x8 block of Cb and the one of Cr, which lies `gap` bytes further in both pictures.
  using Chroma = void (*)(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t gap, SubPel position);

  explicit MotionKernels(SimdLevel level);

  static constexpr HalfPelPhase Directions(SubPel position) { return HalfPelPhaseOf(position.x != 0, position.y != 0); }

  Luma McBicubic16x16(Blend blend, SubPel position) const { return bicubic_[Index(blend)][Directions(position)]; }
  Luma McBicubic8x8(SubPel position) const { return bicubic_[kSmallBlocks][Directions(position)]; }
  Chroma McBilinear8x8(Blend blend, SubPel position) const {
    return bilinear_[Index(blend)][(position.x | position.y) != 0];
  }

  // Fills the table from a class with the member templates `Bicubic` and `Bilinear`.
  template <typename Family>
  void Install() {
    InstallBicubic<Family, Blend::kPut, 8>(kSmallBlocks);
    InstallBlend<Family, Blend::kPut>();
    InstallBlend<Family, Blend::kAverage>();
  }

 private:
  static constexpr int kSmallBlocks = 2;
  static constexpr int Index(Blend blend) { return static_cast<int>(blend); }

  template <typename Family, Blend kBlend, int kWidth>
  void InstallBicubic(int row) {
    bicubic_[row] = {
        Family::template Bicubic<kBlend, kWidth, kFullPel>, Family::template Bicubic<kBlend, kWidth, kHalfPelH>,
        Family::template Bicubic<kBlend, kWidth, kHalfPelV>, Family::template Bicubic<kBlend, kWidth, kHalfPelHV>};
  }

  template <typename Family, Blend kBlend>
  void InstallBlend() {
    InstallBicubic<Family, kBlend, 16>(Index(kBlend));
    bilinear_[Index(kBlend)] = {Family::template Bilinear<kBlend, false>, Family::template Bilinear<kBlend, true>};
  }

  std::array<Luma, kHalfPelPhaseCount> bicubic_[3];
  std::array<Chroma, 2> bilinear_[2];
};

void InstallSimdKernels(MotionKernels& kernels, SimdLevel level);

}  // namespace quobrin::wmv
