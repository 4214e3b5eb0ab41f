/*
 * Computes half-sample predictions one sample at a time from one, two or four neighbours, and
 * fills the kernel tables. These kernels go into every slot first, and the SIMD installer then
 * runs over the same tables.
 */
#include "common/dsp/half_pel.h"

namespace quobrin {
namespace {

template <Blend kBlend, int kWidth, HalfPelPhase kPhase>
struct PlainHalfPel {
  static int Interpolate(const uint8_t* src, ptrdiff_t stride, int roundingControl) {
    if constexpr (kPhase == kFullPel) return src[0];
    if constexpr (kPhase == kHalfPelH) return (src[0] + src[1] + 1 - roundingControl) >> 1;
    if constexpr (kPhase == kHalfPelV) return (src[0] + src[stride] + 1 - roundingControl) >> 1;
    // Samples 1, 1, 2 and 2 add up to 6: control 0 gives 8 >> 2 = 2, control 1 gives 7 >> 2 = 1.
    return (src[0] + src[1] + src[stride] + src[stride + 1] + 2 - roundingControl) >> 2;
  }

  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                      int roundingControl) {
    for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kWidth; ++x) {
        const int sample = Interpolate(src + x, srcStride, roundingControl);
        // `roundingControl` does not reach this average: 10 and 13 give 12 either way.
        dst[x] = static_cast<uint8_t>(kBlend == Blend::kPut ? sample : (dst[x] + sample + 1) >> 1);
      }
    }
  }

  static void PredictPair(uint8_t* dst0, uint8_t* dst1, ptrdiff_t dstStride, const uint8_t* src0, const uint8_t* src1,
                          ptrdiff_t srcStride, int height, int roundingControl) {
    Predict(dst0, dstStride, src0, srcStride, height, roundingControl);
    Predict(dst1, dstStride, src1, srcStride, height, roundingControl);
  }
};

}  // namespace

HalfPelKernels::HalfPelKernels(SimdLevel level) {
  Install<PlainHalfPel>();
  // This must come second, because Install overwrites every slot.
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin
