// Both passes multiply pairs of 16-bit inputs into 32-bit lanes, one lane per column or row. The columns enter in an
// order that leaves the first pass's results paired for the second, which halves the work of transposing. There are no
// forms for sparse blocks: choosing among them costs more in mispredicted branches than they save.
#include "common/arithmetic.h"
#include "common/dsp/idct.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "common/dsp/idct_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using namespace idct;

template <typename V>
using Words = hn::Repartition<int16_t, hn::DFromV<V>>;

// Each 32-bit lane of `pairs` holds two inputs.
template <typename V>
HWY_INLINE V Weigh(V pairs, int first, int second) {
  const V weights = hn::Set(hn::DFromV<V>(), second * 0x10000 + (first & 0xFFFF));
  return hn::MulAddPairs(hn::BitCast(Words<V>(), pairs), hn::BitCast(Words<V>(), weights));
}

template <Pass kPass, typename V>
HWY_INLINE V Rotate(V value) {
  constexpr int kShift = 8 - kPass.guard;
  const hn::DFromV<V> d;
  if constexpr (kPass.guard > 0) value = hn::ShiftRight<kPass.guard>(value);
  return hn::ShiftRight<kShift>(hn::Add(hn::Mul(value, hn::Set(d, kSqrtHalf)), hn::Set(d, 1 << (kShift - 1))));
}

// Takes the frequencies paired as 0 and 4, 1 and 7, 2 and 6, 3 and 5 and gives eight results; or, in a halved
// direction, as 0 and 2, 1 and 3 and gives the four even ones. The results are rounded but not yet shifted.
template <Pass kPass, int kSize, typename V>
HWY_INLINE void Transform(const V* pairs, V* out) {
  const V rounding = hn::Set(hn::DFromV<V>(), 1 << (kPass.shift - 1));
  if constexpr (kSize == 8) {
    const V sum04 = hn::Add(Weigh(pairs[0], kW4, kW4), rounding);
    const V difference04 = hn::Add(Weigh(pairs[0], kW4, -kW4), rounding);
    const V sum26 = Weigh(pairs[2], kW2, kW6);
    const V difference26 = Weigh(pairs[2], kW6, -kW2);
    const V even[] = {hn::Add(sum04, sum26), hn::Add(difference04, difference26), hn::Sub(difference04, difference26),
                      hn::Sub(sum04, sum26)};

    const V sum17 = Weigh(pairs[1], kW1, kW7);
    const V difference17 = Weigh(pairs[1], kW7, -kW1);
    const V sum35 = Weigh(pairs[3], kW3, kW5);
    const V difference35 = Weigh(pairs[3], -kW5, kW3);
    const V a = hn::Sub(sum17, sum35);
    const V b = hn::Sub(difference17, difference35);
    const V odd[] = {hn::Add(sum17, sum35), Rotate<kPass>(hn::Add(a, b)), Rotate<kPass>(hn::Sub(a, b)),
                     hn::Add(difference17, difference35)};
    for (int i = 0; i < 4; ++i) {
      out[i] = hn::Add(even[i], odd[i]);
      out[7 - i] = hn::Sub(even[i], odd[i]);
    }
  } else {
    out[0] = hn::Add(Weigh(pairs[0], kW4, kW2), Weigh(pairs[1], kW1, kW3));
    out[1] = hn::Add(Weigh(pairs[0], kW4, -kW6), Rotate<kPass>(Weigh(pairs[1], kW1 - kW7, -kW3 - kW5)));
    out[2] = hn::Sub(Weigh(pairs[0], kW4, -kW2), Weigh(pairs[1], kW7, -kW5));
    out[3] = hn::Sub(Weigh(pairs[0], kW4, kW6), Rotate<kPass>(Weigh(pairs[1], kW1 + kW7, kW5 - kW3)));
    for (int i = 0; i < 4; ++i) out[i] = hn::Add(out[i], rounding);
  }
}

constexpr std::array<int, 8> PairedOrder(int size) {
  return size == 8 ? std::array{0, 4, 1, 7, 2, 6, 3, 5} : std::array{0, 2, 1, 3, 0, 0, 0, 0};
}

// Two byte shuffles, each of which brings four columns in paired order to the front.
template <int kWidth>
alignas(32) constexpr std::array<uint8_t, 32> kColumnShuffles = [] {
  std::array<uint8_t, 32> shuffles = {};
  for (int i = 0; i < 16; ++i) shuffles[i / 8 * 16 + i % 8] = 2 * PairedOrder(kWidth)[i / 2] + i % 2;
  return shuffles;
}();

template <IdctOutput kOutput, int kWidth, int kHeight>
struct SimdIdct {
  // A "quad" is four columns or rows. With 256 bits, a pass takes both quads of its lanes at once: the column pass
  // when there are eight columns, the row pass when there are eight rows.
  static constexpr bool kWide = HWY_TARGET == HWY_AVX2;
  static constexpr int kColumnQuads = kWide && kWidth == 8 ? 2 : 1;
  static constexpr int kRowQuads = kWide && kHeight == 8 ? 2 : 1;
  template <int kQuads>
  using D32 = hn::FixedTag<int32_t, 4 * kQuads>;
  using ColumnV = hn::Vec<D32<kColumnQuads>>;
  using RowV = hn::Vec<D32<kRowQuads>>;
  using RowBytes = hn::FixedTag<uint8_t, kWidth>;

  // Gives two pairs of columns for each quad of rows.
  static HWY_INLINE void TransformColumns(const CoefficientBlock& block, int quad, ColumnV (&out)[kHeight / 4][2]) {
    using D = D32<kColumnQuads>;
    using D16 = hn::Repartition<int16_t, D>;
    using D8 = hn::Repartition<uint8_t, D>;
    constexpr std::array kRows = PairedOrder(kHeight);
    const auto shuffle = hn::Load(D8(), kColumnShuffles<kWidth>.data() + 16 * quad);
    const auto load = [&](int row) HWY_ATTR {
      return hn::BitCast(D16(), hn::TableLookupBytes(hn::LoadDup128(D16(), block.data() + 8 * row), shuffle));
    };
    ColumnV pairs[kHeight / 2];
    for (int i = 0; i < kHeight / 2; ++i) {
      pairs[i] = hn::BitCast(D(), hn::InterleaveLower(D16(), load(kRows[2 * i]), load(kRows[2 * i + 1])));
    }
    ColumnV rows[kHeight];
    Transform<kColumnPass, kHeight>(pairs, rows);
    const auto pack = [&](int upper, int lower) HWY_ATTR {
      constexpr int kShift = kColumnPass.shift;
      return hn::BitCast(D(),
                         hn::PackSaturated(hn::ShiftRight<kShift>(rows[upper]), hn::ShiftRight<kShift>(rows[lower])));
    };
    for (int i = 0; i < kHeight / 4; ++i) {
      hn::Deinterleave32(pack(4 * i, 4 * i + 1), pack(4 * i + 2, 4 * i + 3), out[i][0], out[i][1]);
    }
  }

  // The first kWidth bytes.
  template <typename V>
  static HWY_INLINE void StoreRow(V bytes, uint8_t* dst) {
    if constexpr (hn::MaxLanes(hn::DFromV<V>()) > kWidth) {
      StoreRow(hn::LowerHalf(bytes), dst);
    } else {
      hn::StoreU(bytes, RowBytes(), dst);
    }
  }

  // Writes the low kWidth lanes of each 128 bits to a row, and with two quads the upper ones four rows below.
  static HWY_INLINE void WriteRow(uint8_t* dst, ptrdiff_t stride,
                                  hn::Vec<hn::Repartition<int16_t, D32<kRowQuads>>> values) {
    if constexpr (kRowQuads == 2) {
      const hn::Full128<uint8_t> both;
      const hn::Half<decltype(both)> half;
      uint8_t* const lower = dst + 4 * stride;
      if constexpr (kOutput == IdctOutput::kAdd) {
        const auto load = [&](const uint8_t* row) HWY_ATTR {
          if constexpr (kWidth == 8) {
            return hn::LoadU(half, row);
          } else {
            return hn::ZeroExtendVector(half, hn::LoadU(RowBytes(), row));
          }
        };
        values =
            hn::Add(values, hn::PromoteTo(hn::DFromV<decltype(values)>(), hn::Combine(both, load(lower), load(dst))));
      }
      const auto bytes = hn::PackSaturated(values, values);
      StoreRow(hn::LowerHalf(bytes), dst);
      StoreRow(hn::UpperHalf(both, bytes), lower);
    } else if constexpr (kWidth == 4) {
      WriteSamples(dst, hn::LowerHalf(values));
    } else {
      WriteSamples(dst, values);
    }
  }

  template <typename Row>
  static HWY_INLINE void WriteSamples(uint8_t* dst, Row values) {
    if constexpr (kOutput == IdctOutput::kAdd) {
      values = hn::Add(values, hn::PromoteTo(hn::DFromV<Row>(), hn::LoadU(RowBytes(), dst)));
    }
    hn::StoreU(hn::DemoteTo(RowBytes(), values), RowBytes(), dst);
  }

  static HWY_INLINE void TransformRows(uint8_t* dst, ptrdiff_t stride, const RowV* pairs) {
    using D = D32<kRowQuads>;
    using D16 = hn::Repartition<int16_t, D>;
    RowV columns[kWidth];
    Transform<kRowPass, kWidth>(pairs, columns);
    // Two neighbouring samples to a lane, so that a transposition of four by four lanes gives rows.
    RowV twos[4];
    for (int i = 0; i < 4; ++i) {
      const RowV left = hn::ShiftRight<kRowPass.shift>(columns[2 * i % kWidth]);
      const RowV right = hn::ShiftRight<kRowPass.shift - 16>(columns[(2 * i + 1) % kWidth]);
      twos[i] = hn::BitCast(D(), hn::OddEven(hn::BitCast(D16(), right), hn::BitCast(D16(), left)));
    }
    const hn::Repartition<int64_t, D> d64;
    const auto write = [&](int row, RowV left, RowV right) HWY_ATTR {
      const auto left64 = hn::BitCast(d64, left);
      const auto right64 = hn::BitCast(d64, right);
      WriteRow(dst + row * stride, stride, hn::BitCast(D16(), hn::InterleaveLower(d64, left64, right64)));
      WriteRow(dst + (row + 1) * stride, stride, hn::BitCast(D16(), hn::InterleaveUpper(d64, left64, right64)));
    };
    write(0, hn::InterleaveLower(D(), twos[0], twos[1]), hn::InterleaveLower(D(), twos[2], twos[3]));
    write(2, hn::InterleaveUpper(D(), twos[0], twos[1]), hn::InterleaveUpper(D(), twos[2], twos[3]));
  }

  // The 128 bits of a pair of columns for a quad of rows.
  static HWY_INLINE hn::Vec<D32<1>> Quad(const ColumnV (&columns)[kWidth / 4 / kColumnQuads][kHeight / 4][2],
                                         int columnQuad, int rowQuad, int pair) {
    if constexpr (kColumnQuads == 2) {
      const ColumnV both = columns[0][rowQuad][pair];
      return columnQuad == 0 ? hn::LowerHalf(both) : hn::UpperHalf(D32<1>(), both);
    } else {
      return columns[columnQuad][rowQuad][pair];
    }
  }

  static HWY_FLATTEN void Full(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
    ColumnV columns[kWidth / 4 / kColumnQuads][kHeight / 4][2];
    for (int quad = 0; quad < kWidth / 4 / kColumnQuads; ++quad) TransformColumns(block, quad, columns[quad]);
    for (int rowQuad = 0; rowQuad < kHeight / 4; rowQuad += kRowQuads) {
      RowV pairs[kWidth / 2];
      for (int i = 0; i < kWidth / 2; ++i) {
        const auto quad = [&](int offset) HWY_ATTR { return Quad(columns, i / 2, rowQuad + offset, i % 2); };
        if constexpr (kColumnQuads == 2 && kRowQuads == 2) {
          // One shuffle across the halves, where the general form would take three.
          const ColumnV upper = columns[0][1][i % 2];
          const ColumnV lower = columns[0][0][i % 2];
          pairs[i] = i < 2 ? hn::ConcatLowerLower(D32<kRowQuads>(), upper, lower)
                           : hn::ConcatUpperUpper(D32<kRowQuads>(), upper, lower);
        } else if constexpr (kRowQuads == 2) {
          pairs[i] = hn::Combine(D32<kRowQuads>(), quad(1), quad(0));
        } else {
          pairs[i] = quad(0);
        }
      }
      TransformRows(dst + 4 * rowQuad * stride, stride, pairs);
    }
    const hn::CappedTag<int16_t, 16> d;
    // Left as a loop, this becomes a string instruction that takes as long as the transform.
#pragma GCC unroll 8
    for (size_t i = 0; i < block.size(); i += hn::MaxLanes(d)) hn::Store(hn::Zero(d), d, block.data() + i);
  }

  static void Dc(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
    const int value = DcSample(block[0]);
    block[0] = 0;
    const auto raise = hn::Set(RowBytes(), ClipPixel(value));
    const auto lower = hn::Set(RowBytes(), ClipPixel(-value));
    for (int y = 0; y < kHeight; ++y, dst += stride) {
      if constexpr (kOutput == IdctOutput::kAdd) {
        hn::StoreU(hn::SaturatedSub(hn::SaturatedAdd(hn::LoadU(RowBytes(), dst), raise), lower), RowBytes(), dst);
      } else {
        hn::StoreU(raise, RowBytes(), dst);
      }
    }
  }
};

void Install(IdctKernels& kernels) { kernels.Install<SimdIdct>(); }

}  // namespace
}  // namespace quobrin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin {

void InstallSimdKernels(IdctKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin
#endif
