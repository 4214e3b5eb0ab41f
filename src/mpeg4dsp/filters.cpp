/*
 * Defines the interpolation filters sample by sample in plain C++, and fills the kernel tables.
 * EightTap and Bilinear compute one output each, and Fill runs them over a block, storing or
 * averaging the result. Filters for both directions go across first and then down, rounding to
 * whole pixel values in between. The constructor installs these kernels before the SIMD ones.
 */
#include "mpeg4dsp/filters.h"

#include "common/arithmetic.h"

namespace quobrin::mpeg4dsp {
namespace {

// The taps add up to 32, hence the shift by 5. Mirroring keeps reads within length + 1 samples:
// with length 8, output 0 reads run[2] for tap 0, whose index is -3. A quarter position averages
// the half sample with the nearer whole one, at `output` for 2 eighths and at output + 1 for 6.
// Halves of 101 and 100 give 101, or 100 with the rounding control.
int EightTap(const uint8_t* run, ptrdiff_t step, int length, int output, int eighths, int roundingControl) {
  int sum = 16 - roundingControl;
  for (int tap = 0; tap < 8; ++tap) sum += kEightTaps[tap] * run[MirroredTap(output, tap, length) * step];
  const int half = ClipPixel(sum >> 5);
  if (eighths == 4) return half;
  return (half + run[(output + eighths / 4) * step] + 1 - roundingControl) >> 1;
}

// Samples 10 and 11 at 2 eighths sum to 82, which gives 11, or 10 with the rounding control. At 0
// eighths the result is exactly src[0], though src[step] is still read.
int Bilinear(const uint8_t* src, ptrdiff_t step, int eighths, int roundingControl) {
  return ((8 - eighths) * src[0] + eighths * src[step] + (roundingControl ? 0 : 7)) >> 3;
}

template <Blend kBlend, int kWidth>
struct PlainFilters {
  template <typename Interpolate>
  static void Fill(uint8_t* dst, ptrdiff_t stride, int height, Interpolate interpolate) {
    for (int y = 0; y < height; ++y, dst += stride) {
      for (int x = 0; x < kWidth; ++x) {
        const int sample = interpolate(x, y);
        // This average rounds up whatever the rounding control, which affects only the
        // interpolation.
        dst[x] = static_cast<uint8_t>(kBlend == Blend::kPut ? sample : (dst[x] + sample + 1) >> 1);
      }
    }
  }

  static void QpelFilter8TapH(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              int eighths, int roundingControl) {
    Fill(dst, dstStride, height,
         [=](int x, int y) { return EightTap(src + y * srcStride, 1, kWidth, x, eighths, roundingControl); });
  }

  static void QpelFilter8TapV(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              int eighths, int roundingControl) {
    // The run is as long as the block is high, so a block of 16 rows can't be split into two of 8:
    // the mirroring would then start at row 8.
    Fill(dst, dstStride, height,
         [=](int x, int y) { return EightTap(src + x, srcStride, height, y, eighths, roundingControl); });
  }

  static void BilinearWeightedH(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                                int eighths, int roundingControl) {
    Fill(dst, dstStride, height,
         [=](int x, int y) { return Bilinear(src + y * srcStride + x, 1, eighths, roundingControl); });
  }

  static void BilinearWeightedV(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                                int eighths, int roundingControl) {
    Fill(dst, dstStride, height,
         [=](int x, int y) { return Bilinear(src + y * srcStride + x, srcStride, eighths, roundingControl); });
  }

  // The first pass leaves the samples as they are when its fraction is zero.
  static void McQpelScaled4x8(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                              Phase phase, int roundingControl) {
    if (phase.y == 0) return BilinearWeightedH(dst, dstStride, src, srcStride, height, phase.x, roundingControl);
    EightTapsDownAfter<PlainFilters<Blend::kPut, kWidth>::BilinearWeightedH>(dst, dstStride, src, srcStride, height,
                                                                             phase, roundingControl);
  }

  static void McQpel(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                     Phase phase, int roundingControl) {
    if (phase.y == 0) return QpelFilter8TapH(dst, dstStride, src, srcStride, height, phase.x, roundingControl);
    // Unlike Bilinear, EightTap doesn't copy at 0 eighths but averages in the half sample, so a
    // zero fraction has to skip its pass.
    if (phase.x == 0) return QpelFilter8TapV(dst, dstStride, src, srcStride, height, phase.y, roundingControl);
    EightTapsDownAfter<PlainFilters<Blend::kPut, kWidth>::QpelFilter8TapH>(dst, dstStride, src, srcStride, height,
                                                                           phase, roundingControl);
  }

  // `kAcross` writes one row more than the block into a temporary, and eight taps down its columns finish the block.
  template <auto kAcross>
  static void EightTapsDownAfter(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                                 Phase phase, int roundingControl) {
    // Eight taps down read height + 1 rows, so the highest block, of 16, needs 17.
    uint8_t rows[(16 + 1) * kWidth];
    kAcross(rows, kWidth, src, srcStride, height + 1, phase.x, roundingControl);
    QpelFilter8TapV(dst, dstStride, rows, kWidth, height, phase.y, roundingControl);
  }

  static void McBilinear(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int height,
                         Phase phase, int roundingControl) {
    // A zero fraction needs no case of its own here, but the column to the right and the row below
    // must be readable even then.
    Fill(dst, dstStride, height, [=](int x, int y) {
      const auto alongRow = [=](int row) {
        return ClipPixel(Bilinear(src + row * srcStride + x, 1, phase.x, roundingControl));
      };
      const uint8_t column[] = {alongRow(y), alongRow(y + 1)};
      return Bilinear(column, 1, phase.y, roundingControl);
    });
  }
};

}  // namespace

FilterKernels::FilterKernels(SimdLevel level) {
  // The plain kernels come first because they would overwrite the SIMD ones, and because the
  // tables have no initial values.
  Install<PlainFilters>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::mpeg4dsp
