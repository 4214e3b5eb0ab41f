/*
 * Inverse transforms in portable code, each in two passes over an 8x8 block: rows first, then
 * columns. Transform gathers the rows, applies the DCT or the WMV3 line function, and collects the
 * results by column for the second pass. Store then puts or adds them to the picture. Smaller
 * transforms use the same path, with two 4-point halves in a line.
 */
#include "wmv/dsp/transform.h"

#include <array>

#include "common/arithmetic.h"

namespace quobrin::wmv {
namespace {

// Unsigned, so that sums and products wrap.
using Word = uint32_t;
using Line = std::array<Word, 8>;
using Lines = std::array<Line, 8>;

enum class Pass { kRows, kColumns };

// For a shift of 0 the rounding term is 1 >> 1 = 0 and the value stays as it is. The signed shift
// keeps negative values negative: -12 by 3 gives -1.
constexpr Word Round(Word value, int shift) { return static_cast<int32_t>(value + (1 << shift >> 1)) >> shift; }

void Idct8(Word* x, Pass pass) {
  // The column pass drops three bits from each product, so x[0] and x[4] are scaled by 8 bits
  // instead of 11 to match. A DC of 8 becomes 64 after the rows, with three fraction bits, and 1
  // after the columns.
  const int productShift = pass == Pass::kRows ? 0 : 3;
  const Word a = Round(kW1 * x[1] + kW7 * x[7], productShift);
  const Word b = Round(kW7 * x[1] - kW1 * x[7], productShift);
  const Word c = Round(kW5 * x[5] + kW3 * x[3], productShift);
  const Word d = Round(kW3 * x[5] - kW5 * x[3], productShift);
  const Word e = Round(kW6 * x[2] - kW2 * x[6], productShift);
  const Word f = Round(kW2 * x[2] + kW6 * x[6], productShift);
  const Word sum = (x[0] + x[4]) << (11 - productShift);
  const Word difference = (x[0] - x[4]) << (11 - productShift);

  const Word even[4] = {sum + f, difference + e, difference - e, sum - f};
  const Word odd[4] = {a + c, Round(kInverseSqrt2 * (a - c + b - d), 8), Round(kInverseSqrt2 * (a - c - b + d), 8),
                       b + d};
  const int shift = pass == Pass::kRows ? 8 : 14;
  // Even basis functions are symmetric and odd ones antisymmetric, so one sum and one difference
  // give two mirrored outputs.
  for (int k = 0; k < 4; ++k) {
    x[k] = Round(even[k] + odd[k], shift);
    x[7 - k] = Round(even[k] - odd[k], shift);
  }
}

void Idct4(Word* x, Pass pass) {
  const Word even[2] = {kV2 * (x[0] + x[2]), kV2 * (x[0] - x[2])};
  const Word odd[2] = {kV1 * x[1] + kV3 * x[3], kV3 * x[1] - kV1 * x[3]};
  const int shift = pass == Pass::kRows ? 7 : 16;
  for (int k = 0; k < 2; ++k) {
    x[k] = Round(even[k] + odd[k], shift);
    x[3 - k] = Round(even[k] - odd[k], shift);
  }
}

void IdctLine(Line& line, int points, Pass pass) {
  if (points == 8) return Idct8(line.data(), pass);
  Idct4(&line[0], pass);
  Idct4(&line[4], pass);
}

// The transform matrices of SMPTE 421M annex A, a basis function per row.
constexpr int kVc1Basis8[8][8] = {
    {12, 12, 12, 12, 12, 12, 12, 12},     {16, 15, 9, 4, -4, -9, -15, -16},  //
    {16, 6, -6, -16, -16, -6, 6, 16},     {15, -4, -16, -9, 9, 16, 4, -15},  //
    {12, -12, -12, 12, 12, -12, -12, 12}, {9, -16, 4, 15, -15, -4, 16, -9},  //
    {6, -16, 16, -6, -6, 16, -16, 6},     {4, -9, 15, -16, 16, -15, 9, -4},
};
constexpr int kVc1Basis4[4][4] = {{17, 17, 17, 17}, {22, 10, -10, -22}, {17, -17, -17, 17}, {10, -22, 22, -10}};

// The sums wrap at 16 bits, those of the second pass after they are halved.
void Vc1Line(Line& line, int points, Pass pass) {
  // The copy is needed because outputs replace inputs that later sums still read.
  const Line input = line;
  for (int i = 0; i < 8; ++i) {
    // Where the sub-block of sample i begins: always 0 for eight points, and 4 for i = 6 with four
    // points.
    const int first = i & -points;
    Word sum = 0;
    for (int k = 0; k < points; ++k) sum += input[first + k] * (points == 8 ? kVc1Basis8[k][i] : kVc1Basis4[k][i & 3]);
    // The extra 1 makes the last four outputs of an 8-point column round as (sum + 65) >> 7, the
    // others as (sum + 64) >> 7, as long as nothing wraps.
    if (pass == Pass::kColumns) sum = (sum + (points == 8 && i >= 4)) >> 1;
    line[i] = Round(static_cast<int16_t>(sum), pass == Pass::kRows ? 3 : 6);
  }
}

// Returns the columns of the result.
template <typename TransformLine>
Lines Transform(CoefBlock& coefs, TransformType type, TransformOutput output, TransformLine transformLine) {
  Lines columns;
  for (int y = 0; y < 8; ++y) {
    Line row;
    for (int x = 0; x < 8; ++x) row[x] = coefs.values[CoefIndex(x, y)];
    transformLine(row, WidthOf(type), Pass::kRows);
    for (int x = 0; x < 8; ++x) {
      columns[x][y] = output == TransformOutput::kAddNarrow ? SaturateToInt16(static_cast<int32_t>(row[x])) : row[x];
    }
  }
  for (Line& column : columns) transformLine(column, HeightOf(type), Pass::kColumns);
  // Callers can reuse the block for the next coefficients without clearing it.
  coefs = {};
  return columns;
}

void Store(uint8_t* dst, ptrdiff_t stride, const Lines& columns, TransformOutput output) {
  for (int y = 0; y < 8; ++y, dst += stride) {
    for (int x = 0; x < 8; ++x) {
      const auto value = static_cast<int32_t>(columns[x][y]);
      if (output == TransformOutput::kPut) {
        dst[x] = ClipPixel(value);
      } else {
        // Only kPut clips the full 32-bit value. Here it is cut to 16 bits first, so 40000 would
        // count as -25536.
        dst[x] = ClipPixel((output == TransformOutput::kPutSigned ? 128 : dst[x]) + static_cast<int16_t>(value));
      }
    }
  }
}

struct PlainTransforms {
  template <TransformType kType, TransformOutput kOutput>
  static void Idct(uint8_t* dst, ptrdiff_t stride, CoefBlock& coefs) {
    Store(dst, stride, Transform(coefs, kType, kOutput, IdctLine), kOutput);
  }

  template <TransformType kType, TransformOutput kOutput>
  static void Vc1Transform(uint8_t* dst, ptrdiff_t stride, CoefBlock& coefs) {
    Store(dst, stride, Transform(coefs, kType, kOutput, Vc1Line), kOutput);
  }

  static void Vc1Transform8x8Int16(SignedBlock& dst, CoefBlock& coefs) {
    // kPut merely leaves the first pass unsaturated here; nothing is clipped to bytes.
    const Lines columns = Transform(coefs, kTransform8x8, TransformOutput::kPut, Vc1Line);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) dst.rows[y][x] = static_cast<int16_t>(columns[x][y]);
    }
  }

  // Takes a residual that is already transformed. It sees no coefficients, so it clears none.
  static void AddDc(uint8_t* dst, ptrdiff_t stride, int residual) {
    for (int y = 0; y < 8; ++y, dst += stride) {
      for (int x = 0; x < 8; ++x) dst[x] = ClipPixel(dst[x] + residual);
    }
  }
};

}  // namespace

TransformKernels::TransformKernels(SimdLevel level) {
  // Fills the table before the SIMD kernels replace entries in it.
  Install<PlainTransforms>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::wmv
