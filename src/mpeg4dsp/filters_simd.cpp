#include "mpeg4dsp/filters.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "mpeg4dsp/filters_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/arithmetic.h"
#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::mpeg4dsp::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Per pair of taps, the byte shuffle that fetches their samples for every output of a row. The outputs from the ninth
// on shuffle the row from its second sample, so that sixteen bytes include the seventeenth.
template <int kWidth>
alignas(32) constexpr std::array<std::array<uint8_t, 32>, 4> kTapShuffles = [] {
  std::array<std::array<uint8_t, 32>, 4> shuffles = {};
  for (int tap = 0; tap < 8; ++tap) {
    for (int lane = 0; lane < 16; ++lane) {
      shuffles[tap / 2][2 * lane + tap % 2] = MirroredTap(lane % kWidth, tap, kWidth) - lane % kWidth / 8;
    }
  }
  return shuffles;
}();

// Pairs each of eight samples with the one to its right. Rows of four lie eight bytes apart.
template <int kWidth>
alignas(16) constexpr std::array<uint8_t, 16> kPairShuffle = [] {
  std::array<uint8_t, 16> shuffle = {};
  for (int i = 0; i < 16; ++i) shuffle[i] = i / 2 + i % 2 + (kWidth == 4 && i >= 8 ? 4 : 0);
  return shuffle;
}();

template <Blend kBlend, int kWidth>
struct SimdFilters {
  // A block is worked in strips as wide as a vector of sums.
  using Sums = hn::CappedTag<int16_t, kWidth>;
  using Samples = hn::Rebind<uint8_t, Sums>;
  static constexpr int kStrip = hn::MaxLanes(Sums());
  // The same for byte shuffles, which need at least 128 bits.
  using Bytes = hn::FixedTag<uint8_t, kStrip == 16 ? 32 : 16>;
  using Words = hn::Repartition<int16_t, Bytes>;

  static HWY_INLINE hn::Vec<Sums> LoadWidened(const uint8_t* src) {
    return hn::PromoteTo(Sums(), hn::LoadU(Samples(), src));
  }

  static HWY_INLINE void Write(uint8_t* dst, hn::Vec<Samples> samples) {
    hn::StoreU(kBlend == Blend::kPut ? samples : hn::AverageRound(samples, hn::LoadU(Samples(), dst)), Samples(), dst);
  }

  // Two rows of a block in one vector, where the rows are short enough: one row on top of the other.
  static constexpr int kRowPairLanes = kWidth == 4 || (kWidth == 8 && HWY_TARGET == HWY_AVX2) ? 2 * kWidth : 0;
  using PairSums = hn::FixedTag<int16_t, kRowPairLanes ? kRowPairLanes : 8>;
  using PairSamples = hn::Rebind<uint8_t, PairSums>;

  static HWY_INLINE hn::Vec<PairSamples> LoadPair(const uint8_t* first, const uint8_t* second) {
    const hn::Half<PairSamples> row;
    return hn::Combine(PairSamples(), hn::LoadU(row, second), hn::LoadU(row, first));
  }

  static HWY_INLINE hn::Vec<PairSums> LoadPairWidened(const uint8_t* first, const uint8_t* second) {
    return hn::PromoteTo(PairSums(), LoadPair(first, second));
  }

  // Writes row by row, whether Samples or PairSamples.
  template <typename V>
  static HWY_INLINE void WriteRows(uint8_t* dst, ptrdiff_t dstStride, V samples) {
    if constexpr (hn::MaxLanes(hn::DFromV<V>()) == kRowPairLanes) {
      const hn::Half<PairSamples> row;
      if constexpr (kBlend == Blend::kAverage) samples = hn::AverageRound(samples, LoadPair(dst, dst + dstStride));
      hn::StoreU(hn::LowerHalf(row, samples), row, dst);
      hn::StoreU(hn::UpperHalf(row, samples), row, dst + dstStride);
    } else {
      Write(dst, samples);
    }
  }

  // Turns the taps' sum into the half sample and averages that with the nearest whole one for a quarter position.
  // Sums of a row pair take their whole samples from `nearest` and the row `nearestStride` below it.
  template <bool kQuarter, typename V>
  static HWY_INLINE void WriteSum(uint8_t* dst, ptrdiff_t dstStride, V sum, const uint8_t* nearest,
                                  ptrdiff_t nearestStride, int roundingControl) {
    const hn::Rebind<uint8_t, hn::DFromV<V>> samples;
    auto result = HalfSample(sum, roundingControl);
    if constexpr (kQuarter) {
      if constexpr (hn::MaxLanes(samples) == kRowPairLanes) {
        result = QuarterSample(result, LoadPair(nearest, nearest + nearestStride), roundingControl);
      } else {
        result = QuarterSample(result, hn::LoadU(samples, nearest), roundingControl);
      }
    }
    WriteRows(dst, dstStride, result);
  }

  template <typename V>
  static HWY_INLINE auto HalfSample(V sum, int roundingControl) {
    const hn::DFromV<V> sums;
    return hn::DemoteTo(hn::Rebind<uint8_t, decltype(sums)>(),
                        hn::ShiftRight<5>(hn::Add(sum, hn::Set(sums, 16 - roundingControl))));
  }

  // The average of the half sample and a whole one, rounded down with the rounding control.
  template <typename V>
  static HWY_INLINE V QuarterSample(V half, V whole, int roundingControl) {
    const auto excess = hn::And(hn::Xor(half, whole), hn::Set(hn::DFromV<V>(), roundingControl));
    return hn::Sub(hn::AverageRound(half, whole), excess);
  }

  // Sixteen bytes, and if the vector has room, sixteen more from `offset` on.
  template <typename D = Bytes>
  static HWY_INLINE hn::Vec<D> LoadHalves(const uint8_t* src, ptrdiff_t offset) {
    if constexpr (hn::MaxLanes(D()) == 32) {
      return hn::Combine(D(), hn::LoadU(hn::Half<D>(), src + offset), hn::LoadU(hn::Half<D>(), src));
    } else {
      return hn::LoadU(D(), src);
    }
  }

  // For the outputs from `x` on.
  template <typename V>
  static HWY_INLINE auto SumTaps(V samples, int x) {
    const hn::DFromV<V> bytes;
    const hn::Repartition<int16_t, hn::DFromV<V>> words;
    auto sum = hn::Zero(words);
    for (int pair = 0; pair < 4; ++pair) {
      const auto weights = hn::Set(words, BytePair(kEightTaps[2 * pair], kEightTaps[2 * pair + 1]));
      const auto taps = hn::TableLookupBytes(samples, hn::Load(bytes, kTapShuffles<kWidth>[pair].data() + 2 * x));
      sum = hn::Add(sum, hn::MulAddPairs(taps, hn::BitCast(hn::RebindToSigned<hn::DFromV<V>>(), weights)));
    }
    return sum;
  }

  template <bool kQuarter>
  static HWY_INLINE void FilterRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                    int height, int eighths, int roundingControl) {
    const ptrdiff_t nearest = eighths / 4;
    if constexpr (HWY_TARGET == HWY_AVX2 && kWidth == 8) {
      for (; height >= 2; height -= 2, dst += 2 * dstStride, src += 2 * srcStride) {
        const auto sums = SumTaps(LoadHalves<hn::Twice<Bytes>>(src, srcStride), 0);
        WriteSum<kQuarter>(dst, dstStride, sums, src + nearest, srcStride, roundingControl);
      }
    }
    for (; height > 0; --height, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kWidth; x += kStrip) {
        const auto sums = SumTaps(LoadHalves(src + x / 8, 1), x);
        if constexpr (kWidth == 4) {
          WriteSum<kQuarter>(dst, dstStride, hn::LowerHalf(sums), src + nearest, srcStride, roundingControl);
        } else {
          WriteSum<kQuarter>(dst + x, dstStride, sums, src + x + nearest, srcStride, roundingControl);
        }
      }
    }
  }

  // The filter is symmetric, so its taps pair up: the sum from the sums of the pairs, outermost first.
  template <typename V>
  static HWY_INLINE V SumPairs(const V (&pairs)[4]) {
    const hn::DFromV<V> d;
    const auto middle = hn::Mul(hn::Sub(pairs[1], hn::Add(pairs[2], pairs[2])), hn::Set(d, kEightTaps[1]));
    return hn::Sub(hn::Add(hn::Mul(pairs[3], hn::Set(d, kEightTaps[3])), middle), pairs[0]);
  }

  template <bool kQuarter, int kHeight>
  static HWY_INLINE void FilterColumns(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                       int eighths, int roundingControl) {
    if constexpr (kRowPairLanes != 0) {
      hn::Vec<PairSums> rows[kHeight / 2 + 1];
      for (int i = 0; i < kHeight / 2; ++i)
        rows[i] = LoadPairWidened(src + 2 * i * srcStride, src + (2 * i + 1) * srcStride);
      rows[kHeight / 2] = LoadPairWidened(src + kHeight * srcStride, src + kHeight * srcStride);
      return EightTapsDown<kQuarter, kHeight>(dst, dstStride, rows, eighths, roundingControl);
    }
    const uint8_t* const nearest = src + eighths / 4 * srcStride;
    for (int x = 0; x < kWidth; x += kStrip) {
      hn::Vec<Sums> rows[kHeight + 1];
      for (int y = 0; y < 4; ++y) rows[y] = LoadWidened(src + y * srcStride + x);
#pragma GCC unroll 16
      for (int y = 0; y < kHeight; ++y) {
        if (y + 4 <= kHeight) rows[y + 4] = LoadWidened(src + (y + 4) * srcStride + x);
        hn::Vec<Sums> pairs[4];
        for (int tap = 0; tap < 4; ++tap) {
          pairs[tap] = hn::Add(rows[MirroredTap(y, tap, kHeight)], rows[MirroredTap(y, 7 - tap, kHeight)]);
        }
        WriteSum<kQuarter>(dst + y * dstStride + x, dstStride, SumPairs(pairs), nearest + y * srcStride + x, srcStride,
                           roundingControl);
      }
    }
  }

  static HWY_INLINE void Bilinear(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                  ptrdiff_t step, int height, int eighths, int roundingControl) {
    const auto weight = hn::Set(Sums(), eighths);
    const auto rounding = hn::Set(Sums(), roundingControl ? 0 : 7);
    if constexpr (kRowPairLanes != 0) {
      const auto pairWeight = hn::Set(PairSums(), eighths);
      const auto pairRounding = hn::Set(PairSums(), roundingControl ? 0 : 7);
      for (; height >= 2; height -= 2, dst += 2 * dstStride, src += 2 * srcStride) {
        const auto first = LoadPairWidened(src, src + srcStride);
        const auto rise = hn::Mul(hn::Sub(LoadPairWidened(src + step, src + srcStride + step), first), pairWeight);
        WriteRows(dst, dstStride,
                  hn::DemoteTo(PairSamples(), hn::Add(first, hn::ShiftRight<3>(hn::Add(rise, pairRounding)))));
      }
    }
    for (; height > 0; --height, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kWidth; x += kStrip) {
        const auto first = LoadWidened(src + x);
        const auto rise = hn::Mul(hn::Sub(LoadWidened(src + x + step), first), weight);
        Write(dst + x, hn::DemoteTo(Samples(), hn::Add(first, hn::ShiftRight<3>(hn::Add(rise, rounding)))));
      }
    }
  }

  static void QpelFilter8TapH(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              int eighths, int roundingControl) {
    if (eighths == 4) return FilterRows<false>(dst, dstStride, src, srcStride, height, eighths, roundingControl);
    FilterRows<true>(dst, dstStride, src, srcStride, height, eighths, roundingControl);
  }

  static void QpelFilter8TapV(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              int eighths, int roundingControl) {
    if (height == 8) {
      if (eighths == 4) return FilterColumns<false, 8>(dst, dstStride, src, srcStride, eighths, roundingControl);
      return FilterColumns<true, 8>(dst, dstStride, src, srcStride, eighths, roundingControl);
    }
    if (eighths == 4) return FilterColumns<false, 16>(dst, dstStride, src, srcStride, eighths, roundingControl);
    FilterColumns<true, 16>(dst, dstStride, src, srcStride, eighths, roundingControl);
  }

  static void BilinearWeightedH(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                                int eighths, int roundingControl) {
    Bilinear(dst, dstStride, src, srcStride, 1, height, eighths, roundingControl);
  }

  static void BilinearWeightedV(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                                int eighths, int roundingControl) {
    Bilinear(dst, dstStride, src, srcStride, srcStride, height, eighths, roundingControl);
  }

  static void McBilinear(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                         Phase phase, int roundingControl) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (kWidth < 16) {
      if (kWidth == 8 || height % 4 == 0) {
        return McBilinearWide(dst, dstStride, src, srcStride, height, phase, roundingControl);
      }
    }
#endif
    McBilinearNarrow(dst, dstStride, src, srcStride, height, phase, roundingControl);
  }

  // The interpolation along rows, then down, by vectors of D.
  template <typename D>
  struct BilinearSteps {
    using W = hn::Repartition<int16_t, D>;

    HWY_INLINE BilinearSteps(Phase phase, int roundingControl)
        : pairs(hn::LoadDup128(D(), kPairShuffle<kWidth>.data())),
          weightsX(hn::BitCast(hn::RebindToSigned<D>(), hn::Set(W(), phase.x * 0x100 + 8 - phase.x))),
          weightY(hn::Set(W(), phase.y)),
          rounding(hn::Set(W(), roundingControl ? 0 : 7)) {}

    HWY_INLINE hn::Vec<W> Across(hn::Vec<D> samples) const {
      return hn::ShiftRight<3>(hn::Add(hn::MulAddPairs(hn::TableLookupBytes(samples, pairs), weightsX), rounding));
    }

    HWY_INLINE hn::Vec<hn::Rebind<uint8_t, W>> Down(hn::Vec<W> above, hn::Vec<W> below) const {
      const auto rise = hn::ShiftRight<3>(hn::Add(hn::Mul(hn::Sub(below, above), weightY), rounding));
      return hn::DemoteTo(hn::Rebind<uint8_t, W>(), hn::Add(above, rise));
    }

    hn::Vec<D> pairs;
    hn::Vec<hn::RebindToSigned<D>> weightsX;
    hn::Vec<W> weightY;
    hn::Vec<W> rounding;
  };

#if HWY_TARGET == HWY_AVX2
  // With 256 bits: two rows of eight outputs at a time, or four of four. Each step takes the rows above the ones that
  // it interpolates across from the step before.
  static HWY_INLINE void McBilinearWide(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                        int height, Phase phase, int roundingControl) {
    using D = hn::Full256<uint8_t>;
    const hn::Full128<uint8_t> half;
    const BilinearSteps<D> steps(phase, roundingControl);
    const typename BilinearSteps<D>::W words16;
    if constexpr (kWidth == 8) {
      // The first row in both halves, so that the upper one stands above the first step.
      auto earlier = steps.Across(hn::LoadDup128(D(), src));
      for (int y = 0; y < height; y += 2) {
        const uint8_t* const row = src + (y + 1) * srcStride;
        const auto below = steps.Across(hn::Combine(D(), hn::LoadU(half, row + srcStride), hn::LoadU(half, row)));
        const auto samples = steps.Down(hn::ConcatLowerUpper(words16, below, earlier), below);
        WriteRows(dst + y * dstStride, dstStride, samples);
        earlier = below;
      }
    } else {
      const hn::Half<decltype(half)> eight;
      const auto rows = [&](const uint8_t* first, const uint8_t* second)
                            HWY_ATTR { return hn::Combine(half, hn::LoadU(eight, second), hn::LoadU(eight, first)); };
      // The first row in every quarter, so that the last one stands above the first step.
      uint64_t first;
      std::memcpy(&first, src, sizeof(first));
      auto earlier = steps.Across(hn::BitCast(D(), hn::Set(hn::Full256<uint64_t>(), first)));
      for (int y = 0; y < height; y += 4) {
        const uint8_t* const row = src + (y + 1) * srcStride;
        const auto below =
            steps.Across(hn::Combine(D(), rows(row + 2 * srcStride, row + 3 * srcStride), rows(row, row + srcStride)));
        // Rows y to y + 3: the last of the step before, and the first three of this one.
        const auto above = hn::CombineShiftRightBytes<8>(words16, below, hn::ConcatLowerUpper(words16, below, earlier));
        const auto samples = steps.Down(above, below);
        WriteRows(dst + y * dstStride, dstStride, hn::LowerHalf(samples));
        WriteRows(dst + (y + 2) * dstStride, dstStride, hn::UpperHalf(eight, samples));
        earlier = below;
      }
    }
  }
#endif

  // Eight taps down columns held in registers, in vectors of two rows (the last row in both halves): after a first
  // pass, or as loaded.
  template <bool kQuarter, int kHeight, typename V>
  static HWY_INLINE void EightTapsDown(uint8_t* dst, ptrdiff_t dstStride, const V (&rows)[kHeight / 2 + 1], int eighths,
                                       int roundingControl) {
    // Rows e and e + 1 of the column extended by three mirrored rows at each end.
    const auto pair = [&](int e) HWY_ATTR {
      const int low = MirroredTap(e, 3, kHeight);
      const int high = MirroredTap(e + 1, 3, kHeight);
      const V lower = rows[low / 2];
      const V upper = rows[high / 2];
      const hn::DFromV<V> d;
      if (high == low + 1 && low % 2 == 0) return lower;
      if (low % 2 == 0) {
        return high % 2 == 0 ? hn::ConcatLowerLower(d, upper, lower) : hn::ConcatUpperLower(d, upper, lower);
      }
      return high % 2 == 0 ? hn::ConcatLowerUpper(d, upper, lower) : hn::ConcatUpperUpper(d, upper, lower);
    };
    V pairs[kHeight + 6];
#pragma GCC unroll 24
    for (int e = -3; e < kHeight + 3; ++e) pairs[e + 3] = pair(e);
#pragma GCC unroll 8
    for (int y = 0; y < kHeight; y += 2) {
      V taps[4];
      for (int tap = 0; tap < 4; ++tap) taps[tap] = hn::Add(pairs[y + tap], pairs[y + 7 - tap]);
      auto samples = HalfSample(SumPairs(taps), roundingControl);
      if constexpr (kQuarter) {
        const V whole = eighths < 4 ? pairs[y + 3] : pairs[y + 4];
        samples = QuarterSample(samples, hn::DemoteTo(PairSamples(), whole), roundingControl);
      }
      WriteRows(dst + y * dstStride, dstStride, samples);
    }
  }

  // Blocks of 4x8 only: two taps along the rows, and then, unless the vertical fraction is zero, eight down the
  // columns.
  static void McQpelScaled4x8(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              Phase phase, int roundingControl) {
    static_assert(kWidth == 4);
    constexpr int kHeight = 8;
    using D = hn::FixedTag<uint8_t, 16>;
    using V = hn::Vec<hn::Repartition<int16_t, D>>;
    const hn::Half<D> row;
    const BilinearSteps<D> steps(phase, roundingControl);
    // A zero horizontal fraction weighs the samples 8 and 0, which leaves them as they are.
    const auto across = [&](int first, int second) HWY_ATTR {
      return steps.Across(
          hn::Combine(D(), hn::LoadU(row, src + second * srcStride), hn::LoadU(row, src + first * srcStride)));
    };
    if (phase.y == 0) {
      for (int y = 0; y < height; y += 2, dst += 2 * dstStride) {
        WriteRows(dst, dstStride, hn::DemoteTo(PairSamples(), across(y, y + 1)));
      }
      return;
    }
    V rows[kHeight / 2 + 1];
#pragma GCC unroll 4
    for (int i = 0; i < kHeight / 2; ++i) rows[i] = across(2 * i, 2 * i + 1);
    rows[kHeight / 2] = across(kHeight, kHeight);
    if (phase.y == 4) return EightTapsDown<false, kHeight>(dst, dstStride, rows, phase.y, roundingControl);
    EightTapsDown<true, kHeight>(dst, dstStride, rows, phase.y, roundingControl);
  }

  // Blocks of 8x8 and 8x16 with eight taps both ways. With 256 bits the first pass keeps its output in registers.
  static void McQpel(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                     Phase phase, int roundingControl) {
    static_assert(kWidth == 8);
    if (phase.y == 0) return QpelFilter8TapH(dst, dstStride, src, srcStride, height, phase.x, roundingControl);
    if (phase.x == 0) return QpelFilter8TapV(dst, dstStride, src, srcStride, height, phase.y, roundingControl);
#if HWY_TARGET == HWY_AVX2
    if (height == 8) return EightTapsBoth<8>(dst, dstStride, src, srcStride, phase, roundingControl);
    EightTapsBoth<16>(dst, dstStride, src, srcStride, phase, roundingControl);
#else
    alignas(8) uint8_t rows[(16 + 1) * kWidth];
    SimdFilters<Blend::kPut, kWidth>::QpelFilter8TapH(rows, kWidth, src, srcStride, height + 1, phase.x,
                                                      roundingControl);
    QpelFilter8TapV(dst, dstStride, rows, kWidth, height, phase.y, roundingControl);
#endif
  }

#if HWY_TARGET == HWY_AVX2
  template <int kHeight>
  static HWY_INLINE void EightTapsBoth(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                       Phase phase, int roundingControl) {
    using D = hn::Twice<Bytes>;
    using V = hn::Vec<hn::Repartition<int16_t, D>>;
    const bool quarter = phase.x != 4;
    const ptrdiff_t nearest = phase.x / 4;
    // Two rows, `below` apart.
    const auto across = [&](const uint8_t* first, ptrdiff_t below) HWY_ATTR {
      auto samples = HalfSample(SumTaps(LoadHalves<D>(first, below), 0), roundingControl);
      if (quarter) {
        samples = QuarterSample(samples, LoadPair(first + nearest, first + below + nearest), roundingControl);
      }
      return hn::PromoteTo(hn::Repartition<int16_t, D>(), samples);
    };
    V rows[kHeight / 2 + 1];
#pragma GCC unroll 8
    for (int i = 0; i < kHeight / 2; ++i) rows[i] = across(src + 2 * i * srcStride, srcStride);
    rows[kHeight / 2] = across(src + kHeight * srcStride, 0);
    if (phase.y == 4) return EightTapsDown<false, kHeight>(dst, dstStride, rows, phase.y, roundingControl);
    EightTapsDown<true, kHeight>(dst, dstStride, rows, phase.y, roundingControl);
  }
#endif

  // Each 128 bits hold eight outputs: of one row, or of two when the rows have only four.
  static HWY_INLINE void McBilinearNarrow(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                          int height, Phase phase, int roundingControl) {
    const BilinearSteps<Bytes> steps(phase, roundingControl);
    const auto across = [&](hn::Vec<Bytes> samples) HWY_ATTR { return steps.Across(samples); };
    const auto down = [&](hn::Vec<Words> above, hn::Vec<Words> below) HWY_ATTR { return steps.Down(above, below); };

    if constexpr (kWidth == 4) {
      const hn::Half<Bytes> row;
      auto earlier = across(hn::Combine(Bytes(), hn::LoadU(row, src), hn::Zero(row)));
      for (; height > 0; height -= 2, dst += 2 * dstStride, src += 2 * srcStride) {
        const auto below =
            across(hn::Combine(Bytes(), hn::LoadU(row, src + 2 * srcStride), hn::LoadU(row, src + srcStride)));
        const auto samples = down(hn::CombineShiftRightBytes<8>(Words(), below, earlier), below);
        Write(dst, hn::LowerHalf(samples));
        Write(dst + dstStride, hn::UpperHalf(Samples(), samples));
        earlier = below;
      }
    } else {
      for (int x = 0; x < kWidth; x += kStrip) {
        auto above = across(LoadHalves(src + x, 8));
        for (int y = 0; y < height; ++y) {
          const auto below = across(LoadHalves(src + (y + 1) * srcStride + x, 8));
          Write(dst + y * dstStride + x, down(above, below));
          above = below;
        }
      }
    }
  }
};

void Install(FilterKernels& kernels) { kernels.Install<SimdFilters>(); }

}  // namespace
}  // namespace quobrin::mpeg4dsp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::mpeg4dsp {

void InstallSimdKernels(FilterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::mpeg4dsp
#endif
