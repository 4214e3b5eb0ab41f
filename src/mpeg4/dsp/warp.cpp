/*
 * Predicts 8x8 samples in plain C++, with a fraction worked out anew for each sample.
 */
#include "mpeg4/dsp/warp.h"

namespace quobrin::mpeg4 {
namespace {

void Warp8x8(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, const FractionRamp& x, const FractionRamp& y, int mask,
             int rounding) {
  for (int row = 0; row < 8; ++row, dst += stride, src += stride) {
    for (int i = 0; i < 8; ++i) {
      // The shift by 20 leaves sixteenths, and then the mask applies: 0xB00000 gives 11, which a
      // mask of 12 cuts to 8.
      const auto fraction = [&](const FractionRamp& ramp) {
        return (ramp.first + i * ramp.perColumn + row * ramp.perRow) >> (FractionRamp::kBits - kWarpFractionBits) &
               mask;
      };
      dst[i] = WarpSample(src[i], src[i + 1], src[i + stride], src[i + stride + 1], fraction(x), fraction(y), rounding);
    }
  }
}

}  // namespace

WarpKernels::WarpKernels(SimdLevel level) : warp8x8(Warp8x8) { InstallSimdKernels(*this, level); }

}  // namespace quobrin::mpeg4
