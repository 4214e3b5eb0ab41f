/*
 * Computes the same predictions a row at a time in vectors, compiled once for each Highway target.
 * PredictBlocks chooses the rounding, PredictRows walks the rows in twos, LoadRow does the
 * horizontal step and Mix the vertical one, and StoreRow writes or blends. The source and
 * destination are either plain pointers or a BlockPair, so one set of row functions serves single
 * blocks and pairs.
 */
#include "common/dsp/half_pel.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this path again for each target, so it must keep naming this very file.
#define HWY_TARGET_INCLUDE "common/dsp/half_pel_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Two blocks of eight samples a row that are interpolated as one, in the halves of a vector. It moves like a pointer.
template <typename Sample>
struct BlockPair {
  // Both pointers move together, so `src + 1` pairs the last sample of the first block with its
  // own right neighbour, not with a sample of the second block.
  BlockPair operator+(ptrdiff_t offset) const { return {first + offset, second + offset}; }
  BlockPair& operator+=(ptrdiff_t offset) { return first += offset, second += offset, *this; }

  Sample* first;
  Sample* second;
};

template <typename D>
HWY_INLINE hn::Vec<D> LoadRowAt(D d, const uint8_t* at) {
  return hn::LoadU(d, at);
}

template <typename D, typename Sample>
HWY_INLINE hn::Vec<D> LoadRowAt(D /*d*/, BlockPair<Sample> at) {
  return hn::LoadHalves<8>(at.first, at.second);
}

template <typename D>
HWY_INLINE void StoreRowAt(D d, hn::Vec<D> samples, uint8_t* at) {
  hn::StoreU(samples, d, at);
}

template <typename D>
HWY_INLINE void StoreRowAt(D /*d*/, hn::Vec<D> samples, BlockPair<uint8_t> at) {
  hn::StoreHalves<8>(samples, at.first, at.second);
}

template <Blend kBlend, int kWidth, HalfPelPhase kPhase>
struct SimdHalfPel {
  using D = hn::FixedTag<uint8_t, kWidth>;
  using V = hn::Vec<D>;

  // A row after the horizontal step. `odd` has bit 0 set where the mean was rounded.
  struct Row {
    V mean;
    V odd;
  };

  // The roundings are told apart by complementing: ~AverageRound(~a, ~b) is the average rounded down.
  template <typename Source>
  static HWY_INLINE Row LoadRow(Source src, V complement) {
    // To round 10 and 11 down, their complements 245 and 244 average up to 245, whose complement
    // is 10.
    const V left = hn::Xor(LoadRowAt(D(), src), complement);
    if constexpr ((kPhase & kHalfPelH) == 0) return {left, left};
    const V right = hn::Xor(LoadRowAt(D(), src + 1), complement);
    return {hn::AverageRound(left, right), hn::Xor(left, right)};
  }

  // The mean of two rounded means is one too high where a rounding of theirs and its own add up.
  static HWY_INLINE V Mix(Row above, Row below) {
    const V mean = hn::AverageRound(above.mean, below.mean);
    // Without a horizontal step `odd` holds plain samples, not rounding marks, so the correction
    // below must not see it.
    if constexpr (kPhase == kHalfPelV) return mean;
    // Rows 0, 1 and 0, 0 have means 1 and 0, which average to 1, but (1 + 2) >> 2 is 0. The first
    // mean was rounded and the two means differ in bit 0, so 1 is taken off.
    const V excess = hn::And(hn::Or(above.odd, below.odd), hn::Xor(above.mean, below.mean));
    return hn::Sub(mean, hn::And(excess, hn::Set(D(), 1)));
  }

  template <typename Destination>
  static HWY_INLINE void StoreRow(Destination dst, V samples) {
    // The samples arrive with the complement already undone, so this average rounds up even when
    // the interpolation rounds down.
    StoreRowAt(D(), kBlend == Blend::kPut ? samples : hn::AverageRound(samples, LoadRowAt(D(), dst)), dst);
  }

  template <bool kRoundDown, typename Destination, typename Source>
  static HWY_INLINE void PredictRows(Destination dst, ptrdiff_t dstStride, Source src, ptrdiff_t srcStride,
                                     int height) {
    const V complement = hn::Set(D(), kRoundDown ? 0xFF : 0);
    if constexpr ((kPhase & kHalfPelV) == 0) {
      // Two rows are written per turn, so an odd height would write one row too many: 7 would give
      // 8.
      for (; height > 0; height -= 2, dst += 2 * dstStride, src += 2 * srcStride) {
        StoreRow(dst, hn::Xor(LoadRow(src, complement).mean, complement));
        StoreRow(dst + dstStride, hn::Xor(LoadRow(src + srcStride, complement).mean, complement));
      }
    } else {
      // Each source row is loaded and interpolated horizontally just once, and a height of 8 reads
      // 9 rows.
      Row above = LoadRow(src, complement);
      for (; height > 0; height -= 2, dst += 2 * dstStride, src += 2 * srcStride) {
        const Row middle = LoadRow(src + srcStride, complement);
        const Row below = LoadRow(src + 2 * srcStride, complement);
        StoreRow(dst, hn::Xor(Mix(above, middle), complement));
        StoreRow(dst + dstStride, hn::Xor(Mix(middle, below), complement));
        // The lowest row of this turn is the top row of the next.
        above = below;
      }
    }
  }

  template <typename Destination, typename Source>
  static HWY_INLINE void PredictBlocks(Destination dst, ptrdiff_t dstStride, Source src, ptrdiff_t srcStride,
                                       int height, int roundingControl) {
    // Full samples have no rounding to steer, and complementing twice would give them back
    // unchanged.
    if (kPhase != kFullPel && roundingControl != 0) return PredictRows<true>(dst, dstStride, src, srcStride, height);
    PredictRows<false>(dst, dstStride, src, srcStride, height);
  }

  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                      int roundingControl) {
    PredictBlocks(dst, dstStride, src, srcStride, height, roundingControl);
  }

  static void PredictPair(uint8_t* dst0, uint8_t* dst1, ptrdiff_t dstStride, const uint8_t* src0, const uint8_t* src1,
                          ptrdiff_t srcStride, int height, int roundingControl) {
    // Pairs are installed for width 8, so this uses the 16-byte vector, with eight samples of each
    // block in it.
    SimdHalfPel<kBlend, 2 * kWidth, kPhase>::PredictBlocks(BlockPair<uint8_t>{dst0, dst1}, dstStride,
                                                           BlockPair<const uint8_t>{src0, src1}, srcStride, height,
                                                           roundingControl);
  }
};

void Install(HalfPelKernels& kernels) { kernels.Install<SimdHalfPel>(); }

}  // namespace
}  // namespace quobrin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin {

void InstallSimdKernels(HalfPelKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin
#endif
