/*
 * Fills the table of prediction kernels for both widths, with and without vector fractions.
 * HalfPelRows first gives every entry a half-sample kernel, then the plain quarter kernels replace
 * those half-width entries that need finer steps. InstallSimdKernels runs last, so that its
 * kernels can take the place of the plain ones.
 */
#include "mpeg2/dsp/interpolation.h"

namespace quobrin::mpeg2 {
namespace {

template <Blend kBlend, int kWidth, int kQuarter, bool kVertical>
struct PlainQuarter {
  static int Horizontal(const uint8_t* src) {
    if constexpr (kQuarter == 2) return (src[0] + src[1]) >> 1;
    // Quarter 1 leans on the left sample and quarter 3 on the right, as kQuarter / 2 gives 0 or 1.
    // From 10 and 13, half is 12 and the results are 11 and 13.
    const int half = (src[0] + src[1] + 1) >> 1;
    return (src[kQuarter / 2] + half + 1) >> 1;
  }

  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                      int /*roundingControl*/) {
    for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kWidth; ++x) {
        int sample = Horizontal(src + x);
        if constexpr (kVertical) sample = (sample + Horizontal(src + srcStride + x)) >> 1;
        dst[x] = static_cast<uint8_t>(kBlend == Blend::kPut ? sample : (dst[x] + sample + 1) >> 1);
      }
    }
  }
};

PhaseKernels HalfPelRows(const HalfPelKernels& halfPel, int width, bool halfWidth, bool copyOnly) {
  PhaseKernels kernels;
  for (const Blend blend : {Blend::kPut, Blend::kAverage}) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        // At half width, quarters 0 to 3 become half-sample steps 0, 0, 1, 1, so the odd ones are
        // only right once Install has replaced them.
        const HalfPelPhase phase = copyOnly ? kFullPel : HalfPelPhaseOf(x >> halfWidth, y);
        kernels[static_cast<int>(blend)][PhaseOf(x, y)] = halfPel.Get(blend, width >> halfWidth, phase);
      }
    }
  }
  return kernels;
}

}  // namespace

InterpolationKernels::InterpolationKernels(SimdLevel level) {
  const HalfPelKernels halfPel(level);
  for (const bool halfWidth : {false, true}) {
    for (const bool copyOnly : {false, true}) {
      table_[halfWidth][copyOnly] = {HalfPelRows(halfPel, 16, halfWidth, copyOnly),
                                     HalfPelRows(halfPel, 8, halfWidth, copyOnly)};
    }
  }
  Install<PlainQuarter>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::mpeg2
