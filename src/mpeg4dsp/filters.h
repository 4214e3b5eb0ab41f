// The interpolation filters for positions finer than half samples, each as a pass along one direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "common/dsp/half_pel.h"

namespace quobrin::mpeg4dsp {

// A position between samples, in eighths: 0 to 7.
struct Phase {
  int x = 0;
  int y = 0;
};

enum class Filter {
  kEightTap,  // The quarter-sample filter of ISO/IEC 14496-2 7.6.2.2. It needs 8 or 16 samples along its direction.
  kBilinear,  // For reduced sizes. It rounds up, or down with the rounding control.
};

enum class Direction { kHorizontal, kVertical };

inline constexpr std::array<int, 8> kEightTaps = {-1, 3, -6, 20, 20, -6, 3, -1};

// Which of the length + 1 samples of a run a tap reads for an output: beyond its ends, the run is mirrored.
constexpr int MirroredTap(int output, int tap, int length) {
  const int index = output + tap - 3;
  return index < 0 ? -1 - index : index > length ? 2 * length + 1 - index : index;
}

struct FilterKernels {
  // Interpolates at `eighths` of a sample: 1 to 7, and even for kEightTap. The result depends on one more column or row
  // than it has, but a horizontal pass may read 16 bytes of every source row.
  using Pass = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                        int eighths, int roundingControl);

  // Both passes at once, for any phase but 0. The height is even. It reads one more row than it writes, and 8 more
  // columns; with eight taps, what the passes read.
  using Block = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                         Phase phase, int roundingControl);

  explicit FilterKernels(SimdLevel level);

  // The width is 4, 8 or 16.
  Pass Get(Filter filter, Direction direction, Blend blend, int width) const {
    return table_[Row(blend, width)][static_cast<int>(filter) * 2 + static_cast<int>(direction)];
  }

  Block GetBilinear(Blend blend, int width) const { return blocks_[Row(blend, width)]; }

  // For 4x8 blocks with eight taps down their columns: like the bilinear block, with eight taps in place of the second
  // bilinear pass. The height is 8, and the vertical fraction 0, 2, 4 or 6.
  Block GetScaledQpel(Blend blend) const { return scaledQpel_[static_cast<int>(blend)]; }

  // For 8x8 and 8x16 blocks with eight taps both ways.
  Block GetQpel8(Blend blend) const { return qpel8_[static_cast<int>(blend)]; }

  // Fills the tables from a class template of <Blend, width> with the four passes and `McBilinear`, for width 4
  // `McQpelScaled4x8`, and for width 8 `McQpel`.
  template <template <Blend, int> typename Family>
  void Install() {
    InstallRows<Family, Blend::kPut, 4, 8, 16>();
    InstallRows<Family, Blend::kAverage, 4, 8, 16>();
    scaledQpel_ = {Family<Blend::kPut, 4>::McQpelScaled4x8, Family<Blend::kAverage, 4>::McQpelScaled4x8};
    qpel8_ = {Family<Blend::kPut, 8>::McQpel, Family<Blend::kAverage, 8>::McQpel};
  }

 private:
  static constexpr int Row(Blend blend, int width) { return static_cast<int>(blend) * 3 + width / 8; }

  template <template <Blend, int> typename Family, Blend kBlend, int... kWidths>
  void InstallRows() {
    ((table_[Row(kBlend, kWidths)] = {Family<kBlend, kWidths>::QpelFilter8TapH,
                                      Family<kBlend, kWidths>::QpelFilter8TapV,
                                      Family<kBlend, kWidths>::BilinearWeightedH,
                                      Family<kBlend, kWidths>::BilinearWeightedV}),
     ...);
    ((blocks_[Row(kBlend, kWidths)] = Family<kBlend, kWidths>::McBilinear), ...);
  }

  std::array<std::array<Pass, 4>, 6> table_;
  std::array<Block, 6> blocks_;
  std::array<Block, 2> scaledQpel_;
  std::array<Block, 2> qpel8_;
};

void InstallSimdKernels(FilterKernels& kernels, SimdLevel level);

}  // namespace quobrin::mpeg4dsp
