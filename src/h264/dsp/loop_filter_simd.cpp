#include "h264/dsp/loop_filter.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "h264/dsp/loop_filter_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::h264::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using hn::I16x8;
using V = hn::U8x16;

// A lane is a line across the edge: sixteen of luma, or eight of Cb and eight of Cr. Conditions are all ones or zeros.
constexpr hn::Full128<uint8_t> kBytes;
constexpr hn::Full128<int16_t> kWords;

// One of kLoopFilterConstants.
HWY_INLINE V Constant(const LoopFilterConstants::Lanes& lanes) { return hn::Load(kBytes, lanes.data()); }

HWY_INLINE V Distance(V a, V b) { return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a)); }
HWY_INLINE V IsZero(V v) { return hn::VecFromMask(kBytes, hn::Eq(v, hn::Zero(kBytes))); }
HWY_INLINE V AtLeast(V v, V limit) { return IsZero(hn::SaturatedSub(limit, v)); }
HWY_INLINE V Choose(V condition, V yes, V no) { return hn::IfThenElse(hn::MaskFromVec(condition), yes, no); }

// The thresholds of each lane.
struct Limits {
  template <bool kChroma>
  static HWY_INLINE Limits Of(const EdgeThresholds& lower, const EdgeThresholds& upper, EdgeStrengths strengths) {
    alignas(16) static constexpr uint8_t kLumaSegments[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    alignas(16) static constexpr uint8_t kChromaSegments[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3};
    alignas(16) static constexpr uint8_t kHalves[] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    const V table =
        hn::LoadHalves<8>(reinterpret_cast<const uint8_t*>(&lower), reinterpret_cast<const uint8_t*>(&upper));
    const V half = kChroma ? hn::Load(kBytes, kHalves) : hn::Zero(kBytes);
    const auto lookUp = [&](V offset) HWY_ATTR { return hn::TableLookupBytes(table, hn::Add(offset, half)); };
    const V strength = hn::TableLookupBytes(hn::BitCast(kBytes, hn::Set(hn::Full128<uint32_t>(), strengths)),
                                            hn::Load(kBytes, kChroma ? kChromaSegments : kLumaSegments));
    return {hn::AndNot(IsZero(strength), lookUp(Constant(kLoopFilterConstants.alphaAt))),
            lookUp(Constant(kLoopFilterConstants.betaAt)), lookUp(strength)};
  }

  // Where nothing is filtered.
  HWY_INLINE V Excluded(V p1, V p0, V q0, V q1) const {
    const V slack = hn::SaturatedSub(beta, hn::Max(Distance(p1, p0), Distance(q1, q0)));
    return IsZero(hn::Min(slack, hn::SaturatedSub(alpha, Distance(p0, q0))));
  }

  V alpha;  // 0 where the strength is.
  V beta;
  V tc0;
};

// Moves p0 and q0 by (4 * (q0 - p0) + p1 - q1 + 4) >> 3, at most by `limit`. Means of complements keep it in bytes.
HWY_INLINE void Correct(V p1, V& p0, V& q0, V q1, V limit) {
  const V bias = Constant(kLoopFilterConstants.correctionBias);
  const V outer = hn::AverageRound(hn::AverageRound(p1, hn::Not(q1)), Constant(kLoopFilterConstants.three));
  const V odd = hn::And(hn::Xor(p0, q0), Constant(kLoopFilterConstants.one));
  const V biased = hn::SaturatedAdd(hn::AverageRound(outer, odd), hn::AverageRound(q0, hn::Not(p0)));
  const V up = hn::Min(hn::SaturatedSub(biased, bias), limit);
  const V down = hn::Min(hn::SaturatedSub(bias, biased), limit);
  p0 = hn::SaturatedAdd(hn::SaturatedSub(p0, down), up);
  q0 = hn::SaturatedAdd(hn::SaturatedSub(q0, up), down);
}

HWY_INLINE V CorrectSecond(V p2, V p1, V mean, V limit) {
  return hn::Min(hn::Max(hn::AverageDown(p2, mean, Constant(kLoopFilterConstants.one)), hn::SaturatedSub(p1, limit)),
                 hn::SaturatedAdd(p1, limit));
}

// (2 * p1 + p0 + q1 + 2) >> 2.
HWY_INLINE V SoftenFirst(V p1, V p0, V q1) {
  return hn::AverageRound(hn::AverageDown(p0, q1, Constant(kLoopFilterConstants.one)), p1);
}

// The samples p3 to q3.
using Lines = V[8];

HWY_INLINE void FilterLumaNormal(Lines& lines, const Limits& limits) {
  auto& [p3, p2, p1, p0, q0, q1, q2, q3] = lines;
  const V excluded = limits.Excluded(p1, p0, q0, q1);
  const V roughP = AtLeast(Distance(p2, p0), limits.beta);
  const V roughQ = AtLeast(Distance(q2, q0), limits.beta);
  const V tc0 = hn::AndNot(excluded, limits.tc0);
  const V tc =
      hn::AndNot(excluded, hn::Add(hn::Add(limits.tc0, Constant(kLoopFilterConstants.two)), hn::Add(roughP, roughQ)));
  const V mean = hn::AverageRound(p0, q0);
  Correct(p1, p0, q0, q1, tc);
  p1 = CorrectSecond(p2, p1, mean, hn::AndNot(roughP, tc0));
  q1 = CorrectSecond(q2, q1, mean, hn::AndNot(roughQ, tc0));
}

// `q0` and `q1` are the other side's samples before filtering.
HWY_INLINE void FilterStrongSide(V p3, V& p2, V& p1, V& p0, V q0, V q1, V excluded, V rough) {
  I16x8 first[2], second[2], third[2];
  for (const int half : {0, 1}) {
    const auto sum = [&](V a, V b) HWY_ATTR {
      return hn::MulAddPairs(half ? hn::InterleaveUpper(kBytes, a, b) : hn::InterleaveLower(kBytes, a, b),
                             hn::BitCast(hn::Full128<int8_t>(), Constant(kLoopFilterConstants.one)));
    };
    const I16x8 across = sum(p0, q0);
    const I16x8 four = hn::Add(hn::Add(sum(p2, p1), across), hn::Set(kWords, 2));
    const I16x8 outer = hn::Add(sum(p3, p2), hn::Set(kWords, 1));
    first[half] = hn::ShiftRight<3>(hn::Add(hn::Add(four, across), hn::Add(sum(p1, q1), hn::Set(kWords, 2))));
    second[half] = hn::ShiftRight<2>(four);
    third[half] = hn::ShiftRight<3>(hn::Add(four, hn::Add(outer, outer)));
  }
  p0 = Choose(rough, Choose(excluded, p0, SoftenFirst(p1, p0, q1)), hn::PackSaturated(first[0], first[1]));
  p1 = Choose(rough, p1, hn::PackSaturated(second[0], second[1]));
  p2 = Choose(rough, p2, hn::PackSaturated(third[0], third[1]));
}

HWY_INLINE void FilterLumaStrong(Lines& lines, const Limits& limits) {
  auto& [p3, p2, p1, p0, q0, q1, q2, q3] = lines;
  const V excluded = limits.Excluded(p1, p0, q0, q1);
  const V smallStep = hn::Add(hn::ShiftRight<2>(limits.alpha), Constant(kLoopFilterConstants.two));
  const V rough = hn::Or(excluded, AtLeast(Distance(p0, q0), smallStep));
  const V oldP0 = p0;
  const V oldP1 = p1;
  FilterStrongSide(p3, p2, p1, p0, q0, q1, excluded, hn::Or(rough, AtLeast(Distance(p2, p0), limits.beta)));
  FilterStrongSide(q3, q2, q1, q0, oldP0, oldP1, excluded, hn::Or(rough, AtLeast(Distance(q2, q0), limits.beta)));
}

// Of kCount bytes in each of four rows: four bytes of each column, for the first four columns and the next. With the
// transpose below, LoadColumns gathers through these where it has no AVX2 form.
template <int kCount>
HWY_INLINE void LoadFourRows(const uint8_t* first, ptrdiff_t stride, V& left, V& right) {
  const auto pair = [&](const uint8_t* row) HWY_ATTR {
    return hn::InterleaveLower(kBytes, hn::LoadFirstBytes<kCount>(row), hn::LoadFirstBytes<kCount>(row + stride));
  };
  const V upper = pair(first);
  const V lower = pair(first + 2 * stride);
  left = hn::InterleaveLowerAs<uint16_t>(upper, lower);
  right = hn::InterleaveUpperAs<uint16_t>(upper, lower);
}

// Transposes four by four groups of four bytes.
HWY_INLINE void GatherColumns(const V (&groups)[4], V* columns) {
  const V upper01 = hn::InterleaveLowerAs<uint32_t>(groups[0], groups[1]);
  const V upper23 = hn::InterleaveUpperAs<uint32_t>(groups[0], groups[1]);
  const V lower01 = hn::InterleaveLowerAs<uint32_t>(groups[2], groups[3]);
  const V lower23 = hn::InterleaveUpperAs<uint32_t>(groups[2], groups[3]);
  columns[0] = hn::InterleaveLowerAs<uint64_t>(upper01, lower01);
  columns[1] = hn::InterleaveUpperAs<uint64_t>(upper01, lower01);
  columns[2] = hn::InterleaveLowerAs<uint64_t>(upper23, lower23);
  columns[3] = hn::InterleaveUpperAs<uint64_t>(upper23, lower23);
}

// Four or eight columns of eight rows at `upper` and eight at `lower`. Up to sixteen bytes of each row are read.
template <int kCount>
HWY_INLINE void LoadColumns(const uint8_t* upper, const uint8_t* lower, ptrdiff_t stride, V* columns) {
#if HWY_TARGET == HWY_AVX2
  // A row of `upper` and the same of `lower` share a vector. Each step interleaves within its halves; only the last
  // moves lanes across them.
  constexpr hn::Full256<uint8_t> kRows;
  using Rows = hn::Vec256<uint8_t>;
  const auto row = [&](int y) HWY_ATTR {
    return hn::Combine(kRows, hn::LoadU(kBytes, lower + y * stride), hn::LoadU(kBytes, upper + y * stride));
  };
  Rows pairs[4];  // Columns 0 to 7 of rows 2i and 2i + 1.
  for (int i = 0; i < 4; ++i) pairs[i] = hn::InterleaveLower(kRows, row(2 * i), row(2 * i + 1));
  for (int half = 0; half < kCount / 4; ++half) {
    // Columns 4 * half to 4 * half + 3 of rows 0 to 3, and of rows 4 to 7.
    const Rows top = half ? hn::InterleaveUpperAs<uint16_t>(pairs[0], pairs[1])
                          : hn::InterleaveLowerAs<uint16_t>(pairs[0], pairs[1]);
    const Rows bottom = half ? hn::InterleaveUpperAs<uint16_t>(pairs[2], pairs[3])
                             : hn::InterleaveLowerAs<uint16_t>(pairs[2], pairs[3]);
    const Rows twoColumns[] = {hn::InterleaveLowerAs<uint32_t>(top, bottom),
                               hn::InterleaveUpperAs<uint32_t>(top, bottom)};
    for (int i = 0; i < 2; ++i) {
      const Rows ordered = hn::SwapMiddleQuarters(twoColumns[i]);
      columns[4 * half + 2 * i] = hn::LowerHalf(ordered);
      columns[4 * half + 2 * i + 1] = hn::UpperHalf(kBytes, ordered);
    }
  }
#else
  V left[4], right[4];
  for (int i = 0; i < 4; ++i) {
    LoadFourRows<kCount>((i < 2 ? upper : lower) + i % 2 * 4 * stride, stride, left[i], right[i]);
  }
  GatherColumns(left, columns);
  if constexpr (kCount == 8) GatherColumns(right, columns + 4);
#endif
}

// Four columns.
HWY_INLINE void StoreColumns(const V* columns, uint8_t* upper, uint8_t* lower, ptrdiff_t stride) {
  const auto storeEightRows = [&](V left, V right, uint8_t* first) HWY_ATTR {
    hn::StoreQuarters(hn::InterleaveLowerAs<uint16_t>(left, right), first, stride);
    hn::StoreQuarters(hn::InterleaveUpperAs<uint16_t>(left, right), first + 4 * stride, stride);
  };
  storeEightRows(hn::InterleaveLower(kBytes, columns[0], columns[1]),
                 hn::InterleaveLower(kBytes, columns[2], columns[3]), upper);
  storeEightRows(hn::InterleaveUpper(kBytes, columns[0], columns[1]),
                 hn::InterleaveUpper(kBytes, columns[2], columns[3]), lower);
}

template <EdgeDirection kDirection, bool kStrong>
HWY_FLATTEN void FilterLuma(uint8_t* q0, ptrdiff_t stride, const EdgeThresholds& thresholds, EdgeStrengths strengths) {
  const Limits limits = Limits::Of<false>(thresholds, thresholds, strengths);
  constexpr int kChanged = kStrong ? 3 : 2;
  Lines lines;
  if constexpr (kDirection == kVerticalEdge) {
    LoadColumns<8>(q0 - 4, q0 - 4 + 8 * stride, stride, lines);
  } else {
    for (int y = -kChanged - 1; y <= kChanged; ++y) lines[4 + y] = hn::LoadU(kBytes, q0 + y * stride);
  }

  kStrong ? FilterLumaStrong(lines, limits) : FilterLumaNormal(lines, limits);

  if constexpr (kDirection == kVerticalEdge) {
    for (int x = kStrong ? -4 : -2; x < 2; x += 4) StoreColumns(lines + 4 + x, q0 + x, q0 + x + 8 * stride, stride);
  } else {
    for (int y = -kChanged; y < kChanged; ++y) hn::StoreU(lines[4 + y], kBytes, q0 + y * stride);
  }
}

template <EdgeDirection kDirection, bool kStrong>
HWY_FLATTEN void FilterChroma(uint8_t* cb, ptrdiff_t stride, ptrdiff_t toCr, const EdgeThresholds& cbThresholds,
                              const EdgeThresholds& crThresholds, EdgeStrengths strengths) {
  const Limits limits = Limits::Of<true>(cbThresholds, crThresholds, strengths);
  uint8_t* const cr = cb + toCr;
  V lines[4];
  if constexpr (kDirection == kVerticalEdge) {
    LoadColumns<4>(cb - 2, cr - 2, stride, lines);
  } else {
    for (int y = -2; y < 2; ++y) lines[2 + y] = hn::LoadHalves<8>(cb + y * stride, cr + y * stride);
  }

  auto& [p1, p0, q0, q1] = lines;
  const V excluded = limits.Excluded(p1, p0, q0, q1);
  if constexpr (kStrong) {
    p0 = Choose(excluded, p0, SoftenFirst(p1, p0, q1));
    q0 = Choose(excluded, q0, SoftenFirst(q1, q0, p1));
  } else {
    Correct(p1, p0, q0, q1, hn::AndNot(excluded, hn::Add(limits.tc0, Constant(kLoopFilterConstants.one))));
  }

  if constexpr (kDirection == kVerticalEdge) {
    StoreColumns(lines, cb - 2, cr - 2, stride);
  } else {
    hn::StoreHalves<8>(p0, cb - stride, cr - stride);
    hn::StoreHalves<8>(q0, cb, cr);
  }
}

// For the motion of a macroblock's blocks a lane is a block, in raster order: a word in the references and the results,
// two words, the components of its vector, in the vectors. With 256 bits a vector holds rows y and y + 2, which packing
// two of them into words puts in order; with 128 bits row y alone.
#if HWY_TARGET == HWY_AVX2
using MotionWords = hn::Full256<int16_t>;
#else
using MotionWords = hn::Full128<int16_t>;
#endif
constexpr MotionWords kMotionWords;
constexpr hn::RebindToUnsigned<MotionWords> kMotionUnsigned;
constexpr hn::Repartition<int32_t, MotionWords> kMotionInts;
constexpr hn::Repartition<uint8_t, MotionWords> kMotionBytes;
using MW = hn::VFromD<MotionWords>;
constexpr int kBlocksPerGroup = hn::MaxLanes(kMotionWords);  // Of a vector of results.

// The reference that each block of a group predicts from, as a word, taken from the bytes of a macroblock's references
// and those of the one before it (both lists of each), in every 128 bits: the macroblock's own, or for each block those
// of the block on its left or above it.
enum ReferenceSide { kOwnReferences, kLeftReferences, kTopReferences };
struct alignas(32) ReferencePattern {
  uint8_t bytes[32];
};
constexpr ReferencePattern MakeReferencePattern(ReferenceSide side, int list, int group) {
  ReferencePattern pattern = {};
  for (int lane = 0; lane < kBlocksPerGroup; ++lane) {
    const int block = kBlocksPerGroup * group + lane;
    const bool outside = side == kLeftReferences ? block % 4 == 0 : side == kTopReferences && block < 4;
    const int source = side == kOwnReferences ? block
                       : outside              ? block + (side == kLeftReferences ? 3 : 12)
                                              : block - (side == kLeftReferences ? 1 : 4);
    pattern.bytes[2 * lane] = pattern.bytes[2 * lane + 1] =
        static_cast<uint8_t>(8 * outside + 4 * list + QuarterOf(source));
  }
  return pattern;
}
constexpr ReferencePattern kReferencePatterns[3][2][2] = {
    {{MakeReferencePattern(kOwnReferences, 0, 0), MakeReferencePattern(kOwnReferences, 0, 1)},
     {MakeReferencePattern(kOwnReferences, 1, 0), MakeReferencePattern(kOwnReferences, 1, 1)}},
    {{MakeReferencePattern(kLeftReferences, 0, 0), MakeReferencePattern(kLeftReferences, 0, 1)},
     {MakeReferencePattern(kLeftReferences, 1, 0), MakeReferencePattern(kLeftReferences, 1, 1)}},
    {{MakeReferencePattern(kTopReferences, 0, 0), MakeReferencePattern(kTopReferences, 0, 1)},
     {MakeReferencePattern(kTopReferences, 1, 0), MakeReferencePattern(kTopReferences, 1, 1)}},
};

// Row `low` and, with 256 bits, row `high` above it.
HWY_INLINE MW LoadRows(const MotionVector* low, [[maybe_unused]] const MotionVector* high) {
  const auto row = [](const MotionVector* vectors)
                       HWY_ATTR { return hn::LoadU(kWords, reinterpret_cast<const int16_t*>(vectors)); };
#if HWY_TARGET == HWY_AVX2
  return hn::Combine(kMotionWords, row(high), row(low));
#else
  return row(low);
#endif
}

HWY_INLINE hn::VFromD<decltype(kMotionBytes)> InEvery128Bits(V bytes) {
#if HWY_TARGET == HWY_AVX2
  return hn::Combine(kMotionBytes, bytes, bytes);
#else
  return bytes;
#endif
}

// All ones for each block whose vectors in `a` and `b` lie no further apart than `limits`. Saturation keeps the
// distance of any two vectors above the limits where it does not fit in a word.
HWY_INLINE hn::VFromD<decltype(kMotionInts)> Close(MW a, MW b, hn::VFromD<decltype(kMotionUnsigned)> limits) {
  const auto distance = hn::BitCast(kMotionUnsigned, hn::Abs(hn::SaturatedSub(a, b)));
  return hn::VecFromMask(kMotionInts,
                         hn::Eq(hn::BitCast(kMotionInts, hn::SaturatedSub(distance, limits)), hn::Zero(kMotionInts)));
}

// The blocks of macroblock `mb` whose motion differs from that of the blocks on their left (`side` kLeftReferences)
// or above them, the first column or row being compared with macroblock `other`.
template <int kLists>
HWY_INLINE uint32_t MovedBlocks(const MotionField& field, ptrdiff_t mb, ptrdiff_t other, ReferenceSide side,
                                hn::VFromD<decltype(kMotionUnsigned)> limits) {
  // The group's rows from `first` on.
  const auto own = [&](int list, int first) HWY_ATTR {
    const MotionVector* const vectors = field.vectors[list][mb].data();
    return LoadRows(vectors + 4 * first, vectors + 4 * (first + 2));
  };
  const auto beyond = [&](int list, int first) HWY_ATTR {
    const MotionVector* const vectors = field.vectors[list][mb].data();
    const MotionVector* const outer = field.vectors[list][other].data();
    if (side == kLeftReferences) {
      return hn::CombineShiftRightBytes<12>(kMotionWords, own(list, first),
                                            LoadRows(outer + 4 * first, outer + 4 * (first + 2)));
    }
    return LoadRows(first == 0 ? outer + 12 : vectors + 4 * (first - 1), vectors + 4 * (first + 1));
  };
  const auto references =
      InEvery128Bits(hn::LoadHalves<8>(field.info[mb].refId[0].data(), field.info[other].refId[0].data()));
  uint8_t kept[2] = {};
  for (int group = 0; group < 16 / kBlocksPerGroup; ++group) {
    const int first = 2 * group;
    const auto referencesOf = [&](ReferenceSide from, int list) HWY_ATTR {
      const auto pattern = hn::Load(kMotionBytes, kReferencePatterns[from][list][group].bytes);
      return hn::BitCast(kMotionWords, hn::TableLookupBytes(references, pattern));
    };
    const auto equal = [](MW a, MW b) HWY_ATTR { return hn::VecFromMask(kMotionWords, hn::Eq(a, b)); };
    // The same picture, and close vectors unless no picture.
    const auto same = [&](MW reference, MW otherReference, int list, int otherList) HWY_ATTR {
      const MW close = PackSaturated(Close(own(list, first), beyond(otherList, first), limits),
                                     Close(own(list, first + 1), beyond(otherList, first + 1), limits));
      return hn::And(equal(reference, otherReference), hn::Or(close, equal(reference, hn::Set(kMotionWords, -1))));
    };
    const MW own0 = referencesOf(kOwnReferences, 0);
    const MW other0 = referencesOf(side, 0);
    MW same0 = same(own0, other0, 0, 0);
    if constexpr (kLists == 2) {
      // The order of the lists does not matter: list 0 of one block may match list 1 of the other.
      const MW own1 = referencesOf(kOwnReferences, 1);
      const MW other1 = referencesOf(side, 1);
      same0 = hn::And(same0, same(own1, other1, 1, 1));
      // Only where the lists in order do not match.
      const MW crosswise = hn::AndNot(same0, hn::And(equal(own0, other1), equal(own1, other0)));
      if (!hn::AllFalse(kMotionWords, hn::MaskFromVec(crosswise))) {
        same0 = hn::Or(same0, hn::And(same(own0, other1, 0, 1), same(own1, other0, 1, 0)));
      }
    }
    hn::StoreMaskBits(kMotionWords, hn::MaskFromVec(same0), &kept[group]);
  }
  return ~(kept[0] | kept[1] << 8) & 0xFFFF;
}

template <int kLists>
HWY_FLATTEN uint32_t MotionEdgesOf(const MotionField& field, ptrdiff_t mb, ptrdiff_t left, ptrdiff_t top,
                                   int verticalLimit) {
  const auto limits = hn::BitCast(kMotionUnsigned, hn::Set(kMotionInts, (verticalLimit - 1) << 16 | 3));
  return MovedBlocks<kLists>(field, mb, left, kLeftReferences, limits) |
         MovedBlocks<kLists>(field, mb, top, kTopReferences, limits) << 16;
}

template <EdgeDirection kDirection, bool kStrong>
void InstallPair(LoopFilterKernels& kernels) {
  kernels.luma[kDirection][kStrong] = FilterLuma<kDirection, kStrong>;
  kernels.chroma[kDirection][kStrong] = FilterChroma<kDirection, kStrong>;
}

void Install(LoopFilterKernels& kernels) {
  InstallPair<kVerticalEdge, false>(kernels);
  InstallPair<kVerticalEdge, true>(kernels);
  InstallPair<kHorizontalEdge, false>(kernels);
  InstallPair<kHorizontalEdge, true>(kernels);
  kernels.motionEdges[0] = MotionEdgesOf<1>;
  kernels.motionEdges[1] = MotionEdgesOf<2>;
}

}  // namespace
}  // namespace quobrin::h264::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::h264 {

void InstallSimdKernels(LoopFilterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::h264
#endif
