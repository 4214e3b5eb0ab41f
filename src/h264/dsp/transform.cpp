/*
 * Turns 4x4 or 8x8 blocks of coefficients into residuals and adds them to the samples in place.
 * AddBlock applies a one-dimensional inverse along rows, then along columns, and zeroes the
 * coefficients, so a call uses them up. The kernel table starts with these scalar forms before the
 * SIMD install runs.
 */
#include "h264/dsp/transform.h"

#include <algorithm>
#include <array>

#include "common/arithmetic.h"

namespace quobrin::h264 {
namespace {

std::array<int, 4> Inverse(const std::array<int, 4>& d) {
  const int sum = d[0] + d[2];
  const int difference = d[0] - d[2];
  const int inner = (d[1] >> 1) - d[3];
  const int outer = d[1] + (d[3] >> 1);
  return {sum + outer, difference + inner, difference - inner, sum - outer};
}

std::array<int, 8> Inverse(const std::array<int, 8>& d) {
  // The even inputs form a 4-point transform of their own; the odd part is added for outputs 0 to
  // 3 and subtracted for their mirror images 7 to 4.
  const std::array<int, 4> even = Inverse(std::array{d[0], d[2], d[4], d[6]});
  const int a = d[5] - d[3] - d[7] - (d[7] >> 1);
  const int b = d[1] + d[7] - d[3] - (d[3] >> 1);
  const int c = d[7] - d[1] + d[5] + (d[5] >> 1);
  const int e = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int odd[] = {e - (a >> 2), (b >> 2) - c, b + (c >> 2), a + (e >> 2)};
  std::array<int, 8> out;
  for (int i = 0; i < 4; ++i) {
    out[i] = even[i] + odd[i];
    out[7 - i] = even[i] - odd[i];
  }
  return out;
}

template <size_t kSize>
void AddBlock(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  std::array<int, kSize> rows[kSize];
  std::array<int, kSize> line;
  for (size_t y = 0; y < kSize; ++y) {
    // Coefficients are stored column by column: row 1 of a 4x4 block reads entries 1, 5, 9 and 13.
    for (size_t x = 0; x < kSize; ++x) line[x] = coefficients[kSize * x + y];
    rows[y] = Inverse(line);
  }
  std::fill_n(coefficients, kSize * kSize, 0);
  for (size_t x = 0; x < kSize; ++x) {
    for (size_t y = 0; y < kSize; ++y) line[y] = rows[y][x];
    uint8_t* sample = samples + x;
    // Rounding happens once, after both passes: a lone first coefficient of 64 reaches every
    // position as 64 and adds (64 + 32) >> 6 = 1.
    for (const int value : Inverse(line)) {
      *sample = ClipPixel(*sample + ((value + 32) >> 6));
      sample += stride;
    }
  }
}

constexpr auto H264InverseTransform4x4Add = AddBlock<4>;
constexpr auto H264InverseTransform8x8Add = AddBlock<8>;

void AddFourBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  for (int block = 0; block < 4; ++block) {
    // Block 3 lands 4 rows down and 4 samples right, from coefficient 48 on.
    H264InverseTransform4x4Add(samples + 4 * (block / 2 * stride + block % 2), stride, coefficients + 16 * block);
  }
}

void AddTwo8x8(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  H264InverseTransform8x8Add(samples, stride, coefficients);
  H264InverseTransform8x8Add(samples + 8, stride, coefficients + 64);
}

}  // namespace

// addFourDcs shares the full transform with addFourBlocks, so its scalar form accepts any
// coefficients.
TransformKernels::TransformKernels(SimdLevel level)
    : add4x4(H264InverseTransform4x4Add),
      add8x8(H264InverseTransform8x8Add),
      addTwo8x8(AddTwo8x8),
      addFourBlocks(AddFourBlocks),
      addFourDcs(AddFourBlocks) {
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::h264
