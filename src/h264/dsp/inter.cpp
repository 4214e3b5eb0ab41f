/*
 * Provides the plain C++ kernels for interpolation and weighting, and the constants that the SIMD
 * ones load. FillBlock walks a block and asks a callable for each sample, so the kernels differ
 * only in that callable. The InterKernels constructor fills its table with these kernels first and
 * then lets the SIMD set replace them.
 */
#include "h264/dsp/inter.h"

#include "common/arithmetic.h"

namespace quobrin::h264 {
namespace {

using Lanes = InterConstants::Lanes;

// The four weights of an entry add up to 64, so each fits a signed byte. At x = 2, y = 4 they are
// 24 and 8 for the upper row, and 24 and 8 for the lower.
constexpr std::array<std::array<int16_t, 2>, 64> ChromaWeights() {
  std::array<std::array<int16_t, 2>, 64> weights;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      weights[8 * y + x] = {BytePair((8 - x) * (8 - y), x * (8 - y)), BytePair((8 - x) * y, x * y)};
    }
  }
  return weights;
}

}  // namespace

const InterConstants kInterConstants = {
    .outerTapsBefore = Filled<Lanes>(BytePair(1, -5)),
    .middleTaps = Filled<Lanes>(BytePair(20, 20)),
    .outerTapsAfter = Filled<Lanes>(BytePair(-5, 1)),
    .scaleBy32 = Filled<Lanes>(1 << (15 - 5)),
    .scaleBy64 = Filled<Lanes>(1 << (15 - 6)),
    .chromaWeights = ChromaWeights(),
};

namespace {

template <typename Sample>
int SixTaps(Sample at) {
  // The taps add up to 32, so a flat area of 100 gives 3200, and rounding and shifting by 5 gives
  // 100 again.
  return at(-2) + at(3) - 5 * (at(-1) + at(2)) + 20 * (at(0) + at(1));
}

// `x` and `y` are 0 to 2 half samples from `src`.
int HalfSample(const uint8_t* src, ptrdiff_t stride, int x, int y) {
  // A coordinate of 2 is the next whole sample, while 1 stays here and selects a filter below.
  src += y / 2 * stride + x / 2;
  const auto horizontal = [&](int row) { return SixTaps([&](int column) { return src[row * stride + column]; }); };
  // The vertical filter runs over unrounded horizontal sums, so the scale is 32 * 32 = 1024 and
  // rounding happens once.
  if (x == 1 && y == 1) return ClipPixel((SixTaps(horizontal) + 512) >> 10);
  if (x == 1) return ClipPixel((horizontal(0) + 16) >> 5);
  if (y == 1) return ClipPixel((SixTaps([&](int row) { return src[row * stride]; }) + 16) >> 5);
  return *src;
}

// The mean of the two nearest half samples. The diagonal positions take those that are not the centre or whole.
int QuarterSample(const uint8_t* src, ptrdiff_t stride, int x, int y) {
  // At (3, 1) this takes the horizontal half sample of this row and the vertical one of the column
  // to the right.
  if (x % 2 && y % 2) return (HalfSample(src, stride, 1, y - 1) + HalfSample(src, stride, x - 1, 1) + 1) >> 1;
  // At whole and half positions both terms are the same sample, and their mean leaves it
  // unchanged.
  return (HalfSample(src, stride, x / 2, y / 2) + HalfSample(src, stride, (x + 1) / 2, (y + 1) / 2) + 1) >> 1;
}

template <typename Predict>
[[gnu::noinline]] void FillBlock(uint8_t* dst, ptrdiff_t stride, int width, int height, Blend blend, Predict predict) {
  // Each sample is predicted before its place is written, so the weighting kernels can work in
  // place.
  for (int y = 0; y < height; ++y, dst += stride) {
    for (int x = 0; x < width; ++x) {
      const int sample = predict(x, y);
      dst[x] = static_cast<uint8_t>(blend == Blend::kPut ? sample : (dst[x] + sample + 1) >> 1);
    }
  }
}

void PredictLuma(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width, int height,
                 Blend blend, int fractionX, int fractionY) {
  FillBlock(dst, dstStride, width, height, blend,
            [&](int x, int y) { return QuarterSample(src + y * srcStride + x, srcStride, fractionX, fractionY); });
}

uint8_t Weighted(int first, int second, const Weights& weights) {
  // The narrowing gives the same wrapped sum as the 16-bit lanes of the SIMD kernels.
  const auto sum = static_cast<int16_t>(first * weights.first + second * weights.second);
  // With a shift of 0 the rounding term is 0. Samples 100 and 50 with weights of 32 and a shift of
  // 6 give (4800 + 32) >> 6 = 75.
  return ClipPixel(((sum + (1 << weights.shift >> 1)) >> weights.shift) + weights.offset);
}

struct PlainInter {
  template <Blend kBlend, int kWidth, int kFractionX, int kFractionY>
  static void Luma(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height) {
    PredictLuma(dst, dstStride, src, srcStride, kWidth, height, kBlend, kFractionX, kFractionY);
  }

  template <Blend kBlend, int kWidth>
  static void Chroma(const ChromaBlock<uint8_t>& dst, const ChromaBlock<const uint8_t>& src, int height, int fractionX,
                     int fractionY) {
    for (const int plane : {0, 1}) {
      const auto row = [&](int x, int y) {
        const uint8_t* const pair = src.Offset(x, y).cb + plane * src.toCr;
        // Left unrounded, at 8 times the sample. The vertical step brings the scale to 64.
        return (8 - fractionX) * pair[0] + fractionX * pair[1];
      };
      FillBlock(dst.cb + plane * dst.toCr, dst.stride, kWidth, height, kBlend,
                [&](int x, int y) { return ((8 - fractionY) * row(x, y) + fractionY * row(x, y + 1) + 32) >> 6; });
    }
  }

  template <int kWidth>
  static void WeightSingle(uint8_t* samples, ptrdiff_t stride, int height, const Weights& weights) {
    FillBlock(samples, stride, kWidth, height, Blend::kPut,
              [&](int x, int y) { return Weighted(samples[y * stride + x], 0, weights); });
  }

  template <int kWidth>
  static void WeightBi(uint8_t* samples, ptrdiff_t stride, const uint8_t* second, int height, const Weights& weights) {
    FillBlock(samples, stride, kWidth, height, Blend::kPut, [&](int x, int y) {
      return Weighted(samples[y * stride + x], second[y * InterKernels::kSecondStride + x], weights);
    });
  }
};

}  // namespace

InterKernels::InterKernels(SimdLevel level) {
  // The order matters: installed last, the plain kernels would overwrite the SIMD ones.
  Install<PlainInter>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::h264
