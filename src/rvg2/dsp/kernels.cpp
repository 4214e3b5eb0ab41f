/*
 * Holds the portable form of each pixel kernel, the factors of the SIMD inverse DCT, and the
 * constructor that fills the kernel table. The deblocking and smoothing kernels share UpDownRamp,
 * which limits how far a sample may move. The constructor installs the portable kernels first and
 * then lets InstallSimdKernels replace them, so every pointer is set whatever the level.
 */
#include "rvg2/dsp/kernels.h"

#include <algorithm>
#include <cstdlib>

#include "common/arithmetic.h"
#include "rvg2/tables.h"

namespace quobrin::rvg2 {
namespace {

using Lanes = IdctColumnFactors::Lanes;

}  // namespace

// The sums cancel out to the plain cosines in the SIMD pass. Input 1 reaches output 0 by odd1 +
// cos7Less3 + cos5Less3 + cos3, which is 2174 - 1303 - 565 + 1703 = 2009, or kCos1.
const IdctColumnFactors kIdctColumnFactors = {
    .cos4 = Filled<Lanes>(kCos4),
    .cos6 = Filled<Lanes>(kCos6),
    .cos2Less6 = Filled<Lanes>(kCos2 - kCos6),
    .cos2And6 = Filled<Lanes>(kCos2 + kCos6),
    .cos3 = Filled<Lanes>(kCos3),
    .cos7Less3 = Filled<Lanes>(kCos7 - kCos3),
    .cos5Less3 = Filled<Lanes>(kCos5 - kCos3),
    .negativeCos1And3 = Filled<Lanes>(-kCos1 - kCos3),
    .negativeCos3And5 = Filled<Lanes>(-kCos3 - kCos5),
    .odd1 = Filled<Lanes>(kCos1 + kCos3 - kCos5 - kCos7),
    .odd3 = Filled<Lanes>(kCos1 + kCos3 + kCos5 - kCos7),
    .odd5 = Filled<Lanes>(kCos1 + kCos3 - kCos5 + kCos7),
    .odd7 = Filled<Lanes>(-kCos1 + kCos3 + kCos5 - kCos7),
    .rounding = Filled<Lanes>(1 << (kIdctColumnShift - 1)),
};

namespace {

template <bool kAdd>
void PlainTransform(uint8_t* dst, ptrdiff_t stride, const Rvg2CoefficientEntry* coefficients, int count) {
  int32_t rows[8][8] = {};
  for (const Rvg2CoefficientEntry& entry : std::span(coefficients, count)) {
    for (int x = 0; x < 8; ++x) rows[entry.Row()][x] += entry.level * kIdctBasis[entry.Column()][x];
  }
  for (int y = 0; y < 8; ++y, dst += stride) {
    for (int x = 0; x < 8; ++x) {
      // Unsigned, as overflow of a signed sum would be undefined. A lone DC level of 64 gives
      // 92672 in its row, 5792 after the row shift, and a residual of 8 in each sample.
      uint32_t sum = 1 << (kIdctColumnShift - 1);
      for (int v = 0; v < 8; ++v) sum += static_cast<uint32_t>(rows[v][x] >> kIdctRowShift) * kIdctBasis[v][y];
      dst[x] = ClipPixel((kAdd ? dst[x] : 0) + (static_cast<int32_t>(sum) >> kIdctColumnShift));
    }
  }
}

template <int kSize>
void PlainAverage(uint8_t* dst, ptrdiff_t stride, const uint8_t* src) {
  for (int y = 0; y < kSize; ++y, dst += stride, src += kSize) {
    for (int x = 0; x < kSize; ++x) dst[x] = static_cast<uint8_t>((dst[x] + src[x]) >> 1);
  }
}

void PlainOverlap(uint8_t* dst, ptrdiff_t stride, const OverlapPredictions& predictions) {
  for (int i = 0; i < 64; ++i) {
    const int own = predictions.own[i];
    // The weights left over from 8 stay with the block's own prediction. With own 100, vertical
    // 108 at weight 2 and horizontal 100, the sum is 816 and the result 102.
    const int sum = 8 * own + kVerticalOverlapWeights[i] * (predictions.vertical[i] - own) +
                    kHorizontalOverlapWeights[i] * (predictions.horizontal[i] - own);
    dst[i / 8 * stride + i % 8] = static_cast<uint8_t>((sum + 4) >> 3);
  }
}

// H.263 figure J.2: follows a small step, and fades out for a large one, which is likely to be a true edge.
int UpDownRamp(int step, int strength) {
  // At strength 4 a step of 3 is kept, 6 is cut to 2, and 8 or more gives 0.
  const int reach = std::max(0, 2 * strength - std::abs(step));
  return std::clamp(step, -reach, reach);
}

// `edge` is the first sample past the edge.
void DeblockSamples(uint8_t* edge, ptrdiff_t across, int strength) {
  const int a = edge[-2 * across], b = edge[-across], c = edge[0], d = edge[across];
  const int inner = UpDownRamp((a - 4 * b + 4 * c - d) / 8, strength);
  // At most a quarter of the way from a to d, so the outer samples need no clipping. For 100, 100,
  // 108, 108 at strength 6, inner is 3 and outer -1, which gives 101, 103, 105, 107.
  const int outer = std::clamp((a - d) / 4, -std::abs(inner / 2), std::abs(inner / 2));
  edge[-2 * across] = static_cast<uint8_t>(a - outer);
  edge[-across] = ClipPixel(b + inner);
  edge[0] = ClipPixel(c - inner);
  edge[across] = static_cast<uint8_t>(d + outer);
}

template <bool kUpperEdges>
void PlainDeblock(uint8_t* blocks, ptrdiff_t stride, const uint8_t* strengths, int count) {
  const ptrdiff_t along = kUpperEdges ? 1 : stride;
  const ptrdiff_t across = kUpperEdges ? stride : 1;
  // Blocks lie side by side for both kinds of edge, so the step is 8 samples either way.
  for (int block = 0; block < count; ++block, blocks += 8) {
    if (strengths[block] == 0) continue;
    for (int i = 0; i < 8; ++i) DeblockSamples(blocks + i * along, across, strengths[block]);
  }
}

template <bool kVertically>
void PlainSmooth(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width, int height,
                 const uint8_t* strengths, SmoothingCarry* /*carry*/) {
  const ptrdiff_t step = kVertically ? srcStride : 1;
  for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
    for (int x = 0; x < width; ++x) {
      // The centre counts twice, which makes eight samples with the seven taps. A sample of 96
      // among 80s has the mean 84: strength 8 moves it to 92, and strength 4 leaves it.
      int sum = src[x];
      for (int tap = -kSmoothingReach; tap <= kSmoothingReach; ++tap) sum += src[x + tap * step];
      dst[x] = static_cast<uint8_t>(src[x] + UpDownRamp(sum / 8 - src[x], strengths[x]));
    }
  }
}

}  // namespace

Rvg2KernelSet::Rvg2KernelSet(SimdLevel level)
    : putTransform(PlainTransform<false>),
      addTransform(PlainTransform<true>),
      average8(PlainAverage<8>),
      average16(PlainAverage<16>),
      overlap(PlainOverlap),
      deblockUpperEdges(PlainDeblock<true>),
      deblockLeftEdges(PlainDeblock<false>),
      smoothHorizontally(PlainSmooth<false>),
      smoothVertically(PlainSmooth<true>) {
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::rvg2
