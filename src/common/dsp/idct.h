// The 8x8 inverse DCT of MPEG-1/2, MPEG-4 Part 2 and H.263: Chen and Wang's butterflies with 11-bit weights, down the
// columns and then along the rows. It meets IEEE 1180.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin {

// Dequantised coefficients in raster order (8 * vertical frequency + horizontal frequency). Any values are safe.
struct alignas(32) CoefficientBlock : std::array<int16_t, 64> {};

// Whether the result replaces the samples, or is added to the prediction that they hold.
enum class IdctOutput { kPut, kAdd };

// One size of transform. It leaves the block all zero, ready for the next coefficients.
struct Idct {
  using Kernel = void (*)(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block);

  // `dcOnly` promises that all other coefficients are zero. It only saves time.
  void operator()(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block, bool dcOnly) const {
    (dcOnly ? dc : full)(dst, stride, block);
  }

  Kernel full;
  Kernel dc;
};

struct IdctKernels {
  explicit IdctKernels(SimdLevel level);

  // Width and height are 8 or 4. A halved direction ignores its upper four frequencies and keeps the even samples.
  Idct Get(IdctOutput output, int width, int height) const { return table_[Index(output, width, height)]; }

  // Fills the table from a class template of <IdctOutput, width, height> with the kernels `Full` and `Dc`.
  template <template <IdctOutput, int, int> typename Family>
  void Install() {
    InstallWidths<Family, IdctOutput::kPut, 8>();
    InstallWidths<Family, IdctOutput::kPut, 4>();
    InstallWidths<Family, IdctOutput::kAdd, 8>();
    InstallWidths<Family, IdctOutput::kAdd, 4>();
  }

 private:
  static constexpr int Index(IdctOutput output, int width, int height) {
    return static_cast<int>(output) * 4 + width / 8 * 2 + height / 8;
  }

  template <template <IdctOutput, int, int> typename Family, IdctOutput kOutput, int kHeight>
  void InstallWidths() {
    table_[Index(kOutput, 8, kHeight)] = {Family<kOutput, 8, kHeight>::Full, Family<kOutput, 8, kHeight>::Dc};
    table_[Index(kOutput, 4, kHeight)] = {Family<kOutput, 4, kHeight>::Full, Family<kOutput, 4, kHeight>::Dc};
  }

  std::array<Idct, 8> table_;
};

void InstallSimdKernels(IdctKernels& kernels, SimdLevel level);

// The arithmetic that the plain and the SIMD form share.
namespace idct {

// kWn is 2048 * sqrt(2) * cos(n * pi / 16).
inline constexpr int kW1 = 2841;
inline constexpr int kW2 = 2676;
inline constexpr int kW3 = 2408;
inline constexpr int kW4 = 2048;
inline constexpr int kW5 = 1609;
inline constexpr int kW6 = 1108;
inline constexpr int kW7 = 565;
inline constexpr int kSqrtHalf = 181;  // In 256ths.

struct Pass {
  int shift;  // Of the results.
  int guard;  // Bits dropped before the multiplication by kSqrtHalf, so that the product fits 32 bits.
};
inline constexpr Pass kColumnPass = {8, 0};
inline constexpr Pass kRowPass = {17, 3};

constexpr int DcSample(int coefficient) { return (coefficient + 4) >> 3; }

}  // namespace idct
}  // namespace quobrin
