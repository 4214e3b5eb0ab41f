/*
 * Does the work of the portable kernels on 128-bit vectors. Highway's `foreach_target.h` includes
 * this source again for each further target, with another HWY_NAMESPACE each time, while the part
 * under HWY_ONCE is compiled a single time. Within a target, `Install` points all six entries of
 * the table at that target's functions. Deblocking and interpolation keep the portable order,
 * columns' edge before rows' edge and across before down, because each second step works on the
 * rounded results of the first.
 */
#include <algorithm>

#include "vp6/dsp/kernels.h"

#undef HWY_TARGET_INCLUDE
// Must name this very source and stand before the include below, which reads it. An include guard
// here would defeat the repeated inclusion.
#define HWY_TARGET_INCLUDE "vp6/dsp/kernels_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/arithmetic.h"
#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::vp6::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using hn::I16x8;
using hn::I8x16;
using hn::U8x16;

// These tags hold no data and only select lane type and vector size. `dRow` covers the eight bytes
// of one row of a block.
constexpr hn::Full128<uint8_t> d8;
constexpr hn::Full64<uint8_t> dRow;
constexpr hn::Full128<int16_t> d16;
constexpr hn::Full128<uint32_t> d32;

HWY_INLINE I16x8 WidenLower(U8x16 bytes) { return hn::PromoteTo(d16, hn::LowerHalf(bytes)); }
// Interleaving with zeros puts a zero byte above each sample, which widens it without a sign.
HWY_INLINE I16x8 WidenUpper(U8x16 bytes) { return hn::BitCast(d16, hn::InterleaveUpper(d8, bytes, hn::Zero(d8))); }
// Demoting saturates to 0..255, so callers need no clip of their own.
HWY_INLINE void StoreRow(uint8_t* dst, I16x8 samples) { hn::StoreU(hn::DemoteTo(dRow, samples), dRow, dst); }

// ---- Transform ----

// A multiplier above 32767 is one of 65536 less, plus the value itself.
template <int k>
HWY_INLINE I16x8 M(I16x8 value) {
  // For k = 4 the constant becomes 46341 - 65536 = -19195. A value of 100 then has a high half of
  // -30, and adding the 100 back gives 70, the same as the scalar multiplication.
  const I16x8 product = hn::MulHigh(value, hn::Set(d16, static_cast<int16_t>(kIdctMultipliers[k])));
  return kIdctMultipliers[k] > INT16_MAX ? product + value : product;
}

// Each vector holds one position of eight separate lines, so a single call transforms all eight.
// The 16-bit lanes wrap without any casts.
HWY_INLINE void IdctPass(I16x8 (&x)[8]) {
  const I16x8 p = M<1>(x[1]) + M<7>(x[7]);
  const I16x8 q = M<7>(x[1]) - M<1>(x[7]);
  const I16x8 r = M<3>(x[3]) + M<5>(x[5]);
  const I16x8 s = M<3>(x[5]) - M<5>(x[3]);
  const I16x8 g = M<2>(x[2]) + M<6>(x[6]);
  const I16x8 h = M<6>(x[2]) - M<2>(x[6]);
  const I16x8 e = M<4>(x[0] + x[4]);
  const I16x8 f = M<4>(x[0] - x[4]);
  const I16x8 a = M<4>(p - r);
  const I16x8 b = M<4>(q - s);
  x[0] = e + g + (p + r);
  x[1] = f + a + (b + h);
  x[2] = f + a - (b + h);
  x[3] = e - g + (q + s);
  x[4] = e - g - (q + s);
  x[5] = f - a + (b - h);
  x[6] = f - a - (b - h);
  x[7] = e + g - (p + r);
}

template <bool kIntra>
void Idct(uint8_t* dst, ptrdiff_t stride, TransposedBlock& block) {
  I16x8 x[8];
  for (int i = 0; i < 8; ++i) {
    x[i] = hn::Load(d16, &block.values[8 * i]);
    // Cleared while the address is at hand, since the caller gets the block back zeroed. These
    // aligned accesses rely on the alignment of `TransposedBlock`.
    hn::Store(hn::Zero(d16), d16, &block.values[8 * i]);
  }
  // As the block is stored by columns, the first pass already works along the rows. After the
  // transposition the second works down the columns and leaves row y in `x[y]`, ready to be
  // stored.
  IdctPass(x);
  hn::Transpose8x8(x);
  IdctPass(x);
  for (int y = 0; y < 8; ++y, dst += stride) {
    const I16x8 base = kIntra ? hn::Set(d16, 128) : hn::PromoteTo(d16, hn::LoadU(dRow, dst));
    StoreRow(dst, base + hn::ShiftRight<4>(x[y] + hn::Set(d16, 8)));
  }
}

// At least one of the two amounts is zero, so a sample is either raised or lowered, with
// saturation doing the clipping. For a value of -20, `down` is 20 and a sample of 12 ends at 0.
// Clamping to 255 loses nothing, as that already takes any sample to its limit.
void AddDc(uint8_t* dst, ptrdiff_t stride, int value) {
  const auto up = hn::Set(dRow, static_cast<uint8_t>(std::clamp(value, 0, 255)));
  const auto down = hn::Set(dRow, static_cast<uint8_t>(std::clamp(-value, 0, 255)));
  for (int y = 0; y < 8; ++y, dst += stride) {
    hn::StoreU(hn::SaturatedSub(hn::SaturatedAdd(hn::LoadU(dRow, dst), up), down), dRow, dst);
  }
}

// ---- Deblocking ----

// Eight lines across an edge. Returns the new p0 in the lower half and the new q0 in the upper.
HWY_INLINE U8x16 FilterEdge(I16x8 p1, I16x8 p0, I16x8 q0, I16x8 q1, I16x8 limit) {
  const I16x8 inner = q0 - p0;
  const I16x8 step = hn::ShiftRight<3>(p1 - q1 + inner + inner + inner + hn::Set(d16, 4));
  // Equals the scalar formula. With a limit of 10, a step of 6 has a bound of 14 and passes whole,
  // a step of 14 has a bound of 6 and is cut to 6, and a step of 20 has a bound of 0.
  const I16x8 bound = hn::Max(limit + limit - hn::Abs(step), hn::Zero(d16));
  const I16x8 change = hn::Min(hn::Max(step, hn::Neg(bound)), bound);
  return hn::PackSaturated(p0 + change, q0 - change);
}

// The first four samples of four rows, column by column.
HWY_INLINE auto LoadColumns(const uint8_t* src, ptrdiff_t stride) {
  const auto pair = [&](int y) HWY_ATTR {
    return hn::BitCast(d16,
                       hn::InterleaveLower(d8, hn::LoadU(d8, src + y * stride), hn::LoadU(d8, src + (y + 1) * stride)));
  };
  // Each 32-bit lane now holds one column of the four rows.
  return hn::BitCast(d32, hn::InterleaveLower(d16, pair(0), pair(2)));
}

// Copies up to eight rows and filters the edge before their column `edge`. The new samples are merged in registers, as
// two-byte stores would stall the loads that follow.
template <int kRows>
HWY_INLINE void CopyFilteringColumn(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int edge, I16x8 limit) {
  const auto top = LoadColumns(src + edge - 2, stride);
  const auto bottom = kRows > 4 ? LoadColumns(src + 4 * stride + edge - 2, stride) : top;
  // Joins both groups of rows: `p` holds eight p1 and then eight p0, `q` eight q0 and then eight
  // q1. With only four rows the second group repeats the first, and its results are not looked up.
  const U8x16 p = hn::BitCast(d8, hn::InterleaveLower(d32, top, bottom));
  const U8x16 q = hn::BitCast(d8, hn::InterleaveUpper(d32, top, bottom));
  const U8x16 filtered = FilterEdge(WidenLower(p), WidenUpper(p), WidenLower(q), WidenUpper(q), limit);

  // Lanes edge - 1 and edge take the new samples, the others keep the source. The lookup indices
  // start at 0 and 8 and rise by one a row, so row 3 fetches byte 3 for p0 and byte 11 for q0.
  const auto isP0 = hn::Iota(d8, 1) == hn::Set(d8, static_cast<uint8_t>(edge));
  const auto isQ0 = hn::Iota(d8, 0) == hn::Set(d8, static_cast<uint8_t>(edge));
  U8x16 lanes = hn::IfThenElseZero(isQ0, hn::Set(d8, 8));
  for (int y = 0; y < kRows; ++y, lanes += hn::Set(d8, 1)) {
    const U8x16 row =
        hn::IfThenElse(hn::Or(isP0, isQ0), hn::TableLookupBytes(filtered, lanes), hn::LoadU(d8, src + y * stride));
    hn::Store(row, d8, dst + y * DeblockedArea::kStride);
  }
}

void FetchDeblocked(DeblockedArea& area, const uint8_t* src, ptrdiff_t stride, int edgeX, int edgeY, int limit) {
  constexpr int kReach = DeblockedArea::kReach;
  const I16x8 limits = hn::Set(d16, static_cast<int16_t>(limit));
  src -= kReach * stride + kReach;
  if (edgeX != 0) {
    // Twelve rows are done as eight and four. Each store fills the whole 16-byte stride, of which
    // the first twelve bytes are the area proper.
    CopyFilteringColumn<8>(area.Row(0), src, stride, kReach + edgeX, limits);
    CopyFilteringColumn<4>(area.Row(8), src + 8 * stride, stride, kReach + edgeX, limits);
  } else {
    for (int y = 0; y < DeblockedArea::kSize; ++y) hn::Store(hn::LoadU(d8, src + y * stride), d8, area.Row(y));
  }
  if (edgeY == 0) return;

  const int edge = kReach + edgeY;
  U8x16 rows[4];
  // Read back from the area and not from `src`, so that this edge sees what the first filter
  // changed.
  for (int i = 0; i < 4; ++i) rows[i] = hn::Load(d8, area.Row(edge - 2 + i));
  const U8x16 left =
      FilterEdge(WidenLower(rows[0]), WidenLower(rows[1]), WidenLower(rows[2]), WidenLower(rows[3]), limits);
  const U8x16 right =
      FilterEdge(WidenUpper(rows[0]), WidenUpper(rows[1]), WidenUpper(rows[2]), WidenUpper(rows[3]), limits);
  hn::Store(hn::ConcatLowerLower(d8, right, left), d8, area.Row(edge - 1));
  hn::Store(hn::ConcatUpperUpper(d8, right, left), d8, area.Row(edge));
}

// ---- Interpolation ----

HWY_INLINE I8x16 WeightPair(int first, int second) {
  return hn::BitCast(hn::Full128<int8_t>(), hn::Set(d16, BytePair(first, second)));
}

// Eight pairs of neighbours, starting at lane `first`.
HWY_INLINE U8x16 Neighbours(U8x16 row, int first) {
  // Output i is weighted from bytes i and i + 1, counted from `first`.
  alignas(16) static constexpr uint8_t kPairs[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8};
  return hn::TableLookupBytes(row, hn::Load(d8, kPairs) + hn::Set(d8, static_cast<uint8_t>(first)));
}

// The two filters. Each gives eight samples in the lower half, from a row or from kTaps rows, which begin kBefore
// samples before the position.
struct Bilinear {
  static constexpr int kTaps = 2;
  static constexpr int kBefore = 0;

  // Weights are in eighths because 128 would not fit a signed byte. A fraction of 2 with samples
  // 100 and 140 gives (600 + 280 + 4) >> 3 = 110, the same as in 128ths.
  explicit HWY_INLINE Bilinear(int fraction) : weights(WeightPair(8 - fraction, fraction)) {}
  HWY_INLINE U8x16 Across(U8x16 row) const { return Apply(Neighbours(row, 0)); }
  HWY_INLINE U8x16 Down(const U8x16* rows) const { return Apply(hn::InterleaveLower(d8, rows[0], rows[1])); }
  HWY_INLINE U8x16 Apply(U8x16 pairs) const {
    const I16x8 samples = hn::ShiftRight<3>(hn::MulAddPairs(pairs, weights) + hn::Set(d16, 4));
    return hn::PackSaturated(samples, samples);
  }

  I8x16 weights;
};

struct FourTap {
  static constexpr int kTaps = 4;
  static constexpr int kBefore = 1;

  explicit HWY_INLINE FourTap(const int8_t* taps)
      : first(WeightPair(taps[0], taps[1])), second(WeightPair(taps[2], taps[3])) {}
  // The row begins one sample early, so the pairs from 0 and from 2 give output i the samples i -
  // 1 to i + 2. The last output reaches byte 10 of the sixteen loaded.
  HWY_INLINE U8x16 Across(U8x16 row) const { return Apply(Neighbours(row, 0), Neighbours(row, 2)); }
  HWY_INLINE U8x16 Down(const U8x16* rows) const {
    return Apply(hn::InterleaveLower(d8, rows[0], rows[1]), hn::InterleaveLower(d8, rows[2], rows[3]));
  }
  // A sum that saturates would have been clipped to 255 anyway.
  HWY_INLINE U8x16 Apply(U8x16 firstPairs, U8x16 secondPairs) const {
    const I16x8 sum =
        hn::SaturatedAdd(hn::MulAddPairs(firstPairs, first) + hn::Set(d16, 64), hn::MulAddPairs(secondPairs, second));
    const I16x8 samples = hn::ShiftRight<7>(sum);
    return hn::PackSaturated(samples, samples);
  }

  I8x16 first;
  I8x16 second;
};

// `x` and `y` construct the filters, and are null or 0 for a direction without a fraction.
template <typename Filter, typename Setting>
void Interpolate(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, Setting x, Setting y) {
  const auto store = [&](int row, U8x16 samples)
                         HWY_ATTR { hn::StoreU(hn::LowerHalf(samples), dRow, dst + row * dstStride); };
  const auto filterDown = [&](auto loadRow) HWY_ATTR {
    const Filter down(y);
    // Nine rows for two taps, eleven for four. Each is loaded or filtered across once and then
    // shared by the outputs that overlap it.
    U8x16 rows[8 + Filter::kTaps - 1];
    for (int i = 0; i < 8 + Filter::kTaps - 1; ++i) rows[i] = loadRow(i - Filter::kBefore);
    for (int row = 0; row < 8; ++row) store(row, down.Down(rows + row));
  };
  // With both settings absent this would still construct a filter from `y`, so at least one must
  // be given. If `src` is the block inside a `DeblockedArea`, it starts at column 2, and a 16-byte
  // load from the last row ends in the spare row behind it.
  if (!x) return filterDown([&](int row) HWY_ATTR { return hn::LoadU(d8, src + row * srcStride); });

  const Filter across(x);
  const auto filterAcross = [&](int row) HWY_ATTR {
    return across.Across(hn::LoadU(d8, src + row * srcStride - Filter::kBefore));
  };
  if (y) return filterDown(filterAcross);
  for (int row = 0; row < 8; ++row) store(row, filterAcross(row));
}

void Install(Vp6Kernels& kernels) {
  kernels.idctPut = Idct<true>;
  kernels.idctAdd = Idct<false>;
  kernels.addDc = AddDc;
  kernels.fetchDeblocked = FetchDeblocked;
  // One template serves both, as `!x` tests a fraction of 0 and a null pointer alike.
  kernels.filterBilinear = Interpolate<Bilinear, int>;
  kernels.filterFourTap = Interpolate<FourTap, const int8_t*>;
}

}  // namespace
}  // namespace quobrin::vp6::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::vp6 {

// The portable kernels are already in the table when the constructor calls this, so any entry left
// alone remains usable.
void InstallSimdKernels(Vp6Kernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::vp6
#endif
