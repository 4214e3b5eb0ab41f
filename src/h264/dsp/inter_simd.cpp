/*
 * Interpolates and weights blocks two rows at a time with Highway vectors, compiled once for each
 * instruction set. A luma kernel with a fraction wraps a Source in a stream of half or averaged
 * samples and calls Next for each pair of rows, which StoreRows writes or averages into the
 * destination. The streams carry filtered rows from one call to the next, so they must be read
 * from the top down without gaps. ForStrips spreads luma and weighted blocks over the 128-bit
 * blocks of a vector, while chroma interpolation gives them a plane each. Install enters the
 * kernels in the table.
 */
#include "h264/dsp/inter.h"

#undef HWY_TARGET_INCLUDE
// Highway includes the file again for each target, so this path has to name this very file.
#define HWY_TARGET_INCLUDE "h264/dsp/inter_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::h264::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Each 128-bit block of a vector works on a strip eight samples wide. With two blocks, the second strip is the right
// half of a wide luma block, the lower half of a narrow one, or the Cr plane.
constexpr hn::ScalableTag<uint8_t> kBytes;
constexpr hn::ScalableTag<int16_t> kWords;
constexpr bool kTwoStrips = hn::MaxLanes(kBytes) == 32;
using Bytes = hn::Vec<decltype(kBytes)>;
using Words = hn::Vec<decltype(kWords)>;

#if HWY_TARGET == HWY_AVX2
// Combine takes the upper half first, hence the swapped arguments.
HWY_INLINE Bytes Join(hn::U8x16 first, hn::U8x16 second) { return hn::Combine(kBytes, second, first); }
HWY_INLINE hn::U8x16 FirstStrip(Bytes strips) { return hn::LowerHalf(strips); }
HWY_INLINE hn::U8x16 SecondStrip(Bytes strips) { return hn::UpperHalf(hn::Full128<uint8_t>(), strips); }
// From two rows of each strip to the two whole rows, and back.
HWY_INLINE Bytes SwapMiddle(Bytes strips) { return hn::SwapMiddleQuarters(strips); }
#else
// With one block the second strip is dropped here, and the kernels loop over strips or planes
// instead.
HWY_INLINE Bytes Join(hn::U8x16 first, hn::U8x16 /*second*/) { return first; }
HWY_INLINE hn::U8x16 FirstStrip(Bytes strips) { return strips; }
HWY_INLINE hn::U8x16 SecondStrip(Bytes strips) { return strips; }
HWY_INLINE Bytes SwapMiddle(Bytes strips) { return strips; }
#endif

// With one strip there may be no memory at the second's place: Cr has no plane after it.
HWY_INLINE const uint8_t* SecondStripOf(const uint8_t* first, ptrdiff_t toSecond) {
  return kTwoStrips ? first + toSecond : first;
}

// Steps down the rows of the strips.
struct Source {
  HWY_INLINE Source At(int x, int y) const { return {first + y * stride + x, stride, toSecond}; }

  // Sixteen bytes are loaded although a filtered strip needs at most 13: eight samples and five
  // more for the taps. Each call moves on by a row, so the order of calls decides which row is
  // which.
  HWY_INLINE Bytes NextRow() {
    const uint8_t* const row = std::exchange(first, first + stride);
    return Join(hn::LoadFirstBytes<16>(row), hn::LoadFirstBytes<16>(SecondStripOf(row, toSecond)));
  }

  // Results have this form too: eight samples of one row, then eight of the next.
  HWY_INLINE Bytes NextRows() {
    // Kept in a variable because both calls advance the source, and the upper row has to be read
    // first.
    const Bytes upper = NextRow();
    return hn::InterleaveLowerAs<uint64_t>(upper, NextRow());
  }

  const uint8_t* first;
  ptrdiff_t stride;
  // The distance from the first strip to the second, in bytes.
  ptrdiff_t toSecond;
};

template <int kWidth>
HWY_INLINE Bytes LoadRows(const uint8_t* dst, ptrdiff_t stride, ptrdiff_t toSecond) {
  if constexpr (kWidth == 16) {
    // Joined, each block holds one whole row. The swap gives the first block the left halves of
    // both rows and the second the right halves, the form the filters produce.
    return SwapMiddle(Join(hn::LoadFirstBytes<16>(dst), hn::LoadFirstBytes<16>(dst + stride)));
  } else {
    const uint8_t* const second = SecondStripOf(dst, toSecond);
    return Join(hn::LoadHalves<kWidth>(dst, dst + stride), hn::LoadHalves<kWidth>(second, second + stride));
  }
}

template <Blend kBlend, int kWidth>
HWY_INLINE void StoreRows(Bytes rows, uint8_t* dst, ptrdiff_t stride, ptrdiff_t toSecond) {
  if constexpr (kWidth == 16) {
    // The swap is its own inverse, so this restores whole rows before they are averaged or stored.
    rows = SwapMiddle(rows);
    if constexpr (kBlend == Blend::kAverage) {
      rows = hn::AverageRound(rows, Join(hn::LoadFirstBytes<16>(dst), hn::LoadFirstBytes<16>(dst + stride)));
    }
    hn::StoreFirstBytes<16>(FirstStrip(rows), dst);
    hn::StoreFirstBytes<16>(SecondStrip(rows), dst + stride);
  } else {
    // Both strips are loaded before either is stored. A block of two rows, whose strips coincide,
    // is therefore averaged only once.
    if constexpr (kBlend == Blend::kAverage) rows = hn::AverageRound(rows, LoadRows<kWidth>(dst, stride, toSecond));
    hn::StoreHalves<kWidth>(FirstStrip(rows), dst, dst + stride);
    // With one strip nothing may be written there, since the register holds no samples for that
    // place.
    if constexpr (kTwoStrips) hn::StoreHalves<kWidth>(SecondStrip(rows), dst + toSecond, dst + toSecond + stride);
  }
}

// Pairs each of the eight samples from kFirst on with the next.
template <uint8_t kFirst>
HWY_INLINE Bytes Pairs(Bytes row) {
  alignas(16) static constexpr uint8_t kOrder[] = {
      kFirst,     kFirst + 1, kFirst + 1, kFirst + 2, kFirst + 2, kFirst + 3, kFirst + 3, kFirst + 4,
      kFirst + 4, kFirst + 5, kFirst + 5, kFirst + 6, kFirst + 6, kFirst + 7, kFirst + 7, kFirst + 8};
  // The lookup works within each 128-bit block, so both get the same order. With kFirst = 2 the
  // pairs are bytes 2 and 3, 3 and 4, up to 9 and 10.
  return hn::TableLookupBytes(row, hn::LoadDup128(kBytes, kOrder));
}

// An aligned load. It relies on the struct's alignment and on each Lanes member filling 32 bytes,
// so a smaller member placed before them would break it.
HWY_INLINE Words Constant(const InterConstants::Lanes& lanes) { return hn::Load(kWords, lanes.data()); }

// Of each pair of neighbouring bytes, by the weights that a constant holds.
HWY_INLINE Words Weigh(Bytes pairs, const InterConstants::Lanes& weights) {
  return hn::MulAddPairs(pairs, hn::BitCast(hn::ScalableTag<int8_t>(), Constant(weights)));
}

HWY_INLINE Words SixTaps(Bytes outerBefore, Bytes middle, Bytes outerAfter) {
  const InterConstants& c = kInterConstants;
  // For 8-bit samples the sum lies between -10 * 255 = -2550 and 42 * 255 = 10710, so 16 bits hold
  // it.
  return hn::Add(hn::Add(Weigh(outerBefore, c.outerTapsBefore), Weigh(middle, c.middleTaps)),
                 Weigh(outerAfter, c.outerTapsAfter));
}

// The row begins two samples before the first.
HWY_INLINE Words HorizontalTaps(Bytes row) { return SixTaps(Pairs<0>(row), Pairs<2>(row), Pairs<4>(row)); }

template <int kShift>
HWY_INLINE Bytes Narrow(Words upper, Words lower) {
  static_assert(kShift == 5 || kShift == 6);
  const Words scale = Constant(kShift == 5 ? kInterConstants.scaleBy32 : kInterConstants.scaleBy64);
  // The multiplication rounds to nearest, as in (sum + 16) >> 5: a sum of 3216 becomes 101.
  // Packing then clips to 0 to 255 and puts the upper row in the low half of each block.
  return hn::PackSaturated(hn::MulFixedPoint15(upper, scale), hn::MulFixedPoint15(lower, scale));
}

// The four kinds of sample, each as a stream of pairs of rows.
struct WholeSamples {
  HWY_INLINE Bytes Next() { return source.NextRows(); }

  Source source;
};

struct HorizontalHalves {
  // The first tap lies two samples to the left.
  HWY_INLINE explicit HorizontalHalves(const Source& block) : source(block.At(-2, 0)) {}

  HWY_INLINE Bytes Next() {
    const Words upper = HorizontalTaps(source.NextRow());
    return Narrow<5>(upper, HorizontalTaps(source.NextRow()));
  }

  Source source;
};

struct VerticalHalves {
  // Reads rows -2 to 2, which form the first four overlapping pairs: -2 and -1, -1 and 0, 0 and 1,
  // 1 and 2.
  HWY_INLINE explicit VerticalHalves(const Source& block) : source(block.At(0, -2)), last(source.NextRow()) {
    pair0 = NextPair();
    pair1 = NextPair();
    pair2 = NextPair();
    pair3 = NextPair();
  }

  HWY_INLINE Bytes NextPair() {
    const Bytes above = last;
    last = source.NextRow();
    // Interleaving puts vertical neighbours side by side, so the same pairwise weights serve as
    // for a row.
    return hn::InterleaveLower(kBytes, above, last);
  }

  HWY_INLINE Bytes Next() {
    const Bytes pair4 = NextPair();
    const Bytes pair5 = NextPair();
    // The upper row uses the even pairs and the lower row the odd ones. For row 0 these are rows
    // -2 and -1, 0 and 1, 2 and 3.
    const Bytes rows = Narrow<5>(SixTaps(pair0, pair2, pair4), SixTaps(pair1, pair3, pair5));
    // Two rows further down, four of the six pairs are still valid, so each call loads only two
    // new rows.
    pair0 = pair2, pair1 = pair3, pair2 = pair4, pair3 = pair5;
    return rows;
  }

  // Must be declared before `last`, whose initializer already reads from it.
  Source source;
  Bytes last, pair0, pair1, pair2, pair3;
};

// With a kMeanWithRow of 0 or 1, the mean with the horizontal half sample of the same or the next row, which is at
// hand.
template <int kMeanWithRow = -1>
struct CentreHalves {
  // The five rows are read in the order in which the members are declared, not the order of this
  // list, so the declarations must keep `source` first and the rows ascending.
  HWY_INLINE explicit CentreHalves(const Source& block)
      : source(block.At(-2, -2)), row0(NextRow()), row1(NextRow()), row2(NextRow()), row3(NextRow()), row4(NextRow()) {}

  HWY_INLINE Words NextRow() { return HorizontalTaps(source.NextRow()); }

  // (outer - 5 * middle + 20 * inner) >> 4 in 16 bits. It saturates only where the sample is clipped anyway.
  static HWY_INLINE Words Filter(Words outer, Words middle, Words inner) {
    // In a flat area of 100 each argument is 2 * 3200 = 6400. The differences vanish, 6400
    // remains, and Narrow<6> makes it 100. Summing directly would need 102400, too much for 16
    // bits.
    const Words quarter = hn::ShiftRight<2>(hn::Sub(outer, middle));
    return hn::Add(hn::ShiftRight<2>(hn::SaturatedAdd(quarter, hn::Sub(inner, middle))), inner);
  }

  HWY_INLINE Bytes Next() {
    const Words row5 = NextRow();
    const Words row6 = NextRow();
    // The taps are symmetric, so rows at equal distance from the centre are added first: 0 and 5,
    // 1 and 4, 2 and 3.
    Bytes rows = Narrow<6>(Filter(hn::Add(row0, row5), hn::Add(row1, row4), hn::Add(row2, row3)),
                           Filter(hn::Add(row1, row6), hn::Add(row2, row5), hn::Add(row3, row4)));
    // Reading began two rows above the block, so row2 and row3 are the sums of the two rows being
    // produced, and row3 and row4 those of the rows below them. This saves a second horizontal
    // pass.
    if constexpr (kMeanWithRow == 0) rows = hn::AverageRound(rows, Narrow<5>(row2, row3));
    if constexpr (kMeanWithRow == 1) rows = hn::AverageRound(rows, Narrow<5>(row3, row4));
    row0 = row2, row1 = row3, row2 = row4, row3 = row5, row4 = row6;
    return rows;
  }

  Source source;
  Words row0, row1, row2, row3, row4;
};

template <typename First, typename Second>
struct Mean {
  HWY_INLINE Mean(const Source& firstSource, const Source& secondSource) : first{firstSource}, second{secondSource} {}
  // The mean rounds up at a half. Both streams advance together, so they stay on the same rows.
  HWY_INLINE Bytes Next() { return hn::AverageRound(first.Next(), second.Next()); }

  First first;
  Second second;
};

// Table 8-12.
template <int kX, int kY>
HWY_INLINE auto QuarterSamples(const Source& block) {
  // The division gives 1 only for a fraction of 3, which is nearer to the next column. The row
  // below works the same way.
  const Source nearerColumn = block.At(kX / 3, 0);
  const Source nearerRow = block.At(0, kY / 3);
  if constexpr (kX == 2 && kY == 0) {
    return HorizontalHalves(block);
  } else if constexpr (kX == 0 && kY == 2) {
    return VerticalHalves(block);
  } else if constexpr (kY == 0) {
    return Mean<HorizontalHalves, WholeSamples>(block, nearerColumn);
  } else if constexpr (kX == 0) {
    return Mean<VerticalHalves, WholeSamples>(block, nearerRow);
  } else if constexpr (kX == 2) {
    // The template argument is -1 for the plain centre at kY = 2, 0 for the same row at kY = 1,
    // and 1 for the next row at kY = 3.
    return CentreHalves < kY == 2 ? -1 : kY / 3 > (block);
  } else if constexpr (kY == 2) {
    return Mean<CentreHalves<>, VerticalHalves>(block, nearerColumn);
  } else {
    // With both fractions odd the centre is not used: at (3, 1) the horizontal half of this row
    // meets the vertical half of the column to the right.
    return Mean<HorizontalHalves, VerticalHalves>(nearerRow, nearerColumn);
  }
}

// Calls `run.template operator()<strip width>(first column, rows, second strip's column, second strip's row)` for as
// many strips as cover a block.
template <int kWidth, typename Run>
HWY_INLINE void ForStrips(int height, Run run) {
  if constexpr (!kTwoStrips) {
    // A block 16 wide takes two passes of eight columns. The second strip's place is not used.
    for (int x = 0; x < kWidth; x += 8) run.template operator()<std::min(kWidth, 8)>(x, height, 0, 0);
  } else if constexpr (kWidth == 16) {
    // The strip width stays 16, so that rows are loaded and stored whole. The second strip begins
    // eight columns to the right.
    run.template operator()<kWidth>(0, height, 8, 0);
  } else {
    // A block of two rows is simply done twice.
    const int lowerRows = height / 4 * 2;
    // Eight rows become four for each strip. For two rows lowerRows is 0, and both strips handle
    // the same rows.
    run.template operator()<kWidth>(0, height - lowerRows, 0, lowerRows);
  }
}

struct Weigher {
  HWY_INLINE explicit Weigher(const Weights& weights)
      : first(hn::Set(kWords, static_cast<int16_t>(weights.first))),
        second(hn::Set(kWords, static_cast<int16_t>(weights.second))),
        rounding(hn::Set(kWords, static_cast<int16_t>(1 << weights.shift >> 1))),
        offset(hn::Set(kWords, static_cast<int16_t>(weights.offset))),
        shift(weights.shift) {}

  static HWY_INLINE Words Upper(Bytes rows) {
    // Interleaving with zeros widens the first row's bytes to words. Lower does the same for the
    // second row.
    return hn::BitCast(kWords, hn::InterleaveLower(kBytes, rows, hn::Zero(kBytes)));
  }
  static HWY_INLINE Words Lower(Bytes rows) {
    return hn::BitCast(kWords, hn::InterleaveUpper(kBytes, rows, hn::Zero(kBytes)));
  }

  HWY_INLINE Words Finish(Words sum) const {
    // With one prediction the rounded sum still fits: 255 * 128 + 64 = 32704.
    return hn::SaturatedAdd(hn::ShiftRightSame(hn::Add(sum, rounding), shift), offset);
  }

  HWY_INLINE Bytes operator()(Bytes rows) const {
    return hn::PackSaturated(Finish(hn::Mul(Upper(rows), first)), Finish(hn::Mul(Lower(rows), first)));
  }

  // The multiplication rounds and shifts in one step, which cannot overflow.
  HWY_INLINE Words Mix(Words a, Words b) const {
    // The shift must be at least 1, because 0x8000 itself would turn negative. A shift of 6 gives
    // 512, so a sum of 4800 becomes 75, as with (4800 + 32) >> 6.
    const Words scale = hn::Set(kWords, static_cast<int16_t>(0x8000 >> shift));
    return hn::SaturatedAdd(hn::MulFixedPoint15(hn::Add(hn::Mul(a, first), hn::Mul(b, second)), scale), offset);
  }

  HWY_INLINE Bytes operator()(Bytes a, Bytes b) const {
    return hn::PackSaturated(Mix(Upper(a), Upper(b)), Mix(Lower(a), Lower(b)));
  }

  Words first, second, rounding, offset;
  int shift;
};

struct SimdInter {
  template <Blend kBlend, int kWidth>
  static HWY_INLINE void Copy(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height) {
    // Four rows a turn, so the height has to be a multiple of 4, as luma heights are.
    for (; height > 0; height -= 4) {
      for (int y = 0; y < 4; ++y, dst += dstStride, src += srcStride) {
        const hn::U8x16 row = hn::LoadFirstBytes<kWidth>(src);
        hn::StoreFirstBytes<kWidth>(
            kBlend == Blend::kPut ? row : hn::AverageRound(row, hn::LoadFirstBytes<kWidth>(dst)), dst);
      }
    }
  }

  template <Blend kBlend, int kWidth, int kFractionX, int kFractionY>
  static void Luma(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height) {
    if constexpr (kFractionX == 0 && kFractionY == 0) {
      Copy<kBlend, kWidth>(dst, dstStride, src, srcStride, height);
    } else {
      ForStrips<kWidth>(height, [&]<int kStripWidth>(int x, int rows, int secondX, int secondY) HWY_ATTR {
        // The distance to the second strip is 8 columns for a wide block and half the height in
        // rows for a narrow one.
        auto samples = QuarterSamples<kFractionX, kFractionY>({src + x, srcStride, secondY * srcStride + secondX});
        // Every call of Next yields two rows, so the number of rows must be even.
        for (uint8_t* row = dst + x; rows > 0; rows -= 2, row += 2 * dstStride) {
          StoreRows<kBlend, kStripWidth>(samples.Next(), row, dstStride, secondY * dstStride);
        }
      });
    }
  }

  // A whole-sample vector, common where nothing moves, weighs each sample by 64 alone.
  template <Blend kBlend, int kWidth>
  static void CopyChroma(const ChromaBlock<uint8_t>& dst, const ChromaBlock<const uint8_t>& src, int height) {
    // With two strips, one pass handles both planes, Cr being the second strip. With one, each
    // plane takes its own pass.
    for (int plane = 0; plane < (kTwoStrips ? 1 : 2); ++plane) {
      const uint8_t* from = src.cb + plane * src.toCr;
      uint8_t* row = dst.cb + plane * dst.toCr;
      for (int rows = height; rows > 0; rows -= 2, row += 2 * dst.stride, from += 2 * src.stride) {
        StoreRows<kBlend, kWidth>(LoadRows<kWidth>(from, src.stride, src.toCr), row, dst.stride, dst.toCr);
      }
    }
  }

  template <Blend kBlend, int kWidth>
  static void Chroma(const ChromaBlock<uint8_t>& target, const ChromaBlock<const uint8_t>& block, int height,
                     int fractionX, int fractionY) {
    // Stores through uint8_t pointers may alias anything, so members read through the references
    // would have to be loaded again after each store. Local copies avoid that.
    const ChromaBlock<uint8_t> dst = target;
    const ChromaBlock<const uint8_t> src = block;
    if ((fractionX | fractionY) == 0) return CopyChroma<kBlend, kWidth>(dst, src, height);
    const hn::ScalableTag<int8_t> d;
    // The entry holds one word for the upper row and one for the lower, each with the left and
    // right weights as bytes.
    const auto [upperPair, lowerPair] = kInterConstants.chromaWeights[8 * fractionY + fractionX];
    const auto upperWeights = hn::BitCast(d, hn::Set(kWords, upperPair));
    const auto lowerWeights = hn::BitCast(d, hn::Set(kWords, lowerPair));

    for (int plane = 0; plane < (kTwoStrips ? 1 : 2); ++plane) {
      Source source = {src.cb + plane * src.toCr, src.stride, src.toCr};
      Bytes above = Pairs<0>(source.NextRow());
      const auto nextRow = [&]() HWY_ATTR {
        // Uses the row kept from the last call, so it must come before `above` is replaced. Each
        // source row is thus loaded once, height + 1 in all.
        const Words upper = hn::MulAddPairs(above, upperWeights);
        above = Pairs<0>(source.NextRow());
        return hn::Add(upper, hn::MulAddPairs(above, lowerWeights));
      };
      uint8_t* row = dst.cb + plane * dst.toCr;
      for (int rows = height; rows > 0; rows -= 2, row += 2 * dst.stride) {
        // Evaluated on its own, so that the upper row is certain to come first.
        const Words upper = nextRow();
        StoreRows<kBlend, kWidth>(Narrow<6>(upper, nextRow()), row, dst.stride, dst.toCr);
      }
    }
  }

  template <int kWidth>
  static void WeightSingle(uint8_t* samples, ptrdiff_t stride, int height, const Weights& weights) {
    const Weigher weigh(weights);
    ForStrips<kWidth>(height, [&]<int kStripWidth>(int x, int rows, int /*secondX*/, int secondY) HWY_ATTR {
      for (uint8_t* row = samples + x; rows > 0; rows -= 2, row += 2 * stride) {
        // Rows are loaded before they are stored at the same place, and a block of two rows, done
        // by both strips, is weighted once.
        StoreRows<Blend::kPut, kStripWidth>(weigh(LoadRows<kStripWidth>(row, stride, secondY * stride)), row, stride,
                                            secondY * stride);
      }
    });
  }

  template <int kWidth>
  static void WeightBi(uint8_t* samples, ptrdiff_t stride, const uint8_t* second, int height, const Weights& weights) {
    constexpr int kStride = InterKernels::kSecondStride;
    const Weigher weigh(weights);
    ForStrips<kWidth>(height, [&]<int kStripWidth>(int x, int rows, int /*secondX*/, int secondY) HWY_ATTR {
      // The second prediction has its own fixed stride, so it advances apart from the samples.
      const uint8_t* other = second + x;
      for (uint8_t* row = samples + x; rows > 0; rows -= 2, row += 2 * stride, other += 2 * kStride) {
        const Bytes weighted = weigh(LoadRows<kStripWidth>(row, stride, secondY * stride),
                                     LoadRows<kStripWidth>(other, kStride, secondY * kStride));
        StoreRows<Blend::kPut, kStripWidth>(weighted, row, stride, secondY * stride);
      }
    });
  }
};

void Install(InterKernels& kernels) { kernels.Install<SimdInter>(); }

}  // namespace
}  // namespace quobrin::h264::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::h264 {

// Under HWY_ONCE, because the file is compiled for several targets but this function may be
// defined only once.
void InstallSimdKernels(InterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::h264
#endif
