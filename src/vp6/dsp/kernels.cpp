/*
 * Portable versions of the VP6 pixel kernels: the inverse transform, the addition of a DC, the
 * deblocked copy of a reference block and the interpolation between samples. The constructor fills
 * the table with them first and then lets `InstallSimdKernels` overwrite entries, so each pointer
 * is set whatever the level. The kernels share no state and work only on the buffers they are
 * given.
 */
#include "vp6/dsp/kernels.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "common/arithmetic.h"

namespace quobrin::vp6 {
namespace {

// Transforms eight values that lie `step` apart, in place.
void IdctPass(int16_t* values, ptrdiff_t step) {
  const auto m = IdctMultiply;
  const auto x = [&](int i) { return values[i * step]; };
  const int p = m(1, x(1)) + m(7, x(7));
  const int q = m(7, x(1)) - m(1, x(7));
  const int r = m(3, x(3)) + m(5, x(5));
  const int s = m(3, x(5)) - m(5, x(3));
  const int g = m(2, x(2)) + m(6, x(6));
  const int h = m(6, x(2)) - m(2, x(6));
  const int e = m(4, x(0) + x(4));
  const int f = m(4, x(0) - x(4));
  const int a = m(4, p - r);
  const int b = m(4, q - s);
  const int y[8] = {e + g + (p + r), f + a + (b + h), f + a - (b + h), e - g + (q + s),
                    e - g - (q + s), f - a + (b - h), f - a - (b - h), e + g - (p + r)};
  // The cast wraps as a 16-bit vector lane does, which keeps both versions alike when sums
  // overflow.
  for (int i = 0; i < 8; ++i) values[i * step] = static_cast<int16_t>(y[i]);
}

// A sample at column x and row y lies at 8 * x + y, so the first pass runs along the rows and the
// second down the columns. A lone DC of 100 becomes 70, then 49, and adds (49 + 8) >> 4 = 3 to
// each sample, or to 128 for an intra block.
template <bool kIntra>
void Vp6Idct(uint8_t* dst, ptrdiff_t stride, TransposedBlock& block) {
  for (int row = 0; row < 8; ++row) IdctPass(&block.values[row], 8);
  for (int column = 0; column < 8; ++column) IdctPass(&block.values[8 * column], 1);
  for (int y = 0; y < 8; ++y, dst += stride) {
    for (int x = 0; x < 8; ++x) dst[x] = ClipPixel((kIntra ? 128 : dst[x]) + IdctRound(block.values[8 * x + y]));
  }
  block = {};
}

constexpr auto Vp6IdctPut = Vp6Idct<true>;
constexpr auto Vp6IdctAdd = Vp6Idct<false>;

void AddDc(uint8_t* dst, ptrdiff_t stride, int value) {
  for (int y = 0; y < 8; ++y, dst += stride) {
    for (int x = 0; x < 8; ++x) dst[x] = ClipPixel(dst[x] + value);
  }
}

// `q` is the first sample after the edge. Steps of up to `limit` are evened out; from twice that on they are taken to
// be real and left alone.
void FilterEdge(uint8_t* q, ptrdiff_t across, ptrdiff_t along, int limit) {
  for (int line = 0; line < DeblockedArea::kSize; ++line, q += along) {
    // With samples 100, 100 before the edge, 116, 116 after it and a limit of 10, the step is 36
    // >> 3 = 4, and the two at the edge become 104 and 112. A step of 14 would change them by 6,
    // one of 20 by nothing.
    const int step = (q[-2 * across] - q[across] + 3 * (q[0] - q[-across]) + 4) >> 3;
    const int change = NegateIf(step < 0, std::max(limit - std::abs(std::abs(step) - limit), 0));
    q[-across] = ClipPixel(q[-across] + change);
    q[0] = ClipPixel(q[0] - change);
  }
}

void Vp6FetchDeblocked(DeblockedArea& area, const uint8_t* src, ptrdiff_t stride, int edgeX, int edgeY, int limit) {
  constexpr int kReach = DeblockedArea::kReach;
  for (int y = 0; y < DeblockedArea::kSize; ++y) {
    std::memcpy(area.Row(y), src + (y - kReach) * stride - kReach, DeblockedArea::kSize);
  }
  // The second edge is filtered from samples that the first may have changed, so the order matters
  // where they cross.
  if (edgeX != 0) FilterEdge(area.Row(0) + kReach + edgeX, 1, DeblockedArea::kStride, limit);
  if (edgeY != 0) FilterEdge(area.Row(kReach + edgeY), DeblockedArea::kStride, 1, limit);
}

// Weights, in 128ths, of the samples from one before to two after a position.
using Taps = std::array<int, 4>;

void FilterPass(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, ptrdiff_t step, int rows,
                const Taps& taps) {
  for (int y = 0; y < rows; ++y, dst += dstStride, src += srcStride) {
    for (int x = 0; x < 8; ++x) {
      int sum = 64;
      for (int i = 0; i < 4; ++i) sum += taps[i] * src[x + (i - 1) * step];
      dst[x] = ClipPixel(sum >> 7);
    }
  }
}

void Vp6FilterBlock(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, const Taps& tapsX,
                    const Taps& tapsY) {
  constexpr int kRows = 8 + 3;
  // Eleven rows, from one above the block to two below, as the vertical taps reach that far. The
  // block's own first row is therefore at `across + 8`.
  uint8_t across[kRows * 8];
  FilterPass(across, 8, src - srcStride, srcStride, 1, kRows, tapsX);
  FilterPass(dst, dstStride, across + 8, 8, 8, 8, tapsY);
}

// A fraction of 2 gives weights of 96 and 32, so samples 100 and 140 yield (9600 + 4480 + 64) >> 7
// = 110. A fraction of 0 returns the sample unchanged, so both passes can run in every case.
Taps BilinearTaps(int fraction) { return {0, 128 - 16 * fraction, 16 * fraction, 0}; }

void Vp6FilterBilinear(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int fractionX,
                       int fractionY) {
  Vp6FilterBlock(dst, dstStride, src, srcStride, BilinearTaps(fractionX), BilinearTaps(fractionY));
}

void Vp6FilterFourTap(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, const int8_t* tapsX,
                      const int8_t* tapsY) {
  const auto widen = [](const int8_t* taps) {
    return taps ? Taps{taps[0], taps[1], taps[2], taps[3]} : BilinearTaps(0);
  };
  Vp6FilterBlock(dst, dstStride, src, srcStride, widen(tapsX), widen(tapsY));
}

}  // namespace

Vp6Kernels::Vp6Kernels(SimdLevel level)
    : idctPut(Vp6IdctPut),
      idctAdd(Vp6IdctAdd),
      addDc(AddDc),
      fetchDeblocked(Vp6FetchDeblocked),
      filterBilinear(Vp6FilterBilinear),
      filterFourTap(Vp6FilterFourTap) {
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::vp6
