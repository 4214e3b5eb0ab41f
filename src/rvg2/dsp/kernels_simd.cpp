#include <algorithm>

#include "rvg2/dsp/kernels.h"
#include "rvg2/tables.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "rvg2/dsp/kernels_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::rvg2::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

using Bytes8 = hn::FixedTag<uint8_t, 8>;
using Bytes16 = hn::FixedTag<uint8_t, 16>;
using Words8 = hn::FixedTag<int16_t, 8>;

HWY_INLINE hn::I16x8 LoadWidened(const uint8_t* samples) {
  return hn::PromoteTo(Words8(), hn::LoadU(Bytes8(), samples));
}

// Stores the halves of `pair` in two rows.
HWY_INLINE void StoreRowPair(hn::U8x16 pair, uint8_t* dst, ptrdiff_t stride) {
  hn::StoreHalves<8>(pair, dst, dst + stride);
}

// ---- Inverse DCT ----

using Sums = hn::CappedTag<int32_t, 8>;
constexpr int kSumLanes = hn::MaxLanes(Sums());

// The basis in the low halves of 32-bit lanes, where a pairwise multiply-add meets an entry's level but not its
// position. Each frequency's takes 16 lanes.
constexpr int kPairedLanes = 16;
alignas(32) constexpr auto kPairedBasis = [] {
  std::array<int16_t, 8 * kPairedLanes> paired{};
  for (int i = 0; i < 64; ++i)
    paired[i / 8 * kPairedLanes + 2 * (i % 8)] = static_cast<int16_t>(kIdctBasis[i / 8][i % 8]);
  return paired;
}();

// 4 * column scales to the column's basis.
HWY_INLINE const int16_t* PairedBasisOf(const Rvg2CoefficientEntry& entry) {
  static_assert(Rvg2CoefficientEntry::PositionOf(0, 1) >> 8 == 4 && kPairedLanes == 4 * 4);
  return kPairedBasis.data() + size_t{entry.ColumnStart()} * 4;
}

// The eight rows of sums, one after the other, so that a position's lower byte is where its row begins.
using RowSums = int32_t[64];

// Blocks have few coefficients, so each is added to its row by itself, and nothing needs transposing. Returns the
// rows' parts of the positions ORed together, which bound the rows that the coefficients reach.
HWY_INLINE int TransformRows(const Rvg2CoefficientEntry* coefficients, int count, RowSums& rows) {
  const Sums d;
  const hn::Repartition<int16_t, Sums> d16;
#pragma GCC unroll 8
  for (int i = 0; i < 64; i += kSumLanes) hn::StoreU(hn::Zero(d), d, rows + i);
  size_t rowParts = 0;
  for (const Rvg2CoefficientEntry& entry : std::span(coefficients, count)) {
    const auto level = hn::BitCast(d16, hn::Set(d, std::bit_cast<int32_t>(entry)));
    const size_t rowPart = entry.RowStart();  // 8 * row: where its row of sums begins.
    rowParts |= rowPart;
    int32_t* const row = rows + rowPart;
    const int16_t* const basis = PairedBasisOf(entry);
    for (int x = 0; x < 8; x += kSumLanes) {
      hn::StoreU(hn::Add(hn::LoadU(d, row + x), hn::MulAddPairs(level, hn::Load(d16, basis + 2 * x))), d, row + x);
    }
  }
  return static_cast<int>(rowParts);
}

// The matrix product with 14 multiplications. The factors are sums of the rounded cosines, so it is exact. Rows from
// `kRows` on are zero, and the compiler drops what they would add.
template <int kRows>
HWY_INLINE void TransformColumns(const RowSums& rows, int x, hn::Vec<Sums> (&out)[8]) {
  const Sums d;
  const IdctColumnFactors& f = kIdctColumnFactors;  // Short, for the formulas.
  const auto times = [d](auto v, const IdctColumnFactors::Lanes& factor)
                         HWY_ATTR { return hn::Mul(v, hn::Load(d, factor.data())); };
  hn::Vec<Sums> in[8];
  for (int v = 0; v < 8; ++v)
    in[v] = v < kRows ? hn::ShiftRight<kIdctRowShift>(hn::LoadU(d, rows + 8 * v + x)) : hn::Zero(d);

  const auto rounding = hn::Load(d, f.rounding.data());
  const auto sum04 = times(in[0] + in[4], f.cos4) + rounding;
  const auto difference04 = times(in[0] - in[4], f.cos4) + rounding;
  const auto shared26 = times(in[2] + in[6], f.cos6);
  const auto outer = shared26 + times(in[2], f.cos2Less6);
  const auto inner = shared26 - times(in[6], f.cos2And6);
  const hn::Vec<Sums> even[4] = {sum04 + outer, difference04 + inner, difference04 - inner, sum04 - outer};

  const auto shared = times(in[1] + in[3] + in[5] + in[7], f.cos3);
  const auto shared17 = times(in[1] + in[7], f.cos7Less3);
  const auto shared35 = times(in[3] + in[5], f.negativeCos1And3);
  const auto shared37 = times(in[3] + in[7], f.negativeCos3And5) + shared;
  const auto shared15 = times(in[1] + in[5], f.cos5Less3) + shared;
  const hn::Vec<Sums> odd[4] = {times(in[1], f.odd1) + shared17 + shared15, times(in[3], f.odd3) + shared35 + shared37,
                                times(in[5], f.odd5) + shared35 + shared15, times(in[7], f.odd7) + shared17 + shared37};

  for (int y = 0; y < 4; ++y) {
    out[y] = hn::ShiftRight<kIdctColumnShift>(even[y] + odd[y]);
    out[7 - y] = hn::ShiftRight<kIdctColumnShift>(even[y] - odd[y]);
  }
}

template <bool kAdd>
HWY_INLINE void StoreResidual(hn::I16x8 upper, hn::I16x8 lower, uint8_t* dst, ptrdiff_t stride) {
  if constexpr (kAdd) {
    upper += LoadWidened(dst);
    lower += LoadWidened(dst + stride);
  }
  StoreRowPair(hn::PackSaturated(upper, lower), dst, stride);
}

// The results of a transform, by column part and row.
using Results = hn::Vec<Sums>[8 / kSumLanes][8];

template <bool kAdd>
HWY_INLINE void StoreResults(const Results& results, uint8_t* dst, ptrdiff_t stride) {
  const auto residual = [&results](int y) HWY_ATTR {
#if HWY_TARGET == HWY_AVX2
    return hn::PackSaturated(hn::LowerHalf(results[0][y]), hn::UpperHalf(hn::Half<Sums>(), results[0][y]));
#else
    return hn::PackSaturated(results[0][y], results[1][y]);
#endif
  };
  for (int y = 0; y < 8; y += 2) StoreResidual<kAdd>(residual(y), residual(y + 1), dst + y * stride, stride);
}

template <bool kAdd, int kRows>
HWY_INLINE void TransformColumns(const RowSums& rows, uint8_t* dst, ptrdiff_t stride) {
  Results results;
  for (int x = 0; x < 8; x += kSumLanes) TransformColumns<kRows>(rows, x, results[x / kSumLanes]);
  StoreResults<kAdd>(results, dst, stride);
}

// The residual of a DC coefficient alone is the same for every sample.
template <bool kAdd>
HWY_INLINE void TransformDc(uint8_t* dst, ptrdiff_t stride, int level) {
  const int32_t row = level * kCos4 >> kIdctRowShift;
  const int residual =
      static_cast<int32_t>(static_cast<uint32_t>(row) * kCos4 + (1u << (kIdctColumnShift - 1))) >> kIdctColumnShift;
  const Bytes8 d;
  const auto up = hn::Set(d, static_cast<uint8_t>(std::clamp(residual, 0, 255)));
  const auto down = hn::Set(d, static_cast<uint8_t>(std::clamp(-residual, 0, 255)));
  for (int y = 0; y < 8; ++y, dst += stride) {
    hn::StoreU(kAdd ? hn::SaturatedSub(hn::SaturatedAdd(hn::LoadU(d, dst), up), down) : up, d, dst);
  }
}

// A single coefficient gives the product of the basis functions of its row and its column, with no sums to keep. In
// the first row that of the column is flat, and every row of the block the same.
template <bool kAdd>
HWY_INLINE void TransformSingle(uint8_t* dst, ptrdiff_t stride, Rvg2CoefficientEntry entry) {
  if (entry.position == 0) return TransformDc<kAdd>(dst, stride, entry.level);
  const Sums d;
  const hn::Repartition<int16_t, Sums> d16;
  const auto level = hn::BitCast(d16, hn::Set(d, std::bit_cast<int32_t>(entry)));
  const auto rounding = hn::Load(d, kIdctColumnFactors.rounding.data());
  hn::Vec<Sums> row[8 / kSumLanes];
  for (int x = 0; x < 8; x += kSumLanes) {
    row[x / kSumLanes] =
        hn::ShiftRight<kIdctRowShift>(hn::MulAddPairs(level, hn::Load(d16, PairedBasisOf(entry) + 2 * x)));
  }
  Results results;
  if (entry.Row() == 0) {
    for (int part = 0; part < 8 / kSumLanes; ++part) {
      const auto residual =
          hn::ShiftRight<kIdctColumnShift>(hn::Mul(row[part], hn::Load(d, kIdctColumnFactors.cos4.data())) + rounding);
      for (auto& sameRow : results[part]) sameRow = residual;
    }
    return StoreResults<kAdd>(results, dst, stride);
  }
  const int32_t* const column = kIdctBasis[entry.Row()];
  for (int part = 0; part < 8 / kSumLanes; ++part) {
    for (int y = 0; y < 8; ++y) {
      results[part][y] = hn::ShiftRight<kIdctColumnShift>(hn::Mul(row[part], hn::Set(d, column[y])) + rounding);
    }
  }
  StoreResults<kAdd>(results, dst, stride);
}

// Most blocks have coefficients in their first rows only, and many in the first alone.
template <bool kAdd>
void Transform(uint8_t* dst, ptrdiff_t stride, const Rvg2CoefficientEntry* coefficients, int count) {
  if (count == 1) return TransformSingle<kAdd>(dst, stride, coefficients[0]);
  RowSums rows;  // Not aligned, which would cost every call the alignment of its stack.
  const int rowBits = TransformRows(coefficients, count, rows) / 8;
  if (rowBits == 0) return TransformColumns<kAdd, 1>(rows, dst, stride);
  if (rowBits == 1) return TransformColumns<kAdd, 2>(rows, dst, stride);
  if (rowBits < 4) return TransformColumns<kAdd, 4>(rows, dst, stride);
  TransformColumns<kAdd, 8>(rows, dst, stride);
}

// ---- Prediction ----

template <int kSize>
void Average(uint8_t* dst, ptrdiff_t stride, const uint8_t* src) {
  const hn::FixedTag<uint8_t, kSize> d;
  for (int y = 0; y < kSize; ++y, dst += stride, src += kSize) {
    hn::StoreU(hn::AverageDown(hn::LoadU(d, dst), hn::LoadU(d, src)), d, dst);
  }
}

HWY_INLINE hn::I16x8 OverlapRow(const OverlapPredictions& predictions, int y) {
  const auto row = [y](const uint8_t* block) HWY_ATTR { return LoadWidened(block + 8 * y); };
  const auto own = row(predictions.own);
  const auto pull = row(kVerticalOverlapWeights) * (row(predictions.vertical) - own) +
                    row(kHorizontalOverlapWeights) * (row(predictions.horizontal) - own);
  return own + hn::ShiftRight<3>(pull + hn::Set(Words8(), 4));
}

void Overlap(uint8_t* dst, ptrdiff_t stride, const OverlapPredictions& predictions) {
  for (int y = 0; y < 8; y += 2) {
    StoreRowPair(hn::PackSaturated(OverlapRow(predictions, y), OverlapRow(predictions, y + 1)), dst + y * stride,
                 stride);
  }
}

// ---- Deblocking ----

// The samples A, B | C, D across an edge: eight of A and then eight of B, and likewise C and D.
struct EdgeSamples {
  hn::U8x16 before;
  hn::U8x16 after;
};

HWY_INLINE EdgeSamples FilterEdge(hn::I16x8 a, hn::I16x8 b, hn::I16x8 c, hn::I16x8 d, int strength) {
  const auto withSignOf = [](hn::I16x8 magnitude, hn::I16x8 value) HWY_ATTR {
    const auto sign = hn::BroadcastSignBit(value);
    return (magnitude ^ sign) - sign;
  };
  const auto span = a - d;
  const auto step = span + hn::ShiftLeft<2>(c - b);
  const auto size = hn::ShiftRight<3>(hn::Abs(step));
  const auto ramp =
      hn::Max(hn::Min(size, hn::Set(Words8(), static_cast<int16_t>(2 * strength)) - size), hn::Zero(Words8()));
  const auto inner = withSignOf(ramp, step);
  const auto outer = withSignOf(hn::Min(hn::ShiftRight<2>(hn::Abs(span)), hn::ShiftRight<1>(ramp)), span);
  return {hn::PackSaturated(a - outer, b + inner), hn::PackSaturated(c - inner, d + outer)};
}

void DeblockUpperEdges(uint8_t* blocks, ptrdiff_t stride, const uint8_t* strengths, int count) {
  for (int block = 0; block < count; ++block, blocks += 8) {
    if (strengths[block] == 0) continue;
    const EdgeSamples filtered = FilterEdge(LoadWidened(blocks - 2 * stride), LoadWidened(blocks - stride),
                                            LoadWidened(blocks), LoadWidened(blocks + stride), strengths[block]);
    StoreRowPair(filtered.before, blocks - 2 * stride, stride);
    StoreRowPair(filtered.after, blocks, stride);
  }
}

using Quads = hn::FixedTag<uint32_t, 4>;

HWY_INLINE hn::Vec<Quads> Transpose4x4(hn::Vec<Quads> quads) {
  alignas(16) static constexpr uint8_t kOrder[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  return hn::BitCast(Quads(), hn::TableLookupBytes(hn::BitCast(Bytes16(), quads), hn::Load(Bytes16(), kOrder)));
}

// The four columns of a square of samples.
HWY_INLINE hn::Vec<Quads> LoadColumns(const uint8_t* src, ptrdiff_t stride) {
  alignas(16) uint32_t rows[4];
  for (int y = 0; y < 4; ++y) std::memcpy(&rows[y], src + y * stride, sizeof rows[y]);
  return Transpose4x4(hn::Load(Quads(), rows));
}

HWY_INLINE void StoreColumns(hn::Vec<Quads> columns, uint8_t* dst, ptrdiff_t stride) {
  alignas(16) uint32_t rows[4];
  hn::Store(Transpose4x4(columns), Quads(), rows);
  for (int y = 0; y < 4; ++y) std::memcpy(dst + y * stride, &rows[y], sizeof rows[y]);
}

void DeblockLeftEdges(uint8_t* blocks, ptrdiff_t stride, const uint8_t* strengths, int count) {
  const auto lower = [](auto quads)
                         HWY_ATTR { return hn::PromoteTo(Words8(), hn::LowerHalf(hn::BitCast(Bytes16(), quads))); };
  const auto upper = [](auto quads) HWY_ATTR {
    return hn::PromoteTo(Words8(), hn::UpperHalf(Bytes8(), hn::BitCast(Bytes16(), quads)));
  };
  for (int block = 0; block < count; ++block, blocks += 8) {
    if (strengths[block] == 0) continue;
    uint8_t* const top = blocks - 2;
    uint8_t* const bottom = top + 4 * stride;
    const auto topColumns = LoadColumns(top, stride);
    const auto bottomColumns = LoadColumns(bottom, stride);
    const auto ab = hn::InterleaveLower(Quads(), topColumns, bottomColumns);
    const auto cd = hn::InterleaveUpper(Quads(), topColumns, bottomColumns);

    const EdgeSamples filtered = FilterEdge(lower(ab), upper(ab), lower(cd), upper(cd), strengths[block]);
    const auto before = hn::BitCast(Quads(), filtered.before);
    const auto after = hn::BitCast(Quads(), filtered.after);
    StoreColumns(hn::ConcatEven(Quads(), after, before), top, stride);
    StoreColumns(hn::ConcatOdd(Quads(), after, before), bottom, stride);
  }
}

// ---- Post filter ----

// Moves the samples towards their means, along the up-down ramp.
template <bool kStrengthsUpTo1, typename V>
HWY_INLINE V TowardsMean(V samples, V mean, V strengths, V doubledStrengths) {
  if constexpr (kStrengthsUpTo1) {
    // A ramp one step high lets a sample take its mean where that lies a step away or nearer, and leaves it elsewhere;
    // one of height 0 leaves it anyway. So a sample takes its mean where the difference plus the strength is at most
    // twice the strength. A sample is weighed twice in its mean, which lies less than 193 from it, so the difference
    // does not wrap around into that range.
    const V shifted = mean - samples + strengths;
    return hn::IfThenElse(hn::Eq(hn::Min(shifted, doubledStrengths), shifted), mean, samples);
  }
  const V distance = hn::SaturatedSub(mean, samples) | hn::SaturatedSub(samples, mean);
  const V reach = hn::SaturatedSub(doubledStrengths, distance);
  return hn::Min(hn::Max(mean, hn::SaturatedSub(samples, reach)), hn::SaturatedAdd(samples, reach));
}

// Each kind filters `kStrips` strips of one vector's width side by side, a line at a time, which shares the walk down
// the lines among them.
struct HorizontalStrip {
  static constexpr int kGroup = 4;
  static constexpr bool kKeptEnds = true;
  template <int kStrips, bool kStrengthsUpTo1, typename D>
  static HWY_INLINE void Smooth(D d, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                int height, const hn::Vec<D> (&strengths)[kStrips],
                                const hn::Vec<D> (&doubledStrengths)[kStrips], uint16_t* /*sums*/, bool /*resume*/) {
    // The sums of the even and of the odd samples come apart as 16-bit lanes. Taken 32 times, the mean of an even
    // sample is the upper byte of its lane, and that of an odd one lies in place.
    const hn::Repartition<uint16_t, D> d16;
    const auto times32 = hn::Set(hn::RebindToSigned<D>(), 32);
    const auto highBytes = hn::Set(d16, 0xFF00);
    for (; height > 0; --height, dst += dstStride, src += srcStride) {
      for (int strip = 0; strip < kStrips; ++strip) {
        const uint8_t* const centre = src + strip * hn::Lanes(d);
        const auto pairs = [&](int offset) HWY_ATTR {
          return hn::BitCast(d16, hn::MulAddPairs(hn::LoadU(d, centre + offset), times32));
        };
        const auto middle = pairs(0);
        const auto even = pairs(-3) + pairs(-1) + middle + pairs(2);
        const auto odd = pairs(-2) + middle + pairs(1) + pairs(3);
        const auto mean = hn::BitCast(d, hn::ShiftRight<8>(even) | (odd & highBytes));
        hn::StoreU(TowardsMean<kStrengthsUpTo1>(hn::LoadU(d, centre), mean, strengths[strip], doubledStrengths[strip]),
                   d, dst + strip * hn::Lanes(d));
      }
    }
  }
};

struct VerticalStrip {
  static constexpr int kGroup = 2;
  static constexpr bool kKeptEnds = false;
  template <int kStrips, bool kStrengthsUpTo1, typename D>
  static HWY_INLINE void Smooth(D d, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                int height, const hn::Vec<D> (&strengths)[kStrips],
                                const hn::Vec<D> (&doubledStrengths)[kStrips], uint16_t* sums, bool resume) {
    // A sliding window over pairs of samples taken as 16-bit numbers. Less the odd samples' share, the sum of the
    // pairs is that of the even samples. `sums` keeps both windows of each strip, one after the other.
    const hn::Repartition<uint16_t, D> d16;
    const auto highBytes = hn::Set(d16, 0xFF00);
    const auto row = [&](int strip, int y) HWY_ATTR {
      return hn::BitCast(d16, hn::LoadU(d, src + strip * hn::Lanes(d) + y * srcStride));
    };
    const auto kept = [&](int strip, int window) HWY_ATTR { return sums + (2 * strip + window) * hn::Lanes(d16); };
    hn::Vec<decltype(d16)> pairWindow[kStrips], oddWindow[kStrips];
    for (int strip = 0; strip < kStrips; ++strip) {
      if (resume) {
        pairWindow[strip] = hn::LoadU(d16, kept(strip, 0));
        oddWindow[strip] = hn::LoadU(d16, kept(strip, 1));
        continue;
      }
      pairWindow[strip] = oddWindow[strip] = hn::Zero(d16);
      for (int y = -kSmoothingReach; y < kSmoothingReach; ++y) {
        pairWindow[strip] += row(strip, y);
        oddWindow[strip] += hn::ShiftRight<8>(row(strip, y));
      }
    }
    for (; height > 0; --height, dst += dstStride, src += srcStride) {
      for (int strip = 0; strip < kStrips; ++strip) {
        const auto leaving = row(strip, -kSmoothingReach), centre = row(strip, 0);
        const auto entering = row(strip, kSmoothingReach);
        pairWindow[strip] += entering;
        oddWindow[strip] += hn::ShiftRight<8>(entering);
        const auto odd = oddWindow[strip] + hn::ShiftRight<8>(centre);
        const auto even = pairWindow[strip] + centre - hn::ShiftLeft<8>(odd);
        const auto mean = hn::BitCast(d, hn::ShiftRight<3>(even) | (hn::ShiftLeft<5>(odd) & highBytes));
        hn::StoreU(
            TowardsMean<kStrengthsUpTo1>(hn::BitCast(d, centre), mean, strengths[strip], doubledStrengths[strip]), d,
            dst + strip * hn::Lanes(d));
        pairWindow[strip] -= leaving;
        oddWindow[strip] -= hn::ShiftRight<8>(leaving);
      }
    }
    if (sums == nullptr) return;
    for (int strip = 0; strip < kStrips; ++strip) {
      hn::StoreU(pairWindow[strip], d16, kept(strip, 0));
      hn::StoreU(oddWindow[strip], d16, kept(strip, 1));
    }
  }
};

// Strips whose strengths are all 0 or 1, as those of most pictures coded finely enough, take a shorter way. Where
// they are all 1 the strengths are constants.
template <typename Strip, int kStrips, typename D>
HWY_INLINE void SmoothStrips(D d, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                             int height, const uint8_t* strengthsAt, uint16_t* sums, bool resume) {
  hn::Vec<D> strengths[kStrips], doubled[kStrips];
  bool ones = true, upTo1 = true;
  for (int strip = 0; strip < kStrips; ++strip) {
    strengths[strip] = hn::LoadU(d, strengthsAt + strip * hn::Lanes(d));
    doubled[strip] = strengths[strip] + strengths[strip];
    ones = ones && hn::AllTrue(d, hn::Eq(strengths[strip], hn::Set(d, 1)));
    upTo1 = upTo1 && hn::AllTrue(d, hn::Eq(hn::Min(strengths[strip], hn::Set(d, 1)), strengths[strip]));
  }
  if (ones) {
    hn::Vec<D> one[kStrips], two[kStrips];
    for (int strip = 0; strip < kStrips; ++strip) one[strip] = hn::Set(d, 1), two[strip] = hn::Set(d, 2);
    return Strip::template Smooth<kStrips, true>(d, dst, dstStride, src, srcStride, height, one, two, sums, resume);
  }
  if (kStrips == 1 && upTo1)
    return Strip::template Smooth<kStrips, true>(d, dst, dstStride, src, srcStride, height, strengths, doubled, sums,
                                                 resume);
  Strip::template Smooth<kStrips, false>(d, dst, dstStride, src, srcStride, height, strengths, doubled, sums, resume);
}

template <typename Strip, int kMaxLanes = 32>
void Smooth(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width, int height,
            const uint8_t* strengths, SmoothingCarry* carry) {
  const hn::CappedTag<uint8_t, kMaxLanes> d;
  constexpr int kLanes = hn::MaxLanes(d);
  if constexpr (kLanes > 16) {
    if (width < kLanes) return Smooth<Strip, 16>(dst, dstStride, src, srcStride, width, height, strengths, carry);
  }
  // The sums of the strips in the order they come, which is the same for every call on the same width.
  uint16_t* sums = carry ? carry->sums : nullptr;
  const bool resume = carry && carry->resume;
  const auto strips = [&]<int kStrips>(int x) HWY_ATTR {
    SmoothStrips<Strip, kStrips>(d, dst + x, dstStride, src + x, srcStride, height, strengths + x, sums, resume);
    if (sums) sums += kStrips * kLanes;  // Two windows of half as many lanes each.
  };
  // The first strip may go by itself, as its first columns, like the last ones, may be left alone.
  int next = 0;
  if constexpr (Strip::kKeptEnds) {
    strips.template operator()<1>(0);
    next = kLanes;
  }
  constexpr int kGroup = Strip::kGroup;
  for (; next + kGroup * kLanes <= width; next += kGroup * kLanes) strips.template operator()<kGroup>(next);
  for (; next < width; next += kLanes) {
    strips.template operator()<1>(std::min(next, width - kLanes));  // The last strip overlaps the one before.
  }
}

void Install(Rvg2KernelSet& kernels) {
  kernels.putTransform = Transform<false>;
  kernels.addTransform = Transform<true>;
  kernels.average8 = Average<8>;
  kernels.average16 = Average<16>;
  kernels.overlap = Overlap;
  kernels.deblockUpperEdges = DeblockUpperEdges;
  kernels.deblockLeftEdges = DeblockLeftEdges;
  kernels.smoothHorizontally = Smooth<HorizontalStrip>;
  kernels.smoothVertically = Smooth<VerticalStrip>;
}

}  // namespace
}  // namespace quobrin::rvg2::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::rvg2 {

void InstallSimdKernels(Rvg2KernelSet& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::rvg2
#endif
