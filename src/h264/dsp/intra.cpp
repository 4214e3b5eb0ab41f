/*
 * Predicts blocks in place in the picture from the samples above and to the left, which must
 * therefore be reconstructed first. The 4x4 and 8x8 kernels gather those neighbours into one line
 * and mix three of them per sample, at the places IntraTapsAt gives. The 16x16 and chroma
 * functions work directly on the picture. IntraKernels starts with the scalar kernels, and
 * InstallSimdKernels can then replace them.
 */
#include "h264/dsp/intra.h"

#include <array>
#include <cstring>

namespace quobrin::h264 {
namespace {

// The line of IntraTaps.
template <int kSize>
class NeighbourLine {
 public:
  NeighbourLine(const uint8_t* samples, ptrdiff_t stride, unsigned edges) {
    // Without a top right block, sample N of the row above stands in for N + 1 to 2N.
    const int lastAbove = edges & kHasTopRight ? 2 * kSize : kSize;
    for (int i = 0; i <= 2 * kSize; ++i) line_[kSize + i] = samples[std::min(i, lastAbove) - 1 - stride];
    for (int y = 0; y < kSize; ++y) line_[kSize - 1 - y] = samples[y * stride - 1];
  }

  // The clamp repeats both ends, so taps may point past the line. In a 4x4 block,
  // kDiagonalDownLeft at (3, 3) has its centre at 8 and reads 8 again for 9.
  int operator[](int index) const { return line_[kSize + std::clamp(index, -kSize, 2 * kSize)]; }

  // One formula serves all three kinds of taps. Equal taps give the sample back, and before ==
  // after gives the rounded mean of two: 10 and 13 give (13 + 20 + 13 + 2) >> 2 = 12.
  int Mix(int before, int centre, int after) const {
    return ((*this)[before] + 2 * (*this)[centre] + (*this)[after] + 2) >> 2;
  }

  // Clause 8.3.2.2.1. The corner itself serves only modes that have both sides.
  void Smooth(bool hasCorner) {
    // The filter needs unsmoothed neighbours, but line_ is overwritten as the loop goes.
    const NeighbourLine raw = *this;
    for (int i = -kSize; i <= 2 * kSize; ++i) {
      // Without a corner, places -1 and 1 use themselves in its stead, which weights them 3 to 1
      // against their other neighbour.
      const auto orSelf = [&](int other) { return other == 0 && !hasCorner ? i : other; };
      line_[kSize + i] = static_cast<uint8_t>(raw.Mix(orSelf(i - 1), i, orSelf(i + 1)));
    }
  }

  uint8_t Dc(unsigned edges) const {
    int left = 0;
    int top = 0;
    for (int i = 1; i <= kSize; ++i) {
      left += (*this)[-i];
      top += (*this)[i];
    }
    // Both sums are taken regardless of availability; DcOf drops the side that is missing.
    return DcOf(left, edges & kHasLeft, top, edges & kHasTop, kSize);
  }

 private:
  std::array<uint8_t, 3 * kSize + 1> line_;
};

template <int kSize>
void PredictBlock(uint8_t* samples, ptrdiff_t stride, IntraMode mode, unsigned edges) {
  NeighbourLine<kSize> line(samples, stride, edges);
  // Must come before Dc, since the 8x8 mean is taken over the smoothed line.
  if constexpr (kSize == 8) line.Smooth(edges & kHasTopLeft);
  const uint8_t dc = line.Dc(edges);
  for (int y = 0; y < kSize; ++y, samples += stride) {
    for (int x = 0; x < kSize; ++x) {
      const IntraTaps taps = IntraTapsAt(mode, x, y);
      samples[x] =
          mode == IntraMode::kDc ? dc : static_cast<uint8_t>(line.Mix(taps.before(), taps.centre, taps.after()));
    }
  }
}

int Sum(const uint8_t* samples, ptrdiff_t step, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += samples[i * step];
  return sum;
}

template <int kWidth>
void FillRows(uint8_t* samples, ptrdiff_t stride, int height, std::array<uint8_t, kWidth> row) {
  for (int y = 0; y < height; ++y) std::memcpy(samples + y * stride, row.data(), kWidth);
}

template <int kWidth>
void PredictVertical(uint8_t* samples, ptrdiff_t stride, int height) {
  std::array<uint8_t, kWidth> above;
  std::memcpy(above.data(), samples - stride, kWidth);
  FillRows<kWidth>(samples, stride, height, above);
}

template <int kWidth>
void PredictHorizontal(uint8_t* samples, ptrdiff_t stride, int height) {
  for (int y = 0; y < height; ++y, samples += stride) std::memset(samples, samples[-1], kWidth);
}

// Of a side of `size` samples, in 32nds per sample.
int Slope(const uint8_t* side, ptrdiff_t step, int size) {
  // The last step, i = size / 2, reads side[-step], which is the corner for the row above and the
  // left column alike.
  const uint8_t* const middle = side + (size / 2 - 1) * step;
  int sum = 0;
  for (int i = 1; i <= size / 2; ++i) sum += i * (middle[i * step] - middle[-i * step]);
  // A side that rises by 1 per sample gives 32 for both sizes: the sum is 408 for 16 and 60 for 8,
  // and 5 * 408 = 34 * 60 = 2040, so (2040 + 32) >> 6 = 32.
  return ((size == 16 ? 5 : 34) * sum + 32) >> 6;
}

// No value exceeds 16 bits.
template <int kWidth>
void PredictPlane(uint8_t* samples, ptrdiff_t stride, int height) {
  const int slopeX = Slope(samples - stride, 1, kWidth);
  const int slopeY = Slope(samples - 1, stride, height);
  // Scaled by 32 like the slopes: 16 times the sum of two end samples is 32 times their mean. The
  // + 1 adds 16, which rounds the later shift by 5.
  const int middle = 16 * (samples[(height - 1) * stride - 1] + samples[kWidth - 1 - stride] + 1);
  int16_t row[kWidth];
  for (int x = 0; x < kWidth; ++x) {
    // Values of the first row; slopeX counts from column kWidth / 2 - 1. Adding slopeY after each
    // row then replaces a multiplication per sample.
    row[x] = static_cast<int16_t>(middle + slopeX * (x + 1 - kWidth / 2) + slopeY * (1 - height / 2));
  }
  for (int y = 0; y < height; ++y, samples += stride) {
#pragma GCC unroll 1
    for (int x = 0; x < kWidth; ++x) {
      // The plane extrapolates, so it can leave the range 0 to 255 and must be clamped before
      // narrowing.
      samples[x] = static_cast<uint8_t>(std::min<int16_t>(std::max<int16_t>(row[x] >> 5, 0), UINT8_MAX));
      row[x] = static_cast<int16_t>(row[x] + slopeY);
    }
  }
}

// Each 4x4 block has its own mean. One that touches only the top or only the left side prefers that side.
void PredictChromaDc(uint8_t* samples, ptrdiff_t stride, int height, const bool (&hasLeft)[2], bool hasTop) {
  const int topSums[] = {Sum(samples - stride, 1, 4), Sum(samples - stride + 4, 1, 4)};
  for (int y = 0; y < height; y += 4, samples += 4 * stride) {
    // The upper half takes hasLeft[0], the lower hasLeft[1]: with 16 rows, y = 0 and 4 use the
    // first, 8 and 12 the second.
    const bool left = hasLeft[2 * y >= height];
    const int leftSum = Sum(samples - 1, stride, 4);
    std::array<uint8_t, 8> row;
    // The left block uses both sides in the first row of blocks. Below that it touches only the
    // left side, and top is a fallback.
    std::fill_n(&row[0], 4, DcOf(leftSum, left, topSums[0], hasTop && (y == 0 || !left), 4));
    // The right block is the mirror case: in the first row left is the fallback, and further down
    // both sides count.
    std::fill_n(&row[4], 4, DcOf(leftSum, left && (y > 0 || !hasTop), topSums[1], hasTop, 4));
    FillRows<8>(samples, stride, 4, row);
  }
}

constexpr auto H264IntraPred4x4 = PredictBlock<4>;
constexpr auto H264IntraPred8x8 = PredictBlock<8>;

}  // namespace

// The scalar kernels have to be set before the call, because an installer overwrites both
// pointers; if none runs, these stay in use.
IntraKernels::IntraKernels(SimdLevel level) : predict4x4(H264IntraPred4x4), predict8x8(H264IntraPred8x8) {
  InstallSimdKernels(*this, level);
}

void H264IntraPred16x16(uint8_t* samples, ptrdiff_t stride, Intra16x16Mode mode, bool hasLeft, bool hasTop) {
  constexpr int kSize = 16;
  if (mode == Intra16x16Mode::kVertical) return PredictVertical<kSize>(samples, stride, kSize);
  if (mode == Intra16x16Mode::kHorizontal) return PredictHorizontal<kSize>(samples, stride, kSize);
  if (mode == Intra16x16Mode::kPlane) return PredictPlane<kSize>(samples, stride, kSize);
  std::array<uint8_t, kSize> row;
  // DC is what remains here, and the only mode that looks at hasLeft and hasTop. With neither, the
  // block becomes 128.
  row.fill(DcOf(Sum(samples - 1, stride, kSize), hasLeft, Sum(samples - stride, 1, kSize), hasTop, kSize));
  FillRows<kSize>(samples, stride, kSize, row);
}

void H264IntraPredChroma(uint8_t* samples, ptrdiff_t stride, int height, IntraChromaMode mode, const bool (&hasLeft)[2],
                         bool hasTop) {
  constexpr int kWidth = 8;
  if (mode == IntraChromaMode::kDc) return PredictChromaDc(samples, stride, height, hasLeft, hasTop);
  if (mode == IntraChromaMode::kHorizontal) return PredictHorizontal<kWidth>(samples, stride, height);
  if (mode == IntraChromaMode::kVertical) return PredictVertical<kWidth>(samples, stride, height);
  PredictPlane<kWidth>(samples, stride, height);
}

}  // namespace quobrin::h264
