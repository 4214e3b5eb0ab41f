/*
 * Runs the inverse transforms of 8x8 blocks in vector code, which is compiled anew for each target
 * and entered into the kernel table for the level asked for. A transform loads its coefficients
 * and clears them, runs the row pass with one column in each line, transposes, runs the column
 * pass with one row in each line, and stores the rows or adds them to the prediction. The WMV3
 * path stays in 16-bit lanes and halves the scale of its second pass, while the DCT path widens to
 * 32 bits and narrows only at the end.
 */
#include "wmv/dsp/transform.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it has to name this very
// file.
#define HWY_TARGET_INCLUDE "wmv/dsp/transform_simd.cpp"
#include <hwy/foreach_target.h>

#include "wmv/dsp/lanes.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::wmv::HWY_NAMESPACE {
namespace {

using Row = Groups<1>;
using Samples = Row::WordVector;
constexpr Row::Words kSamples;

enum class Pass { kRows, kColumns };

// Eight neighbouring values in memory are one column, so a row pass over these vectors transforms
// eight rows at once, one per lane. Each load is followed by a store of zeros, which leaves the
// block empty for its next use.
HWY_INLINE void TakeCoefficients(CoefBlock& coefs, Samples (&columns)[8]) {
  for (int x = 0; x < 8; ++x) {
    columns[x] = hn::Load(kSamples, coefs.values + 8 * x);
    hn::Store(hn::Zero(kSamples), kSamples, coefs.values + 8 * x);
  }
}

template <TransformOutput kOutput>
HWY_INLINE void StoreRow(uint8_t* dst, Samples row) {
  if constexpr (kOutput == TransformOutput::kPutSigned) {
    row = row + Splat(row, 128);
  } else if constexpr (kOutput != TransformOutput::kPut) {
    // The addition saturates because a residual near 32767 plus a sample would wrap to a negative
    // number, and the clip below would then give black instead of white.
    row = hn::SaturatedAdd(row, Row::Widen(Row::LoadExact(dst, 0)));
  }
  Row::Store(Row::Clip(row), dst, 0);
}

// Writes the sums from the front and the differences from the back: with four pairs, x[0] and x[7]
// both come from even[0] and odd[0]. Callers pass arrays of finished values computed from x, so
// overwriting x here is harmless.
template <int kCount, typename V>
HWY_INLINE void Butterfly(V* x, const V (&even)[kCount], const V (&odd)[kCount]) {
  for (int k = 0; k < kCount; ++k) {
    x[k] = even[k] + odd[k];
    x[2 * kCount - 1 - k] = even[k] - odd[k];
  }
}

// ---- WMV3, in 16-bit lanes ----

HWY_INLINE void Vc1Rows8(Samples* x) {
  const Samples sum = Times(12, x[0] + x[4]);
  const Samples difference = Times(12, x[0] - x[4]);
  const Samples outer = Times(16, x[2]) + Times(6, x[6]);
  const Samples inner = Times(6, x[2]) - Times(16, x[6]);
  Butterfly<4>(x, {sum + outer, difference + inner, difference - inner, sum - outer},
               {Times(16, x[1]) + Times(15, x[3]) + Times(9, x[5]) + Times(4, x[7]),
                Times(15, x[1]) - Times(4, x[3]) - Times(16, x[5]) - Times(9, x[7]),
                Times(9, x[1]) - Times(16, x[3]) + Times(4, x[5]) + Times(15, x[7]),
                Times(4, x[1]) - Times(9, x[3]) + Times(15, x[5]) - Times(16, x[7])});
}

HWY_INLINE void Vc1Rows4(Samples* x) {
  Butterfly<2>(x, {Times(17, x[0] + x[2]), Times(17, x[0] - x[2])},
               {Times(22, x[1]) + Times(10, x[3]), Times(10, x[1]) - Times(22, x[3])});
}

// The second pass works at half scale to fit 16 bits. Halving the odd weights' remainders before they are added or
// subtracted gives the standard's extra rounding of the lower four rows.
HWY_INLINE void Vc1Columns8(Samples* x) {
  const Samples sum = Times(6, x[0] + x[4]);
  const Samples difference = Times(6, x[0] - x[4]);
  const Samples outer = Times(8, x[2]) + Times(3, x[6]);
  const Samples inner = Times(3, x[2]) - Times(8, x[6]);
  // Half of 15 is 7 and a half, and half of 9 is 4 and a half. The loose halves of a pair are
  // added before the shift, so that they lose at most one half together. The weight -9 becomes -5
  // plus a half, which gives both remainders the same sign: for x[1] = x[7] = 1, 15 - 9 = 6 turns
  // into 7 - 5 + 1 = 3.
  const Samples half17 = hn::ShiftRight<1>(x[1] + x[7]);
  const Samples half35 = hn::ShiftRight<1>(x[3] + x[5]);
  Butterfly<4>(x, {sum + outer, difference + inner, difference - inner, sum - outer},
               {Times(8, x[1]) + Times(7, x[3]) + Times(4, x[5]) + Times(2, x[7]) + half35,
                Times(7, x[1]) - Times(2, x[3]) - Times(8, x[5]) - Times(5, x[7]) + half17,
                Times(4, x[1]) - Times(8, x[3]) + Times(2, x[5]) + Times(7, x[7]) + half17,
                Times(2, x[1]) - Times(5, x[3]) + Times(7, x[5]) - Times(8, x[7]) + half35});
}

HWY_INLINE void Vc1Columns4(Samples* x) {
  // Half of 17 is 8 and a half, hence eight times the value plus its half. A sum of 3 gives 24 + 1
  // = 25, and the lost half lies below what the final shift keeps.
  const Samples sum = x[0] + x[2];
  const Samples difference = x[0] - x[2];
  Butterfly<2>(x, {Times(8, sum) + hn::ShiftRight<1>(sum), Times(8, difference) + hn::ShiftRight<1>(difference)},
               {Times(11, x[1]) + Times(5, x[3]), Times(5, x[1]) - Times(11, x[3])});
}

template <int kPoints, Pass kPass>
HWY_INLINE void Vc1Pass(Samples (&lines)[8]) {
  // The pass ends with a multiplication by 0x8000 >> n, which equals adding half of 2^n and
  // shifting right by n. With n = 3 for rows, a lone first coefficient of 64 becomes 12 * 64 = 768
  // and then 96. The columns work at half scale, so 6 rather than 7 is their shift: 6 * 96 = 576,
  // plus 32, gives 9.
  constexpr bool kRows = kPass == Pass::kRows;
  if constexpr (kPoints == 8) {
    kRows ? Vc1Rows8(lines) : Vc1Columns8(lines);
  } else {
    // Two separate transforms of four points lie side by side in the eight lines.
    for (int first = 0; first < 8; first += 4) kRows ? Vc1Rows4(lines + first) : Vc1Columns4(lines + first);
  }
  // A rounding shift that cannot overflow.
  for (Samples& line : lines) line = hn::MulFixedPoint15(line, Splat(line, 0x8000 >> (kRows ? 3 : 6)));
}

template <TransformType kType>
HWY_INLINE void Vc1Passes(CoefBlock& coefs, Samples (&lines)[8]) {
  // The lines hold columns until the transposition and rows after it. The width of the type
  // therefore selects the first pass and its height the second.
  TakeCoefficients(coefs, lines);
  Vc1Pass<WidthOf(kType), Pass::kRows>(lines);
  hn::Transpose8x8(lines);
  Vc1Pass<HeightOf(kType), Pass::kColumns>(lines);
}

// ---- The DCT, in 32-bit lanes: a line is one vector or two ----

using Wide = hn::FixedTag<int32_t, 4 * kMaxGroups>;
using WideVector = hn::Vec<Wide>;
// With two 128-bit groups a vector has eight lanes and holds a whole line; with one group it has
// four, and the line needs two parts.
constexpr int kParts = 2 / kMaxGroups;
using WideBlock = WideVector[kParts][8];

template <int kShift>
HWY_INLINE WideVector RoundShift(WideVector value) {
  // The rounding term is written as 1 << kShift >> 1 so that it becomes 0 for a shift of 0, where
  // 1 << (kShift - 1) would be undefined.
  return hn::ShiftRight<kShift>(value + Splat(value, 1 << kShift >> 1));
}

// a * u + b * v and b * u - a * v, with three products.
struct Rotation {
  WideVector sum;
  WideVector difference;
};

template <int kShift>
HWY_INLINE Rotation Rotate(int a, int b, WideVector u, WideVector v) {
  // Rounding is added to the shared product and so reaches both results. For a = 5, b = 2, u = 3,
  // v = 1 the product is 8, the sum 8 + 3 * 3 = 17 and the difference 8 - 7 * 1 = 1.
  const WideVector shared = Times(b, u + v) + Splat(u, 1 << kShift >> 1);
  return {hn::ShiftRight<kShift>(shared + Times(a - b, u)), hn::ShiftRight<kShift>(shared - Times(a + b, v))};
}

// The results are rounded but not yet shifted.
template <int kProductShift>
HWY_INLINE void Idct8(WideVector* x, WideVector rounding) {
  const auto [a, b] = Rotate<kProductShift>(kW1, kW7, x[1], x[7]);
  const auto [c, d] = Rotate<kProductShift>(kW5, kW3, x[5], x[3]);
  const auto [f, e] = Rotate<kProductShift>(kW2, kW6, x[2], x[6]);
  // The first and fifth inputs carry a weight of 2^11, less the bits that the products of the
  // other inputs have already dropped, so that all terms meet at one scale. `rounding` goes into
  // the even half only, because the odd half is subtracted in four of the outputs.
  const WideVector sum = hn::ShiftLeft<11 - kProductShift>(x[0] + x[4]) + rounding;
  const WideVector difference = hn::ShiftLeft<11 - kProductShift>(x[0] - x[4]) + rounding;
  Butterfly<4>(x, {sum + f, difference + e, difference - e, sum - f},
               {a + c, RoundShift<8>(Times(kInverseSqrt2, (a - c) + (b - d))),
                RoundShift<8>(Times(kInverseSqrt2, (a - c) - (b - d))), b + d});
}

HWY_INLINE void Idct4(WideVector* x, WideVector rounding) {
  const auto [outer, inner] = Rotate<0>(kV1, kV3, x[1], x[3]);
  Butterfly<2>(x, {Times(kV2, x[0] + x[2]) + rounding, Times(kV2, x[0] - x[2]) + rounding}, {outer, inner});
}

// With `kWrap`, only the low 16 bits of the results count.
template <int kPoints, Pass kPass, bool kWrap>
HWY_INLINE void IdctPass(WideBlock& block) {
  constexpr bool kRows = kPass == Pass::kRows;
  constexpr int kShift = kPoints == 8 ? (kRows ? 8 : 14) : (kRows ? 7 : 16);
  const WideVector rounding = hn::Set(Wide(), 1 << (kShift - 1));
  for (auto& lines : block) {
    if constexpr (kPoints == 8) {
      Idct8<kRows ? 0 : 3>(lines, rounding);
    } else {
      Idct4(lines, rounding);
      Idct4(lines + 4, rounding);
    }
    for (WideVector& line : lines) {
      // Shifting left first drops the bits above the 16 that count, and the arithmetic shift back
      // extends the sign. A result of 40000 thus becomes -25536, as in 16-bit storage, and the
      // saturating pack in Narrow leaves it alone.
      line = kWrap ? hn::ShiftRight<16>(hn::ShiftLeft<16 - kShift>(line)) : hn::ShiftRight<kShift>(line);
    }
  }
}

// In each 128-bit block by itself.
HWY_INLINE void Transpose4x4(WideVector* lines) {
  const Wide d32;
  const hn::Repartition<int64_t, Wide> d64;
  // Interleaving 32-bit lanes pairs a0 b0 a1 b1 and c0 d0 c1 d1; interleaving 64-bit lanes then
  // joins a0 b0 c0 d0. All four lines are read before the first is written.
  const auto low01 = hn::BitCast(d64, hn::InterleaveLower(d32, lines[0], lines[1]));
  const auto low23 = hn::BitCast(d64, hn::InterleaveLower(d32, lines[2], lines[3]));
  const auto high01 = hn::BitCast(d64, hn::InterleaveUpper(d32, lines[0], lines[1]));
  const auto high23 = hn::BitCast(d64, hn::InterleaveUpper(d32, lines[2], lines[3]));
  lines[0] = hn::BitCast(d32, hn::InterleaveLower(d64, low01, low23));
  lines[1] = hn::BitCast(d32, hn::InterleaveUpper(d64, low01, low23));
  lines[2] = hn::BitCast(d32, hn::InterleaveLower(d64, high01, high23));
  lines[3] = hn::BitCast(d32, hn::InterleaveUpper(d64, high01, high23));
}

HWY_INLINE void Transpose(WideBlock& block) {
  for (auto& lines : block) {
    Transpose4x4(lines);
    Transpose4x4(lines + 4);
  }
  // The four quarters are transposed by now, so it remains to swap the upper right one with the
  // lower left one.
  for (int k = 0; k < 4; ++k) {
    const WideVector lower = block[0][k + 4];
#if HWY_TARGET == HWY_AVX2
    // This line needs the old upper half of block[0][k], so it has to come before the next one
    // overwrites it.
    block[0][k + 4] = hn::ConcatUpperUpper(Wide(), lower, block[0][k]);
    block[0][k] = hn::ConcatLowerLower(Wide(), lower, block[0][k]);
#else
    block[0][k + 4] = block[1][k];
    block[1][k] = lower;
#endif
  }
}

HWY_INLINE Samples Narrow(const WideBlock& block, int line) {
#if HWY_TARGET == HWY_AVX2
  // Packing two half vectors keeps the lanes in order, whereas a 256-bit pack would work within
  // each 128-bit block.
  return hn::PackSaturated(hn::LowerHalf(block[0][line]), hn::UpperHalf(hn::Half<Wide>(), block[0][line]));
#else
  return hn::PackSaturated(block[0][line], block[1][line]);
#endif
}

struct SimdTransforms {
  template <TransformType kType, TransformOutput kOutput>
  static void Idct(uint8_t* dst, ptrdiff_t stride, CoefBlock& coefs) {
    WideBlock block;
    for (int x = 0; x < 8; ++x) {
      for (int part = 0; part < kParts; ++part) {
        block[part][x] = hn::PromoteTo(Wide(), hn::Load(hn::Rebind<int16_t, Wide>(), coefs.values + 8 * x + 4 * part));
      }
      // This store clears all eight values, so it has to follow the loads of both parts.
      hn::Store(hn::Zero(kSamples), kSamples, coefs.values + 8 * x);
    }
    IdctPass<WidthOf(kType), Pass::kRows, false>(block);
    if constexpr (kOutput == TransformOutput::kAddNarrow) {
      for (auto& lines : block) {
        // Limits the values between the passes to 16 bits by saturation, so that 40000 goes on as
        // 32767.
        for (WideVector& line : lines) line = hn::Clamp(line, Splat(line, INT16_MIN), Splat(line, INT16_MAX));
      }
    }
    Transpose(block);
    IdctPass<HeightOf(kType), Pass::kColumns, kOutput != TransformOutput::kPut>(block);
    for (int y = 0; y < 8; ++y) StoreRow<kOutput>(dst + y * stride, Narrow(block, y));
  }

  template <TransformType kType, TransformOutput kOutput>
  static void Vc1Transform(uint8_t* dst, ptrdiff_t stride, CoefBlock& coefs) {
    Samples rows[8];
    Vc1Passes<kType>(coefs, rows);
    for (int y = 0; y < 8; ++y) StoreRow<kOutput>(dst + y * stride, rows[y]);
  }

  // Delivers the signed results unclipped and without an offset of 128.
  static void Vc1Transform8x8Int16(SignedBlock& dst, CoefBlock& coefs) {
    Samples rows[8];
    Vc1Passes<kTransform8x8>(coefs, rows);
    for (int y = 0; y < 8; ++y) hn::Store(rows[y], kSamples, dst.rows[y]);
  }

  static void AddDc(uint8_t* dst, ptrdiff_t stride, int residual) {
    // Unsigned samples cannot take a negative addend, so the residual is split into two amounts,
    // at least one of which is 0. For -5 they are 0 and 5, and a sample of 3 ends at 0. The
    // residual and its negative both have to fit in 16 bits.
    const auto up = Row::Clip(hn::Set(kSamples, static_cast<int16_t>(residual)));
    const auto down = Row::Clip(hn::Set(kSamples, static_cast<int16_t>(-residual)));
    for (int y = 0; y < 8; ++y, dst += stride) {
      Row::Store(hn::SaturatedSub(hn::SaturatedAdd(Row::LoadExact(dst, 0), up), down), dst, 0);
    }
  }
};

void Install(TransformKernels& kernels) { kernels.Install<SimdTransforms>(); }

}  // namespace
}  // namespace quobrin::wmv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::wmv {

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::wmv
#endif
