/*
 * Predicts square blocks from a reference plane one sample at a time, blends two predictions and
 * builds the chroma weight tables. PlainLuma turns a filter, a size and two fractions into a
 * LumaKernel, which hands the matching sample function to PredictLuma. The InterKernels
 * constructor installs these kernels first and then lets InstallSimdKernels overwrite them, so
 * those two calls cannot change places. A change of rounding here needs the same change in the
 * vector kernels, or the output would depend on the processor.
 */
#include "rv89/dsp/inter.h"

#include "common/arithmetic.h"

namespace quobrin::rv89 {
namespace {

// The fractions are in eighths.
constexpr ChromaWeights Bilinear(int x, int y, int bias) {
  // The four weights sum to 64: x = 3 and y = 5 give 15, 9, 25 and 15.
  return {{static_cast<int8_t>((8 - x) * (8 - y)), static_cast<int8_t>(x * (8 - y))},
          {static_cast<int8_t>((8 - x) * y), static_cast<int8_t>(x * y)},
          static_cast<int16_t>(bias)};
}

int ThirdPelSample(const uint8_t* src, ptrdiff_t stride, int fractionX, int fractionY) {
  // Each direction's taps sum to 16, so the products sum to 256 and one rounding at the end serves
  // both directions.
  const auto& horizontal = kThirdPelTaps[ThirdPelTapRow(fractionX, fractionY)];
  const auto& vertical = kThirdPelTaps[ThirdPelTapRow(fractionY, fractionX)];
  int sum = 128;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) sum += vertical[y] * horizontal[x] * src[(y - 1) * stride + x - 1];
  }
  return ClipPixel(sum >> 8);
}

// `at` gives the samples along the filter's direction.
template <typename At>
int SixTap(int fraction, At at) {
  // Row 0 of the taps is empty, so a whole position has to leave before it is used.
  if (fraction == 0) return at(0);
  const auto [near, far, shift] = kQuarterPelTaps[fraction];
  return ClipPixel((at(-2) + at(3) - 5 * (at(-1) + at(2)) + near * at(0) + far * at(1) + (1 << shift) / 2) >> shift);
}

int QuarterPelSample(const uint8_t* src, ptrdiff_t stride, int fractionX, int fractionY) {
  if (fractionX == 3 && fractionY == 3) return (src[0] + src[1] + src[stride] + src[stride + 1] + 2) >> 2;
  // The inner call rounds and clips each row's result before the outer call filters down the
  // column. Swapping the two can change the result.
  return SixTap(fractionY, [&](int y) { return SixTap(fractionX, [&](int x) -> int { return src[y * stride + x]; }); });
}

int HalfPelSample(const uint8_t* src, ptrdiff_t stride, int fractionX, int fractionY) {
  // The order of the truncations counts. Rows 1, 2 and 2, 3 give 1 and 2, then 1, though their
  // common mean is 2.
  const auto rowMean = [&](const uint8_t* row) { return (row[0] + row[fractionX / 2]) >> 1; };
  return (rowMean(src) + rowMean(src + fractionY / 2 * stride)) >> 1;
}

using SampleFilter = int (*)(const uint8_t* src, ptrdiff_t stride, int fractionX, int fractionY);

// One copy serves all positions, since only processors without vector instructions come here.
[[gnu::noinline]] void PredictLuma(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                                   SampleFilter filter, int size, int fractionX, int fractionY) {
  for (int y = 0; y < size; ++y, dst += dstStride, src += srcStride) {
    for (int x = 0; x < size; ++x) dst[x] = static_cast<uint8_t>(filter(src + x, srcStride, fractionX, fractionY));
  }
}

template <LumaFilter kFilter, int kSize, int kFractionX, int kFractionY>
struct PlainLuma {
  static void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
    // Indexed by LumaFilter, so the order must follow its enumerators.
    constexpr SampleFilter kFilters[] = {ThirdPelSample, QuarterPelSample, HalfPelSample};
    PredictLuma(dst, dstStride, src, srcStride, kFilters[static_cast<int>(kFilter)], kSize, kFractionX, kFractionY);
  }
};

template <int kSize>
void PredictChroma(uint8_t* dstCb, uint8_t* dstCr, ptrdiff_t dstStride, const uint8_t* srcCb, const uint8_t* srcCr,
                   ptrdiff_t srcStride, const ChromaWeights& weights) {
  for (auto [dst, src] : {std::pair(dstCb, srcCb), std::pair(dstCr, srcCr)}) {
    for (int y = 0; y < kSize; ++y, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kSize; ++x) {
        const int upper = weights.upper[0] * src[x] + weights.upper[1] * src[x + 1];
        const int lower = weights.lower[0] * src[srcStride + x] + weights.lower[1] * src[srcStride + x + 1];
        // Needs no clip: 255 * 64 plus a bias of at most 32 is 16352, which shifts down to 255.
        dst[x] = static_cast<uint8_t>((upper + lower + weights.bias) >> 6);
      }
    }
  }
}

template <int kSize>
void BiWeightedAverage(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* backward, ptrdiff_t backwardStride,
                       BlendWeights weights) {
  for (int y = 0; y < kSize; ++y, dst += dstStride, backward += backwardStride) {
    for (int x = 0; x < kSize; ++x) {
      const int sum = dst[x] * weights.forward + backward[x] * weights.backward;
      dst[x] = static_cast<uint8_t>((sum + kBlendOne / 2) >> kBlendBits);
    }
  }
}

}  // namespace

constinit const ChromaWeightTable kChromaTpelWeights = [] {
  // Thirds are rounded to 3/8 and 5/8. The last element is 0, so fraction 3 reads as a whole
  // position, as it does for luma.
  constexpr int kEighths[4] = {0, 3, 5};
  ChromaWeightTable table;
  for (int i = 0; i < kPositionCount; ++i) table[i] = Bilinear(kEighths[i % 4], kEighths[i / 4], 32);
  return table;
}();

constinit const ChromaWeightTable kChromaQpelWeights = [] {
  // In sixteenths, and not symmetric: between samples 1 and 2, position 2 (half across) gives 128
  // >> 6 = 2, but position 8 (half down) gives 96 >> 6 = 1.
  constexpr int kBias[kPositionCount] = {0, 4, 8, 4, 8, 7, 8, 7, 0, 8, 4, 8, 8, 7, 8, 4};
  ChromaWeightTable table;
  for (int i = 0; i < kPositionCount; ++i) table[i] = Bilinear(2 * (i % 4), 2 * (i / 4), 4 * kBias[i]);
  table[15] = table[10];  // The format predicts (3/4, 3/4) at (1/2, 1/2).
  return table;
}();

InterKernels::InterKernels(SimdLevel level)
    : chroma{PredictChroma<4>, PredictChroma<8>}, blendLuma(BiWeightedAverage<16>), blendChroma(BiWeightedAverage<8>) {
  InstallLuma<PlainLuma>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::rv89
