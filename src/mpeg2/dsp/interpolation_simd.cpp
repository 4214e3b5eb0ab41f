/*
 * Vector forms of the quarter-sample kernels, with the same rounding as PlainQuarter.
 * foreach_target.h includes this file again for each target, while the part under HWY_ONCE is
 * compiled a single time and passes Install and the level to the calling macro.
 */
#include "mpeg2/dsp/interpolation.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mpeg2/dsp/interpolation_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::mpeg2::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

template <Blend kBlend, int kWidth, int kQuarter, bool kVertical>
struct SimdQuarter {
  using D = hn::FixedTag<uint8_t, kWidth>;
  using V = hn::Vec<D>;

  static HWY_INLINE V Horizontal(const uint8_t* src) {
    const V left = hn::LoadU(D(), src);
    const V right = hn::LoadU(D(), src + 1);
    if constexpr (kQuarter == 2) return hn::AverageDown(left, right);
    // The nearer sample is averaged in a second time, and both steps round up.
    return hn::AverageRound(kQuarter == 1 ? left : right, hn::AverageRound(left, right));
  }

  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                      int /*roundingControl*/) {
    V above = Horizontal(src);
    for (; height > 0; --height, dst += dstStride, src += srcStride) {
      // With a vertical half, the row below serves again as the next line's row above, so each is
      // filtered once. This reads one source row more than height.
      const V row = Horizontal(kVertical ? src + srcStride : src);
      const V samples = kVertical ? hn::AverageDown(above, row) : row;
      hn::StoreU(kBlend == Blend::kPut ? samples : hn::AverageRound(samples, hn::LoadU(D(), dst)), D(), dst);
      above = row;
    }
  }
};

void Install(InterpolationKernels& kernels) { kernels.Install<SimdQuarter>(); }

}  // namespace
}  // namespace quobrin::mpeg2::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::mpeg2 {

void InstallSimdKernels(InterpolationKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::mpeg2
#endif
