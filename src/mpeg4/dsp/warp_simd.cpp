/*
 * Warps an 8x8 block bilinearly with vector instructions, for blocks whose samples all move by the
 * same number of whole samples and differ only in the fraction. RowFractions steps the fractions
 * from row to row, Mix blends two neighbours, and Warp8x8 blends across, then down, and rounds.
 * Highway includes the file again for each target, so the part between its namespace macros is
 * compiled per target, and InstallSimdKernels just once.
 */
#include "mpeg4/dsp/warp.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mpeg4/dsp/warp_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::mpeg4::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<int32_t> kRamps;
constexpr hn::Full128<int16_t> kSums;
constexpr hn::Full64<uint8_t> kSamples;

// The fractions of one row after the other.
class RowFractions {
 public:
  HWY_INLINE explicit RowFractions(const FractionRamp& ramp)
      : left_(hn::Add(hn::Set(kRamps, ramp.first), hn::Mul(hn::Iota(kRamps, 0), hn::Set(kRamps, ramp.perColumn)))),
        right_(hn::Add(left_, hn::Set(kRamps, 4 * ramp.perColumn))),
        step_(hn::Set(kRamps, ramp.perRow)) {}

  // Gives the fractions before stepping them, so the first call yields row 0 and each row takes
  // exactly one call. The shift leaves sixteenths, and the mask drops what is finer than the
  // warp's precision: -8 keeps only 0 and 8.
  HWY_INLINE hn::I16x8 Next(int mask) {
    constexpr int kShift = FractionRamp::kBits - kWarpFractionBits;
    const hn::I16x8 fractions = hn::PackSaturated(hn::ShiftRight<kShift>(left_), hn::ShiftRight<kShift>(right_));
    left_ = hn::Add(left_, step_);
    right_ = hn::Add(right_, step_);
    return hn::And(fractions, hn::Set(kSums, mask));
  }

 private:
  hn::I32x4 left_;
  hn::I32x4 right_;
  hn::I32x4 step_;
};

HWY_INLINE hn::I16x8 LoadWidened(const uint8_t* src) { return hn::PromoteTo(kSums, hn::LoadU(kSamples, src)); }

// The result is sixteen times the blend: 100 and 200 at fraction 4 give 1600 + 400 = 2000, which
// is 125 * 16.
HWY_INLINE hn::I16x8 Mix(hn::I16x8 first, hn::I16x8 second, hn::I16x8 fraction) {
  return hn::Add(hn::ShiftLeft<kWarpFractionBits>(first), hn::Mul(hn::Sub(second, first), fraction));
}

// Reads nine rows of nine samples, as each sample is blended with its right and lower neighbours.
void Warp8x8(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, const FractionRamp& x, const FractionRamp& y, int mask,
             int rounding) {
  RowFractions fractionsX(x);
  RowFractions fractionsY(y);
  for (int row = 0; row < 8; ++row, dst += stride, src += stride) {
    const hn::I16x8 fractionX = fractionsX.Next(mask);
    const hn::I16x8 above = Mix(LoadWidened(src), LoadWidened(src + 1), fractionX);
    const hn::I16x8 below = Mix(LoadWidened(src + stride), LoadWidened(src + stride + 1), fractionX);
    // The sum needs all sixteen bits, so it is shifted as unsigned.
    const auto sum = hn::Add(Mix(above, below, fractionsY.Next(mask)), hn::Set(kSums, rounding));
    // The largest sum is 255 * 256 + 128 = 65408. Steps that overflow on the way there cancel out
    // modulo 65536, and after the shift at most 255 is left, so the cast back to signed changes
    // nothing.
    const auto samples = hn::ShiftRight<2 * kWarpFractionBits>(hn::BitCast(hn::Full128<uint16_t>(), sum));
    hn::StoreU(hn::DemoteTo(kSamples, hn::BitCast(kSums, samples)), kSamples, dst);
  }
}

void Install(WarpKernels& kernels) { kernels.warp8x8 = Warp8x8; }

}  // namespace
}  // namespace quobrin::mpeg4::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::mpeg4 {

void InstallSimdKernels(WarpKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::mpeg4
#endif
