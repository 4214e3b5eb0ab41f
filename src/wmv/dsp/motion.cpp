/*
 * Computes motion-compensated predictions one sample at a time, in portable code, and fills the
 * kernel table. A bicubic sample takes four taps in one or both directions and is then clipped. A
 * bilinear one mixes four neighbours, for both chroma planes in one call. Either way Store writes
 * the result or averages it with what the destination holds.
 */
#include "wmv/dsp/motion.h"

#include "common/arithmetic.h"

namespace quobrin::wmv {
namespace {

template <typename Sample>
int FourTaps(const Sample* at, ptrdiff_t step, int phase) {
  const int8_t* taps = kBicubicTaps[phase];
  return taps[0] * at[-step] + taps[1] * at[0] + taps[2] * at[step] + taps[3] * at[2 * step];
}

// The rounding control lowers horizontal results and raises vertical ones.
int Horizontal(int sum, int shift, SubPel position) { return (sum + (1 << (shift - 1)) - position.rounding) >> shift; }
int Vertical(int sum, int shift, SubPel position) {
  return (sum + (1 << (shift - 1)) - 1 + position.rounding) >> shift;
}

template <HalfPelPhase kDirections>
int BicubicSample(const uint8_t* src, ptrdiff_t stride, SubPel position) {
  if constexpr (kDirections == kFullPel) {
    return src[0];
  } else if constexpr (kDirections == kHalfPelH) {
    return Horizontal(FourTaps(src, 1, position.x), kBicubicShift[position.x], position);
  } else if constexpr (kDirections == kHalfPelV) {
    return Vertical(FourTaps(src, stride, position.y), kBicubicShift[position.y], position);
  } else {
    // Together the two shifts remove the gain of the taps. For x = y = 2 that is 16 * 16, so the
    // vertical pass shifts by 4 + 4 - 7 = 1 and the horizontal one by 7. The columns in between
    // are not clipped.
    const int shift = kBicubicShift[position.x] + kBicubicShift[position.y] - kSecondPassShift;
    int columns[4];
    for (int k = 0; k < 4; ++k) columns[k] = Vertical(FourTaps(src + k - 1, stride, position.y), shift, position);
    return Horizontal(FourTaps(columns + 1, 1, position.x), kSecondPassShift, position);
  }
}

template <Blend kBlend>
void Store(uint8_t& dst, int sample) {
  // The average rounds up: 10 and 11 give 11.
  dst = static_cast<uint8_t>(kBlend == Blend::kPut ? sample : (dst + sample + 1) >> 1);
}

struct PlainMotion {
  template <Blend kBlend, int kWidth, HalfPelPhase kDirections>
  static void Bicubic(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, SubPel position) {
    for (int y = 0; y < position.height; ++y, dst += dstStride, src += srcStride) {
      for (int x = 0; x < kWidth; ++x) {
        Store<kBlend>(dst[x], ClipPixel(BicubicSample<kDirections>(src + x, srcStride, position)));
      }
    }
  }

  template <Blend kBlend, bool kFractional>
  static void Bilinear(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, ptrdiff_t gap, SubPel position) {
    const auto across = [&](const uint8_t* at) { return (4 - position.x) * at[0] + position.x * at[1]; };
    for (const ptrdiff_t plane : {ptrdiff_t{0}, gap}) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const ptrdiff_t at = plane + y * stride + x;
          // The four weights add up to 16. Halfway between 10 and 11 the sum is 168, which gives
          // 11, or 10 with rounding control.
          const int sum = (4 - position.y) * across(src + at) + position.y * across(src + at + stride);
          Store<kBlend>(dst[at], kFractional ? Horizontal(sum, 4, position) : src[at]);
        }
      }
    }
  }
};

}  // namespace

MotionKernels::MotionKernels(SimdLevel level) {
  // Must come first, or it would replace the SIMD kernels.
  Install<PlainMotion>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::wmv
