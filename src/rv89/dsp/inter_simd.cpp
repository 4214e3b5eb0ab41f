/*
 * Computes the same predictions and blends as the plain kernels, a vector at a time, and is
 * compiled once for each processor target. SimdLuma picks a filter type for a position, and its
 * Predict slides a window of horizontally filtered rows down the block, which the filter's Mix
 * combines into output rows. The filters work in 16 bits where the sums fit and go through Strip's
 * Wide where they do not. Install puts the kernels of one target into the tables, and
 * InstallSimdKernels is the entry that the InterKernels constructor calls.
 */
#include "rv89/dsp/inter.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must name this very
// file, and the code below must bear being compiled repeatedly under different values of
// HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "rv89/dsp/inter_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
// Functions from here to HWY_AFTER_NAMESPACE are compiled with the target's instruction set
// enabled. Lambdas do not inherit this, which is why those below carry HWY_ATTR.
HWY_BEFORE_NAMESPACE();
namespace quobrin::rv89::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The part of a block's row that fits one vector when widened to 16 bits.
template <int kSize>
struct Strip {
  using D = hn::CappedTag<int16_t, kSize>;
  using D8 = hn::Rebind<uint8_t, D>;
  using D32 = hn::Repartition<int32_t, D>;
  using V = hn::Vec<D>;
  // With 128-bit vectors this is 8, so a block of 16 is done in two strips. Wider vectors take it
  // in one, since the tag is capped at kSize lanes.
  static constexpr int kWidth = hn::MaxLanes(D());

  static HWY_INLINE V Load(const uint8_t* src) { return hn::PromoteTo(D(), hn::LoadU(D8(), src)); }
  // The demotion saturates to 0..255, and this is the final clip of the filters that work in 16
  // bits.
  static HWY_INLINE void Store(uint8_t* dst, V samples) { hn::StoreU(hn::DemoteTo(D8(), samples), D8(), dst); }
  static HWY_INLINE V Splat(int value) { return hn::Set(D(), static_cast<int16_t>(value)); }
  // Keeps the low 16 bits, so the product has to fit. The largest from a sample and a luma tap is
  // 255 * 52 = 13260.
  static HWY_INLINE V Times(V value, int factor) { return hn::Mul(value, Splat(factor)); }

  // a * first + b * second in 32 bits, for the lanes that PackSaturated puts back in order.
  struct Wide {
    hn::Vec<D32> low, high;
  };
  static HWY_INLINE Wide Weigh(V a, V b, int first, int second) {
    // Each 32-bit lane holds `first` in its low half and `second` in its high half, to match the
    // interleaved samples. The mask keeps a negative `first` from disturbing `second`: -1 and 12
    // give 0x000CFFFF.
    const V weights = hn::BitCast(D(), hn::Set(D32(), second * 0x10000 + (first & 0xFFFF)));
    return {hn::MulAddPairs(hn::InterleaveLower(D(), a, b), weights),
            hn::MulAddPairs(hn::InterleaveUpper(D(), a, b), weights)};
  }

  template <int kShift>
  static HWY_INLINE V Round(Wide sum) {
    const auto half = hn::Set(D32(), 1 << (kShift - 1));
    return hn::PackSaturated(hn::ShiftRight<kShift>(hn::Add(sum.low, half)),
                             hn::ShiftRight<kShift>(hn::Add(sum.high, half)));
  }
};

// The filters below give a row after the horizontal step, and combine a window of kRows such rows, the first of which
// lies kRowsBefore above the output.

template <int kSize, int kFractionX, int kFractionY>
struct ThirdPel : Strip<kSize> {
  using S = Strip<kSize>;
  using V = typename S::V;
  // Without a vertical fraction one row is enough, and nothing above or below the block is read.
  static constexpr int kRows = kFractionY == 0 ? 1 : 4;
  static constexpr int kRowsBefore = kFractionY == 0 ? 0 : 1;

  // Gives 16 times the sample, not yet rounded. The outer taps are either -1 and -1, or 0 and 1,
  // so they need no multiplication. Tap row 0 fits neither case, and callers handle fraction 0
  // themselves.
  template <int kTapRow>
  static HWY_INLINE V FourTap(V a, V b, V c, V d) {
    constexpr auto& kTaps = kThirdPelTaps[kTapRow];
    const V middle = hn::Add(S::Times(b, kTaps[1]), S::Times(c, kTaps[2]));
    return kTaps[0] == 0 ? hn::Add(middle, d) : hn::Sub(middle, hn::Add(a, d));
  }

  // The scale depends on the position: plain samples without a horizontal fraction, 16 times the
  // sample with one. Mix has to undo the right scale.
  static HWY_INLINE V Row(const uint8_t* src) {
    if constexpr (kFractionX == 0) return S::Load(src);
    return FourTap<ThirdPelTapRow(kFractionX, kFractionY)>(S::Load(src - 1), S::Load(src), S::Load(src + 1),
                                                           S::Load(src + 2));
  }

  static HWY_INLINE V Mix(const V (&rows)[kRows]) {
    if constexpr (kFractionY == 0) {
      // Here the horizontal fraction is not 0, because SimdLuma sends whole positions to HalfPel.
      // The row is therefore scaled by 16.
      return hn::ShiftRight<4>(hn::Add(rows[0], S::Splat(8)));
    } else if constexpr (kFractionX == 0) {
      return hn::ShiftRight<4>(hn::Add(FourTap<kFractionY>(rows[0], rows[1], rows[2], rows[3]), S::Splat(8)));
    } else {
      constexpr auto& kTaps = kThirdPelTaps[ThirdPelTapRow(kFractionY, kFractionX)];
      // Both steps together scale by 256, and 255 * 256 = 65280 does not fit 16 bits. The
      // horizontal result stays unrounded until the end, as in ThirdPelSample.
      const auto upper = S::Weigh(rows[0], rows[1], kTaps[0], kTaps[1]);
      const auto lower = S::Weigh(rows[2], rows[3], kTaps[2], kTaps[3]);
      return S::template Round<8>({hn::Add(upper.low, lower.low), hn::Add(upper.high, lower.high)});
    }
  }
};

template <int kSize, int kFractionX, int kFractionY>
struct QuarterPel : Strip<kSize> {
  using S = Strip<kSize>;
  using V = typename S::V;
  static constexpr int kRows = kFractionY == 0 ? 1 : 6;
  static constexpr int kRowsBefore = kFractionY == 0 ? 0 : 2;

  template <int kFraction>
  static HWY_INLINE V SixTap(V a, V b, V c, V d, V e, V f) {
    constexpr QuarterPelTaps kTaps = kQuarterPelTaps[kFraction];
    // Equal middle taps, as at fraction 2, share one multiplication. The sums stay within 16 bits
    // as long as the inputs are in 0..255.
    const V middle = kTaps.near == kTaps.far ? S::Times(hn::Add(c, d), kTaps.near)
                                             : hn::Add(S::Times(c, kTaps.near), S::Times(d, kTaps.far));
    const V outer = hn::Sub(hn::Add(hn::Add(a, f), S::Splat((1 << kTaps.shift) / 2)), S::Times(hn::Add(b, e), 5));
    return hn::ShiftRight<kTaps.shift>(hn::Add(middle, outer));
  }

  static HWY_INLINE V Row(const uint8_t* src) {
    if constexpr (kFractionX == 0) return S::Load(src);
    const V row = SixTap<kFractionX>(S::Load(src - 2), S::Load(src - 1), S::Load(src), S::Load(src + 1),
                                     S::Load(src + 2), S::Load(src + 3));
    // A vertical step must start from clipped samples, both to match QuarterPelSample and to stay
    // within 16 bits. Without one, Store does the clipping.
    return kFractionY == 0 ? row : hn::Clamp(row, S::Splat(0), S::Splat(255));
  }

  static HWY_INLINE V Mix(const V (&rows)[kRows]) {
    if constexpr (kFractionY == 0) {
      return rows[0];
    } else {
      return SixTap<kFractionY>(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
    }
  }
};

// Position (3/4, 3/4) is the rounded mean of four samples instead of a six-tap result. Row adds
// the pairs unrounded, and Mix rounds once.
template <int kSize>
struct QuarterPel<kSize, 3, 3> : Strip<kSize> {
  using S = Strip<kSize>;
  using V = typename S::V;
  static constexpr int kRows = 2;
  static constexpr int kRowsBefore = 0;

  static HWY_INLINE V Row(const uint8_t* src) { return hn::Add(S::Load(src), S::Load(src + 1)); }
  static HWY_INLINE V Mix(const V (&rows)[kRows]) {
    return hn::ShiftRight<2>(hn::Add(hn::Add(rows[0], rows[1]), S::Splat(2)));
  }
};

// Needs no widening. It also makes the copy at whole positions.
template <int kSize, int kFractionX, int kFractionY>
struct HalfPel {
  using D = hn::FixedTag<uint8_t, kSize>;
  using V = hn::Vec<D>;
  // Whole rows of bytes are averaged, across first and then down, in the order of HalfPelSample.
  // UsedFraction leaves only fractions 0 and 2 for this filter, so a fraction that is not 0 means
  // a half.
  static constexpr int kWidth = kSize;
  static constexpr int kRows = kFractionY == 0 ? 1 : 2;
  static constexpr int kRowsBefore = 0;

  static HWY_INLINE V Row(const uint8_t* src) {
    return kFractionX == 0 ? hn::LoadU(D(), src) : hn::AverageDown(hn::LoadU(D(), src), hn::LoadU(D(), src + 1));
  }
  static HWY_INLINE V Mix(const V (&rows)[kRows]) {
    // Both arms are compiled for each position, and rows[1] would lie outside the array where
    // kRows is 1.
    return kFractionY == 0 ? rows[0] : hn::AverageDown(rows[0], rows[kRows - 1]);
  }
  static HWY_INLINE void Store(uint8_t* dst, V samples) { hn::StoreU(samples, D(), dst); }
};

template <LumaFilter kFilter, int kSize, int kFractionX, int kFractionY>
struct SimdLuma {
  using Filter =
      std::conditional_t<kFilter == LumaFilter::kHalfPel || (kFractionX == 0 && kFractionY == 0),
                         HalfPel<kSize, kFractionX, kFractionY>,
                         std::conditional_t<kFilter == LumaFilter::kThirdPel, ThirdPel<kSize, kFractionX, kFractionY>,
                                            QuarterPel<kSize, kFractionX, kFractionY>>>;

  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
    constexpr int kRows = Filter::kRows;
    for (int x = 0; x < kSize; x += Filter::kWidth) {
      const uint8_t* in = src + x - Filter::kRowsBefore * srcStride;
      uint8_t* out = dst + x;
      typename Filter::V rows[kRows];
      // Loads all but the last row of the first window, one place too far down, because the loop
      // below shifts before it loads. With six rows, source rows -2 to 2 go to rows[1] to rows[5];
      // output row 0 moves them up and adds row 3. Each source row is thus filtered horizontally
      // once per strip.
      for (int i = 1; i < kRows; ++i, in += srcStride) rows[i] = Filter::Row(in);
      for (int y = 0; y < kSize; ++y, in += srcStride, out += dstStride) {
        for (int i = 1; i < kRows; ++i) rows[i - 1] = rows[i];
        rows[kRows - 1] = Filter::Row(in);
        Filter::Store(out, Filter::Mix(rows));
      }
    }
  }
};

// A vector holds a row of Cb and, after it, the same row of Cr.
template <int kSize>
void PredictChroma(uint8_t* dstCb, uint8_t* dstCr, ptrdiff_t dstStride, const uint8_t* srcCb, const uint8_t* srcCr,
                   ptrdiff_t srcStride, const ChromaWeights& weights) {
  const hn::FixedTag<uint8_t, kSize> plane;
  const hn::FixedTag<uint8_t, 2 * kSize> both;
  const hn::Full128<uint8_t> d8;
  const hn::Full128<int16_t> d16;
  const auto load = [&](ptrdiff_t offset) HWY_ATTR {
    const auto row = hn::Combine(both, hn::LoadU(plane, srcCr + offset), hn::LoadU(plane, srcCb + offset));
    if constexpr (kSize == 8) {
      return row;
    } else {
      // Two rows of 4 fill only half of the 16 bytes that the arithmetic below works on.
      return hn::ZeroExtendVector(d8, row);
    }
  };
  const auto store = [&](int y, hn::U8x16 samples) HWY_ATTR {
    const auto put = [&](auto row) HWY_ATTR {
      hn::StoreU(hn::LowerHalf(plane, row), plane, dstCb + y * dstStride);
      hn::StoreU(hn::UpperHalf(plane, row), plane, dstCr + y * dstStride);
    };
    if constexpr (kSize == 8) {
      put(samples);
    } else {
      put(hn::LowerHalf(both, samples));
    }
  };

  // The weights sum to 64, so the other three are 0 and the block is a copy. The bias is below 64
  // and could not change a sample.
  if (weights.upper[0] == 64) {
    for (int y = 0; y < kSize; ++y) store(y, load(y * srcStride));
    return;
  }

  const auto splatPair = [&](const std::array<int8_t, 2>& pair) HWY_ATTR {
    // Puts the left weight in the low byte and the right one in the high byte, matching the
    // interleaved samples: 15 and 9 become 0x090F. Weights are not negative, so the two bytes do
    // not mix.
    return hn::BitCast(hn::Full128<int8_t>(), hn::Set(d16, static_cast<int16_t>(pair[0] | pair[1] << 8)));
  };
  const hn::I8x16 upper = splatPair(weights.upper);
  const hn::I8x16 lower = splatPair(weights.lower);
  const hn::I16x8 bias = hn::Set(d16, weights.bias);
  const auto mix = [&](hn::U8x16 above, hn::U8x16 below) HWY_ATTR {
    return hn::ShiftRight<6>(hn::Add(hn::Add(hn::MulAddPairs(above, upper), hn::MulAddPairs(below, lower)), bias));
  };

  hn::U8x16 left = load(0);
  hn::U8x16 right = load(1);
  hn::U8x16 aboveLow = hn::InterleaveLower(d8, left, right);
  hn::U8x16 aboveHigh = hn::InterleaveUpper(d8, left, right);
  for (int y = 0; y < kSize; ++y) {
    left = load((y + 1) * srcStride);
    right = load((y + 1) * srcStride + 1);
    const hn::U8x16 belowLow = hn::InterleaveLower(d8, left, right);
    const hn::U8x16 belowHigh = hn::InterleaveUpper(d8, left, right);
    const hn::I16x8 low = mix(aboveLow, belowLow);
    // For blocks of 8 the low half is Cb and the high half Cr. For blocks of 4 both planes lie in
    // the low half, and the second operand only fills the vector.
    store(y, hn::PackSaturated(low, kSize == 8 ? mix(aboveHigh, belowHigh) : low));
    // The row below is the row above of the next output row, so each source row is loaded once.
    aboveLow = belowLow;
    aboveHigh = belowHigh;
  }
}

template <int kSize>
void BiWeightedAverage(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* backward, ptrdiff_t backwardStride,
                       BlendWeights weights) {
  // Equal halves reduce exactly to bytes: (8192 * (a + b) + 8192) >> 14 is (a + b + 1) >> 1.
  if (weights.forward == kBlendOne / 2 && weights.backward == kBlendOne / 2) {
    const hn::FixedTag<uint8_t, kSize> d;
    for (int y = 0; y < kSize; ++y, dst += dstStride, backward += backwardStride) {
      hn::StoreU(hn::AverageRound(hn::LoadU(d, dst), hn::LoadU(d, backward)), d, dst);
    }
    return;
  }

  using S = Strip<kSize>;
  for (int y = 0; y < kSize; ++y, dst += dstStride, backward += backwardStride) {
    for (int x = 0; x < kSize; x += S::kWidth) {
      // A sample times a weight can reach 255 * 16384, which needs 32 bits. The weights themselves
      // fit 16.
      const auto sum = S::Weigh(S::Load(dst + x), S::Load(backward + x), weights.forward, weights.backward);
      S::Store(dst + x, S::template Round<kBlendBits>(sum));
    }
  }
}

void Install(InterKernels& kernels) {
  // The unqualified names here mean the kernels of this target's namespace. They replace each
  // entry that the constructor has filled.
  kernels.InstallLuma<SimdLuma>();
  kernels.chroma = {PredictChroma<4>, PredictChroma<8>};
  kernels.blendLuma = BiWeightedAverage<16>;
  kernels.blendChroma = BiWeightedAverage<8>;
}

}  // namespace
}  // namespace quobrin::rv89::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::rv89 {

// Stands under HWY_ONCE because the passes for the other targets would define it again.
void InstallSimdKernels(InterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::rv89
#endif
