/*
 * Runs an 8-point transform over each column, saturates, runs it over each row and writes clipped
 * samples. For a block that holds only a DC coefficient, the short kernel gives the samples of the
 * full one. Both leave the block zero.
 */
#include "common/dsp/idct.h"

#include "common/arithmetic.h"

namespace quobrin {
namespace idct {
namespace {

using Line = std::array<int, 8>;

// Wraps on coefficients that no picture produces.
int Rotate(int value, Pass pass) {
  const int shift = 8 - pass.guard;
  // Unsigned arithmetic makes an overflow wrap instead of being undefined. The cast back comes
  // before the shift, which so keeps the sign.
  return static_cast<int32_t>(static_cast<uint32_t>(value >> pass.guard) * kSqrtHalf + (1 << (shift - 1))) >> shift;
}

Line Transform(const Line& in, Pass pass) {
  // Added to the even half alone, this reaches both outputs of a pair. A lone DC of 20 becomes
  // (40960 + 128) >> 8 = 160, then (327680 + 65536) >> 17 = 3, as in DcSample.
  const int rounding = 1 << (pass.shift - 1);
  const int sum04 = kW4 * (in[0] + in[4]) + rounding;
  const int difference04 = kW4 * (in[0] - in[4]) + rounding;
  const int sum26 = kW2 * in[2] + kW6 * in[6];
  const int difference26 = kW6 * in[2] - kW2 * in[6];
  const int even[] = {sum04 + sum26, difference04 + difference26, difference04 - difference26, sum04 - sum26};

  const int sum17 = kW1 * in[1] + kW7 * in[7];
  const int difference17 = kW7 * in[1] - kW1 * in[7];
  const int sum35 = kW3 * in[3] + kW5 * in[5];
  const int difference35 = kW3 * in[5] - kW5 * in[3];
  const int a = sum17 - sum35;
  const int b = difference17 - difference35;
  const int odd[] = {sum17 + sum35, Rotate(a + b, pass), Rotate(a - b, pass), difference17 + difference35};

  Line out;
  for (int i = 0; i < 4; ++i) {
    out[i] = (even[i] + odd[i]) >> pass.shift;
    out[7 - i] = (even[i] - odd[i]) >> pass.shift;
  }
  return out;
}

template <IdctOutput kOutput, int kWidth, int kHeight>
struct PlainIdct {
  static void Write(uint8_t& sample, int value) {
    sample = ClipPixel(kOutput == IdctOutput::kAdd ? sample + value : value);
  }

  static void Full(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
    Line rows[kHeight] = {};
    for (int x = 0; x < kWidth; ++x) {
      Line column = {};
      for (int y = 0; y < kHeight; ++y) column[y] = block[8 * y + x];
      column = Transform(column, kColumnPass);
      // With four rows this picks results 0, 2, 4 and 6.
      for (int y = 0; y < kHeight; ++y) rows[y][x] = SaturateToInt16(column[y * 8 / kHeight]);
    }
    for (int y = 0; y < kHeight; ++y, dst += stride) {
      const Line row = Transform(rows[y], kRowPass);
      for (int x = 0; x < kWidth; ++x) Write(dst[x], row[x * 8 / kWidth]);
    }
    block = {};
  }

  static void Dc(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
    const int value = DcSample(block[0]);
    // Enough only because the other coefficients are zero already.
    block[0] = 0;
    for (int y = 0; y < kHeight; ++y, dst += stride) {
      for (int x = 0; x < kWidth; ++x) Write(dst[x], value);
    }
  }
};

}  // namespace
}  // namespace idct

IdctKernels::IdctKernels(SimdLevel level) {
  // Must come first, or it would overwrite the SIMD kernels.
  Install<idct::PlainIdct>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin
