/*
 * Filters whole rows of a block with Highway vectors, compiled once per target. A bicubic block is
 * cut into strips, each filtered from top to bottom by a BicubicStrip, whose source and
 * destination pointers advance with every row loaded or written. Bilinear prediction puts Cb and
 * Cr into one vector where two groups fit. Full-sample positions are copied or averaged without a
 * filter. Each target's Install enters its kernels in the table.
 */
#include "wmv/dsp/motion.h"

#undef HWY_TARGET_INCLUDE
// Highway includes the file again by this path, which must therefore follow the file when it
// moves.
#define HWY_TARGET_INCLUDE "wmv/dsp/motion_simd.cpp"
#include <hwy/foreach_target.h>

#include "wmv/dsp/lanes.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::wmv::HWY_NAMESPACE {
namespace {

// Two weights in every pair of lanes.
template <typename D>
HWY_INLINE hn::Vec<D> WeightPairs(D d, int first, int second) {
  using Pair = hwy::MakeWide<hwy::MakeUnsigned<hn::TFromD<D>>>;
  constexpr int kBits = 8 * sizeof(hn::TFromD<D>);
  // The mask keeps the sign bits of a negative first weight out of the second one. As bytes, -4
  // and 53 make 0x35FC, with -4 in the lower lane.
  const auto pair = static_cast<Pair>((first & ((1 << kBits) - 1)) | static_cast<unsigned>(second) << kBits);
  return hn::BitCast(d, hn::Set(hn::Repartition<Pair, D>(), pair));
}

// Per sample, itself and its right neighbour, beginning at `first`.
template <typename V>
HWY_INLINE V Neighbours(V samples, int first) {
  alignas(16) static constexpr uint8_t kPairs[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8};
  const V indices = hn::LoadDup128(hn::DFromV<V>(), kPairs);
  // With `first` = 2 the indices run 2, 3, 3, 4 and so on to 9, 10. The lookup stays within a
  // 128-bit block, so each block must also hold the samples after its group.
  return hn::TableLookupBytes(samples, indices + Splat(indices, first));
}

template <Blend kBlend, typename D>
HWY_INLINE void StoreSamples(hn::Vec<D> samples, D d, uint8_t* dst) {
  hn::StoreU(kBlend == Blend::kPut ? samples : hn::AverageRound(samples, hn::LoadU(d, dst)), d, dst);
}

// Filters a strip of one or two neighbouring groups.
template <Blend kBlend, int kGroups>
class BicubicStrip {
  using G = Groups<kGroups>;
  using ByteVector = typename G::ByteVector;
  using WordVector = typename G::WordVector;
  using Weights = hn::RebindToSigned<typename G::Bytes>;
  using Sums = hn::Repartition<int32_t, typename G::Words>;

 public:
  HWY_INLINE BicubicStrip(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, SubPel position)
      : dst_(dst), dstStride_(dstStride), src_(src), srcStride_(srcStride), position_(position) {}

  HWY_INLINE void Horizontal() {
    const int shift = kBicubicShift[position_.x];
    const Filter filter(position_.x, shift, (1 << (shift - 1)) - position_.rounding);
    for (int y = 0; y < position_.height; ++y) {
      // Byte 0 is the sample at -1, so the pairs from 0 meet the first two taps and the pairs from
      // 2 the last two.
      const ByteVector row = Next(-1);
      Emit(filter(Neighbours(row, 0), Neighbours(row, 2)));
    }
  }

  HWY_INLINE void Vertical() {
    const Filter filter = VerticalFilter(kBicubicShift[position_.y]);
    // The first tap lies one row above the block.
    src_ -= srcStride_;
    const ByteVector first = Next(0);
    const ByteVector second = Next(0);
    ByteVector last = Next(0);
    ByteVector upper = Lower(first, second);
    ByteVector middle = Lower(second, last);
    for (int y = 0; y < position_.height; ++y) {
      const ByteVector row = Next(0);
      const ByteVector lower = Lower(last, row);
      Emit(filter(upper, lower));
      // Each interleaved pair serves twice: rows y + 1 and y + 2 are the far pair of row y and the
      // near pair of row y + 2. `middle` holds the pair that waits in between.
      upper = middle;
      middle = lower;
      last = row;
    }
  }

  HWY_INLINE void Both() {
    const Filter filter = VerticalFilter(kBicubicShift[position_.x] + kBicubicShift[position_.y] - kSecondPassShift);
    const typename G::Words words;
    const int8_t* taps = kBicubicTaps[position_.x];
    const WordVector nearTaps = WeightPairs(words, taps[0], taps[1]);
    const WordVector farTaps = WeightPairs(words, taps[2], taps[3]);
    // The second pass needs 32 bits. For x = y = 2 a column can reach 9 * 510 >> 1 = 2295, and 18
    // * 2295 exceeds 16 bits.
    const auto rounding = hn::Set(Sums(), (1 << (kSecondPassShift - 1)) - position_.rounding);

    src_ -= srcStride_;
    ByteVector a = Next(-1);
    ByteVector b = Next(-1);
    ByteVector c = Next(-1);
    for (int y = 0; y < position_.height; ++y) {
      const ByteVector d = Next(-1);
      // Columns -1 to 6 go into `left` and the following eight into `right`, of which the
      // horizontal taps reach the first three.
      const WordVector left = filter(Lower(a, b), Lower(c, d));
      const WordVector right = filter(Upper(a, b), Upper(c, d));
      // Multiplying adjacent words in pairs yields a sum for every other output. The even outputs
      // start at words 0, 2, 4 and 6, the odd ones a word later, and the far taps two words after
      // the near ones.
      const auto even = hn::MulAddPairs(left, nearTaps) + rounding +
                        hn::MulAddPairs(hn::CombineShiftRightBytes<4>(words, right, left), farTaps);
      const auto odd = hn::MulAddPairs(hn::CombineShiftRightBytes<2>(words, right, left), nearTaps) + rounding +
                       hn::MulAddPairs(hn::CombineShiftRightBytes<6>(words, right, left), farTaps);
      // Shifted left by 9, an odd sum has its result in the upper half of the 32-bit lane, just
      // where the odd word belongs: 1280 << 9 is 10 << 16, and 1280 >> 7 is 10.
      Emit(hn::OddEven(hn::BitCast(words, hn::ShiftLeft<16 - kSecondPassShift>(odd)),
                       hn::BitCast(words, hn::ShiftRight<kSecondPassShift>(even))));
      a = b;
      b = c;
      c = d;
    }
  }

 private:
  // Applies the four taps as two byte pairs. The sums fit 16 bits: the largest positive weights,
  // 53 and 18, give at most 71 * 255 = 18105.
  struct Filter {
    HWY_INLINE Filter(int phase, int bits, int offset)
        : nearTaps(WeightPairs(Weights(), kBicubicTaps[phase][0], kBicubicTaps[phase][1])),
          farTaps(WeightPairs(Weights(), kBicubicTaps[phase][2], kBicubicTaps[phase][3])),
          rounding(hn::Set(typename G::Words(), static_cast<int16_t>(offset))),
          shift(bits) {}

    HWY_INLINE WordVector operator()(ByteVector nearPairs, ByteVector farPairs) const {
      return hn::ShiftRightSame(hn::MulAddPairs(nearPairs, nearTaps) + hn::MulAddPairs(farPairs, farTaps) + rounding,
                                shift);
    }

    hn::Vec<Weights> nearTaps;
    hn::Vec<Weights> farTaps;
    WordVector rounding;
    int shift;
  };

  static HWY_INLINE ByteVector Lower(ByteVector a, ByteVector b) {
    return hn::InterleaveLower(typename G::Bytes(), a, b);
  }
  static HWY_INLINE ByteVector Upper(ByteVector a, ByteVector b) {
    return hn::InterleaveUpper(typename G::Bytes(), a, b);
  }

  HWY_INLINE Filter VerticalFilter(int shift) const {
    return Filter(position_.y, shift, (1 << (shift - 1)) - 1 + position_.rounding);
  }

  HWY_INLINE ByteVector Next(int column) {
    // The second group starts eight columns to the right. Each load takes 16 bytes, more than the
    // taps need.
    const ByteVector row = G::Load(src_ + column, 8);
    src_ += srcStride_;
    return row;
  }

  HWY_INLINE void Emit(WordVector row) {
    const hn::Rebind<uint8_t, typename G::Words> bytes;
    // Demoting saturates to 0..255, as ClipPixel does in the plain kernels.
    StoreSamples<kBlend>(hn::DemoteTo(bytes, row), bytes, dst_);
    dst_ += dstStride_;
  }

  uint8_t* dst_;
  ptrdiff_t dstStride_;
  const uint8_t* src_;
  ptrdiff_t srcStride_;
  SubPel position_;
};

template <Blend kBlend, int kWidth>
HWY_INLINE void CopyBlock(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
  const hn::FixedTag<uint8_t, kWidth> d;
#pragma GCC unroll 16
  // Unfiltered blocks are square, so the width is also the number of rows.
  for (int y = 0; y < kWidth; ++y, dst += dstStride, src += srcStride) StoreSamples<kBlend>(hn::LoadU(d, src), d, dst);
}

template <Blend kBlend>
HWY_INLINE void BilinearGroups(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t gap, SubPel position) {
  using G = Groups<kMaxGroups>;
  const hn::RebindToSigned<G::Bytes> weights;
  // For x = 1 and y = 2 the weights are 6 and 2 in both rows, 16 in all, which the shift by 4
  // removes.
  const auto upperWeights = WeightPairs(weights, (4 - position.x) * (4 - position.y), position.x * (4 - position.y));
  const auto lowerWeights = WeightPairs(weights, (4 - position.x) * position.y, position.x * position.y);
  const auto rounding = hn::Set(G::Words(), static_cast<int16_t>(8 - position.rounding));

  auto upper = Neighbours(G::Load(src, gap), 0);
  for (int y = 0; y < 8; ++y, dst += stride) {
    src += stride;
    const auto lower = Neighbours(G::Load(src, gap), 0);
    const auto row = G::Clip(
        hn::ShiftRight<4>(hn::MulAddPairs(upper, upperWeights) + hn::MulAddPairs(lower, lowerWeights) + rounding));
    G::Store(kBlend == Blend::kPut ? row : hn::AverageRound(row, G::LoadExact(dst, gap)), dst, gap);
    upper = lower;
  }
}

struct SimdMotion {
  template <Blend kBlend, int kWidth, HalfPelPhase kDirections>
  static void Bicubic(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, SubPel position) {
    if constexpr (kDirections == kFullPel) return CopyBlock<kBlend, kWidth>(dst, dstStride, src, srcStride);
    // A block 16 wide is one strip with AVX2 and two otherwise.
    constexpr int kGroups = kWidth == 8 ? 1 : kMaxGroups;
    for (int x = 0; x < kWidth; x += 8 * kGroups) {
      BicubicStrip<kBlend, kGroups> strip(dst + x, dstStride, src + x, srcStride, position);
      if constexpr (kDirections == kHalfPelH) strip.Horizontal();
      if constexpr (kDirections == kHalfPelV) strip.Vertical();
      if constexpr (kDirections == kHalfPelHV) strip.Both();
    }
  }

  template <Blend kBlend, bool kFractional>
  static void Bilinear(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t gap, SubPel position) {
    // With two groups the first step already covers both planes, while the copy takes one plane at
    // a time.
    for (int plane = 0; plane < 2; plane += kFractional ? kMaxGroups : 1) {
      if constexpr (kFractional) {
        BilinearGroups<kBlend>(dst + plane * gap, src + plane * gap, stride, gap, position);
      } else {
        CopyBlock<kBlend, 8>(dst + plane * gap, stride, src + plane * gap, stride);
      }
    }
  }
};

void Install(MotionKernels& kernels) { kernels.Install<SimdMotion>(); }

}  // namespace
}  // namespace quobrin::wmv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::wmv {

void InstallSimdKernels(MotionKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::wmv
#endif
