/*
 * Filters eight or sixteen lines of an edge at once, in 16-bit lanes. Lines loads the samples at
 * each distance from the edge into one vector, transposing them for vertical edges, and writes
 * them back clipped to bytes. In between, the choice of filter becomes a set of masks, and a limit
 * masked to 0 turns a filter off for a line, so all lines of a pass run through the same
 * instructions. Highway includes the file again for each target; Install puts that target's
 * kernels in the tables, while InstallSimdKernels is compiled just once.
 */
#include "rv89/dsp/loop_filter.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for further targets, so it must name this very file.
#define HWY_TARGET_INCLUDE "rv89/dsp/loop_filter_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::rv89::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// A lane per line. A vector holds one half of the edge in each of its 128-bit blocks, so a pass covers one or both.
using D = hn::CappedTag<int16_t, 16>;
using V = hn::Vec<D>;
constexpr D kD;
constexpr hn::Repartition<uint8_t, D> kD8;
constexpr hn::Repartition<int32_t, D> kD32;
constexpr int kHalvesPerPass = hn::MaxLanes(kD) / 8;

// Samples 0 to 3 from the edge outwards.
using Side = std::array<V, 4>;

// Comparisons give lanes of all ones or all zeros.
HWY_INLINE V Splat(int value) { return hn::Set(kD, static_cast<int16_t>(value)); }
// Masks are kept as vectors so that And and AndNot can cut a limit to 0 or leave it whole.
HWY_INLINE V Less(V a, V b) { return hn::VecFromMask(kD, hn::Lt(a, b)); }
HWY_INLINE V Select(V condition, V yes, V no) { return hn::IfThenElse(hn::MaskFromVec(condition), yes, no); }
// `limit` must not be negative; 0 forces the result to 0.
HWY_INLINE V Limit(V value, V limit) { return hn::Min(hn::Max(value, hn::Neg(limit)), limit); }

HWY_INLINE V Spread(PerSegment values, int half) {
  constexpr int16_t kZero = INT16_MIN;  // Its set top bit makes the look-up clear a lane's upper byte.
  alignas(32) static constexpr int16_t kSegmentOfLine[16] = {
      kZero,     kZero,     kZero,     kZero,     kZero + 1, kZero + 1, kZero + 1, kZero + 1,
      kZero + 2, kZero + 2, kZero + 2, kZero + 2, kZero + 3, kZero + 3, kZero + 3, kZero + 3};
  const auto bytes = hn::BitCast(kD8, hn::Set(kD32, static_cast<int32_t>(values)));
  return hn::BitCast(kD, hn::TableLookupBytesOr0(bytes, hn::BitCast(kD8, hn::Load(kD, kSegmentOfLine + 8 * half))));
}

// Whether the sum of `slopes` over each segment stays under `limit`.
HWY_INLINE V IsFlat(V slopes, hn::Vec<decltype(kD32)> limit) {
  // Two additions put a segment's total in both of its 32-bit lanes, so the mask covers all four
  // lines: slopes 5, -5, 4 and 4 become 0 and 8, then 8 and 8.
  const auto pairs = hn::MulAddPairs(slopes, Splat(1));
  return hn::BitCast(kD, hn::VecFromMask(kD32, hn::Lt(hn::Abs(hn::Add(pairs, hn::Shuffle2301(pairs))), limit)));
}

// The lines of one pass. kDepth is how many samples of each side are moved.
template <EdgeDirection kDirection>
class Lines;

template <>
class Lines<kHorizontalEdge> {
 public:
  Lines(uint8_t* first, uint8_t* second, ptrdiff_t stride) : first_(first), second_(second), stride_(stride) {}

  template <int kDepth>
  HWY_INLINE void Load(Side& p, Side& q) const {
    for (int i = 0; i < kDepth; ++i) {
      p[i] = LoadRow(-(i + 1) * stride_);
      q[i] = LoadRow(i * stride_);
    }
  }

  template <int kDepth>
  HWY_INLINE void Store(const Side& p, const Side& q) const {
    for (int i = 0; i < kDepth; ++i) {
      StoreRow(-(i + 1) * stride_, p[i]);
      StoreRow(i * stride_, q[i]);
    }
  }

 private:
  static constexpr hn::Full64<uint8_t> kHalf{};
  static constexpr hn::Rebind<uint8_t, D> kRow{};

  HWY_INLINE V LoadRow(ptrdiff_t offset) const {
#if HWY_TARGET == HWY_AVX2
    return hn::PromoteTo(kD, hn::Combine(kRow, hn::LoadU(kHalf, second_ + offset), hn::LoadU(kHalf, first_ + offset)));
#else
    return hn::PromoteTo(kD, hn::LoadU(kRow, first_ + offset));
#endif
  }

  HWY_INLINE void StoreRow(ptrdiff_t offset, V samples) const {
    // Narrowing saturates, so the filters may leave values below 0 or above 255 in the lanes.
    const auto row = hn::DemoteTo(kRow, samples);
#if HWY_TARGET == HWY_AVX2
    hn::StoreU(hn::LowerHalf(kHalf, row), kHalf, first_ + offset);
    hn::StoreU(hn::UpperHalf(kHalf, row), kHalf, second_ + offset);
#else
    hn::StoreU(row, kRow, first_ + offset);
#endif
  }

  uint8_t* first_;
  [[maybe_unused]] uint8_t* second_;
  ptrdiff_t stride_;
};

template <>
class Lines<kVerticalEdge> {
 public:
  Lines(uint8_t* first, uint8_t* second, ptrdiff_t stride) : halves_{first, second}, stride_(stride) {}

  // Transposes eight samples per line, or only the middle four.
  template <int kDepth>
  HWY_INLINE void Load(Side& p, Side& q) const {
    constexpr int kWidth = kDepth > 2 ? 8 : 4;
    V pairs[4];
    // Zipping bytes, then 16-bit pairs, then 32-bit groups brings the eight bytes of a column
    // together; the zip with zero widens them to lanes. The columns run from the farthest P sample
    // to the farthest Q sample, so P is read backwards from the middle.
    for (int i = 0; i < 4; ++i) pairs[i] = Zip<uint8_t>(LoadLine<kWidth>(2 * i), LoadLine<kWidth>(2 * i + 1))[0];
    const Pair upper = Zip<int16_t>(pairs[0], pairs[1]);
    const Pair lower = Zip<int16_t>(pairs[2], pairs[3]);
    V columns[kWidth];
    for (int i = 0; i < kWidth / 2; ++i) {
      const Pair widened = Zip<uint8_t>(Zip<int32_t>(upper[i / 2], lower[i / 2])[i % 2], hn::Zero(kD));
      columns[2 * i] = widened[0];
      columns[2 * i + 1] = widened[1];
    }
    for (int i = 0; i < kDepth; ++i) {
      p[i] = columns[kWidth / 2 - 1 - i];
      q[i] = columns[kWidth / 2 + i];
    }
  }

  // One sample more than was changed must have been loaded.
  template <int kDepth>
  HWY_INLINE void Store(const Side& p, const Side& q) const {
    // The bytes of a line are written as one group of four or eight, so samples that the filter
    // left alone are stored too and must hold what was loaded.
    if constexpr (kDepth <= 2) {
      const Pair lines = Gather4(p[1], p[0], q[0], q[1]);
      StoreLines<4>(0, lines[0]);
      StoreLines<4>(4, lines[1]);
    } else {
      const Pair before = Gather4(p[3], p[2], p[1], p[0]);
      const Pair after = Gather4(q[0], q[1], q[2], q[3]);
      for (int i = 0; i < 4; ++i) StoreLines<8>(2 * i, Zip<int32_t>(before[i / 2], after[i / 2])[i % 2]);
    }
  }

 private:
  using Pair = std::array<V, 2>;

  // Interleaves units of type T.
  template <typename T>
  static HWY_INLINE Pair Zip(V a, V b) {
    const hn::Repartition<T, D> d;
    return {hn::BitCast(kD, hn::InterleaveLower(d, hn::BitCast(d, a), hn::BitCast(d, b))),
            hn::BitCast(kD, hn::InterleaveUpper(d, hn::BitCast(d, a), hn::BitCast(d, b)))};
  }

  // Four clipped columns as four bytes per line: lines 0 to 3, and 4 to 7.
  static HWY_INLINE Pair Gather4(V a, V b, V c, V d) {
    // Packing a with c and b with d lets the byte zip give ab and cd pairs, which the 16-bit zip
    // joins to abcd for each line.
    const Pair pairs = Zip<uint8_t>(hn::BitCast(kD, hn::PackSaturated(a, c)), hn::BitCast(kD, hn::PackSaturated(b, d)));
    return Zip<int16_t>(pairs[0], pairs[1]);
  }

  // Only the first kWidth bytes of each block are of use.
  template <int kWidth>
  HWY_INLINE V LoadLine(int line) const {
    using Unit = hwy::UnsignedFromSize<kWidth>;
    const hn::Repartition<Unit, D> d;
    Unit units[2];
    for (int half = 0; half < kHalvesPerPass; ++half) {
      std::memcpy(&units[half], halves_[half] + line * stride_ - kWidth / 2, kWidth);
    }
#if HWY_TARGET == HWY_AVX2
    return hn::BitCast(kD, hn::ConcatUpperLower(d, hn::Set(d, units[1]), hn::Set(d, units[0])));
#else
    return hn::BitCast(kD, hn::Set(d, units[0]));
#endif
  }

  template <int kWidth>
  HWY_INLINE void StoreLines(int firstLine, V lines) const {
    alignas(32) uint8_t bytes[kHalvesPerPass][16];
    hn::Store(hn::BitCast(kD8, lines), kD8, reinterpret_cast<uint8_t*>(bytes));
    for (int half = 0; half < kHalvesPerPass; ++half) {
      for (int i = 0; i < 16 / kWidth; ++i) {
        std::memcpy(halves_[half] + (firstLine + i) * stride_ - kWidth / 2, &bytes[half][i * kWidth], kWidth);
      }
    }
  }

  EdgeHalves halves_;
  ptrdiff_t stride_;
};

// Moves sample 0 by `delta`, and lets sample 1 follow by up to `limit`.
HWY_INLINE void FilterNormalSide(Side& side, V delta, V beta, V limit) {
  const V outerSlope = hn::Sub(side[1], side[2]);
  const V change = hn::ShiftRight<1>(hn::Sub(hn::Add(hn::Sub(side[1], side[0]), outerSlope), delta));
  // Sample 1 is worked out from the old sample 0, so it comes first. Where the outer slope exceeds
  // beta, its limit becomes 0 and it stays.
  side[1] = hn::Sub(side[1], Limit(change, hn::AndNot(Less(beta, hn::Abs(outerSlope)), limit)));
  side[0] = hn::Add(side[0], delta);
}

// Changes samples 0 and 1 by up to `limit`, and sample 2 where `third` is set.
template <EdgeKind kKind>
HWY_INLINE void FilterStrongSide(Side& side, V opposite0, V opposite1, V dither, V limit, V third) {
  const auto smooth = [&](V sample, V outer, V inner) HWY_ATTR {
    // This gives weights of 25 and 26 with one multiplication. The sum just fits a signed lane:
    // with every sample at 255 and the largest dither, 96, it is 128 * 255 + 96 = 32736.
    const V sum = hn::Add(hn::Add(hn::Mul(hn::Add(outer, inner), Splat(25)), inner), dither);
    return hn::Add(sample, Limit(hn::Sub(hn::ShiftRight<7>(sum), sample), limit));
  };
  side[0] = smooth(side[0], hn::Add(side[2], opposite1), hn::Add(hn::Add(side[1], side[0]), opposite0));
  side[1] = smooth(side[1], hn::Add(side[3], opposite0), hn::Add(hn::Add(side[2], side[1]), side[0]));
  if constexpr (kKind == kLumaMbEdge) {
    // Sample 2 is in both sums, which gives it a weight of 51. No limit applies to it, so `third`
    // has to protect it in lines without the strong filter.
    const V sum = hn::Add(hn::Mul(hn::Add(side[0], side[2]), Splat(25)),
                          hn::Mul(hn::Add(hn::Add(side[1], side[2]), side[3]), Splat(26)));
    side[2] = Select(third, hn::ShiftRight<7>(hn::Add(sum, Splat(64))), side[2]);
  }
}

// A line takes the strong filter, the normal one or none; a limit of 0 keeps it from the others.
template <EdgeKind kKind>
HWY_INLINE void FilterRv9Lines(Side& p, Side& q, const EdgeStrength& strength, int half) {
  const V beta = Spread(strength.beta, half);
  // Beta is the same over a segment, so each pair of lanes adds 2 * beta twice: 5 becomes 20, in
  // the 32-bit lanes that IsFlat compares.
  const auto fourBeta = hn::MulAddPairs(beta, Splat(2));
  const V filterP = IsFlat(hn::Sub(p[1], p[0]), fourBeta);
  const V filterQ = IsFlat(hn::Sub(q[1], q[0]), fourBeta);
  const V both = hn::And(filterP, filterQ);

  const V limitP = Spread(strength.limitP, half);
  const V limitQ = Spread(strength.limitQ, half);
  const V meanLimit = hn::ShiftRight<1>(hn::Add(limitP, limitQ));
  // One for each flat side and one more.
  const V limitOfBoth = hn::Add(meanLimit, Splat(3));
  const V step = hn::Sub(q[0], p[0]);
  const V stepSize = hn::Abs(step);
  const V hasStep = Less(hn::Zero(kD), stepSize);
  const auto alphaLimit = [&](int index) HWY_ATTR { return Splat(strength.alphaLimits[index]); };
  V normal =
      hn::And(hn::And(hn::Or(filterP, filterQ), hasStep), Less(stepSize, Select(both, alphaLimit(2), alphaLimit(3))));

  if constexpr (kKind != kNormalEdge) {
    const auto strongBeta = hn::Set(kD32, strength.strongBeta);
    const V flat =
        hn::And(both, hn::And(IsFlat(hn::Sub(p[1], p[2]), strongBeta), IsFlat(hn::Sub(q[1], q[2]), strongBeta)));
    const V strong = hn::And(hn::And(flat, hasStep), Less(stepSize, alphaLimit(1)));
    // Lines without the strong filter get 0, which holds samples 0 and 1; 255 is as far as a
    // sample can ever move, so it sets no real limit.
    const V limit = hn::And(strong, Select(Less(stepSize, alphaLimit(0)), Splat(255), limitOfBoth));
    const V p0 = p[0], p1 = p[1];
    constexpr int kPlane = kKind == kLumaMbEdge ? 0 : 1;
    FilterStrongSide<kKind>(p, q[0], q[1], hn::Load(kD, kDitherLeft[kPlane] + 8 * half), limit, strong);
    FilterStrongSide<kKind>(q, p0, p1, hn::Load(kD, kDitherRight[kPlane] + 8 * half), limit, strong);
    // Drops the whole flat segment, not just its strong lines: a line whose step reaches
    // alphaLimits[1] stays as it is, and a line already filtered is not changed twice.
    normal = hn::AndNot(flat, normal);
  }

  // With one flat side this equals (meanLimit + 2) >> 1: a mean of 5 gives 3 either way.
  const V limit = Select(both, limitOfBoth, hn::Add(hn::ShiftRight<1>(meanLimit), Splat(1)));
  const V slope = hn::Add(hn::ShiftLeft<2>(step), hn::And(both, hn::Sub(p[1], q[1])));
  const V delta = Limit(hn::ShiftRight<3>(hn::Add(slope, Splat(4))), hn::And(normal, limit));
  const auto sideLimit = [&](V filter, V full) HWY_ATTR {
    return hn::And(hn::And(normal, filter), Select(both, full, hn::ShiftRight<1>(full)));
  };
  FilterNormalSide(p, delta, beta, sideLimit(filterP, limitP));
  FilterNormalSide(q, hn::Neg(delta), beta, sideLimit(filterQ, limitQ));
}

// Whether the pass that begins at `half` has a segment to filter.
HWY_INLINE bool HasWork(PerSegment values, int half) {
  // A pass over both halves always runs, and segments with a 0 come out unchanged. A pass over one
  // half looks at its two bytes, so 0x00050000 skips half 0 and filters half 1.
  return kHalvesPerPass == 2 || (values >> 16 * half & 0xFFFF) != 0;
}

template <EdgeDirection kDirection>
struct SimdFilters {
  static void Rv8(EdgeHalves halves, ptrdiff_t stride, PerSegment limits) {
    for (int half = 0; half < 2; half += kHalvesPerPass) {
      if (!HasWork(limits, half)) continue;
      const Lines<kDirection> lines(halves[half], halves[1], stride);
      Side p, q;
      lines.template Load<2>(p, q);
      const V slope = hn::Add(hn::ShiftLeft<2>(hn::Sub(q[0], p[0])), hn::Sub(p[1], q[1]));
      const V delta = Limit(hn::ShiftRight<3>(slope), Spread(limits, half));
      p[0] = hn::Add(p[0], delta);
      q[0] = hn::Sub(q[0], delta);
      lines.template Store<1>(p, q);
    }
  }

  template <EdgeKind kKind>
  static void Rv9(EdgeHalves halves, ptrdiff_t stride, const EdgeStrength& strength) {
    for (int half = 0; half < 2; half += kHalvesPerPass) {
      if (!HasWork(strength.beta, half)) continue;
      const Lines<kDirection> lines(halves[half], halves[1], stride);
      Side p, q;
      // The normal filter reads up to sample 2 and the strong one up to sample 3. Only the luma
      // macroblock edge changes sample 2, so it alone stores three.
      lines.template Load<(kKind == kNormalEdge ? 3 : 4)>(p, q);
      FilterRv9Lines<kKind>(p, q, strength, half);
      lines.template Store<(kKind == kLumaMbEdge ? 3 : 2)>(p, q);
    }
  }
};

void Install(LoopFilterKernels& kernels) { kernels.Install<SimdFilters>(); }

}  // namespace
}  // namespace quobrin::rv89::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::rv89 {

void InstallSimdKernels(LoopFilterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::rv89
#endif
