/*
 * Runs a four-point inverse step over the columns and then the rows of a block, and either adds
 * the rounded result to the prediction or returns it as sixteen saturated DC levels. A block with
 * only a DC coefficient has a shortcut that gives the same samples. The constructor sets the plain
 * versions before InstallSimdKernels may replace them.
 */
#include "rv89/dsp/transform.h"

#include "common/arithmetic.h"

namespace quobrin::rv89 {
namespace {

using Line = std::array<int32_t, 4>;

Line Inverse(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t z0 = 13 * (a + c);
  const int32_t z1 = 13 * (a - c);
  const int32_t z2 = 7 * b - 17 * d;
  const int32_t z3 = 17 * b + 7 * d;
  return {z0 + z3, z1 + z2, z1 - z2, z0 - z3};
}

// Both passes, unscaled, row by row.
std::array<Line, 4> InverseAndClear(CoefficientBlock& block) {
  std::array<Line, 4> columns;
  for (int x = 0; x < 4; ++x) columns[x] = Inverse(block[4 * x], block[4 * x + 1], block[4 * x + 2], block[4 * x + 3]);
  // The first pass has read all sixteen coefficients by now.
  block = {};
  std::array<Line, 4> rows;
  for (int y = 0; y < 4; ++y) rows[y] = Inverse(columns[0][y], columns[1][y], columns[2][y], columns[3][y]);
  return rows;
}

void Transform4x4(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
  for (const Line& row : InverseAndClear(block)) {
    for (int x = 0; x < 4; ++x) dst[x] = ClipPixel(dst[x] + ((row[x] + 512) >> 10));
    dst += stride;
  }
}

void AddDc4x4(uint8_t* dst, ptrdiff_t stride, int dc) {
  for (int y = 0; y < 4; ++y, dst += stride) {
    for (int x = 0; x < 4; ++x) dst[x] = ClipPixel(dst[x] + DcResidual(dc));
  }
}

}  // namespace

std::array<int16_t, 16> LumaDcTransform(CoefficientBlock& block) {
  const std::array<Line, 4> rows = InverseAndClear(block);
  std::array<int16_t, 16> dc;
  // The shift rounds down: a lone DC of 100 gives 3 * 169 * 100 = 50700, and 24 after it.
  for (int i = 0; i < 16; ++i) dc[i] = SaturateToInt16(3 * rows[i / 4][i % 4] >> 11);
  return dc;
}

TransformKernels::TransformKernels(SimdLevel level) : transform4x4(Transform4x4), addDc4x4(AddDc4x4) {
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::rv89
