// The inverse transforms: the Chen-Wang DCT of the formats up to WMV2, and the integer transforms of WMV3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::wmv {

// Width by height, in the order of TTFRM.
enum TransformType { kTransform8x8, kTransform8x4, kTransform4x8, kTransform4x4, kTransformTypeCount };

constexpr int WidthOf(TransformType type) { return type == kTransform8x8 || type == kTransform8x4 ? 8 : 4; }
constexpr int HeightOf(TransformType type) { return type == kTransform8x8 || type == kTransform4x8 ? 8 : 4; }

// The coefficients of an 8x8 block, those of a sub-block where its samples lie. They are kept column by column, so that
// the first pass runs on all rows at once without transposing.
struct alignas(32) CoefBlock {
  int16_t values[64] = {};
};

constexpr uint8_t CoefIndex(int x, int y) { return static_cast<uint8_t>(8 * x + y); }

// An intra block before 128 is added and the result clipped.
struct alignas(16) SignedBlock {
  int16_t rows[8][8];
};

// What all 64 samples of an 8x8 transform are when there is only a DC coefficient.
constexpr int IdctOfDc(int dc) { return (dc + 4) >> 3; }
constexpr int Vc1TransformOfDc(int dc) { return (6 * ((static_cast<int16_t>(12 * dc) + 4) >> 3) + 32) >> 6; }

enum class TransformOutput {
  kPut,
  kPutSigned,  // With 128 added.
  kAdd,
  kAddNarrow,  // As kAdd, with the first pass saturated to 16 bits: IntraX8.
};

// A kernel transforms all sub-blocks of an 8x8 block and leaves the coefficients zero. Overflows wrap.
struct TransformKernels {
  using Kernel = void (*)(uint8_t* dst, ptrdiff_t stride, CoefBlock& coefs);

  explicit TransformKernels(SimdLevel level);

  // Fills the table from a class with the member templates `Idct` and `Vc1Transform` and the other two functions.
  template <typename Family>
  void Install() {
    using enum TransformOutput;
    idct8x8Intra = Family::template Idct<kTransform8x8, kPut>;
    idct8x8Int16 = Family::template Idct<kTransform8x8, kAddNarrow>;
    idctInter[kTransform8x8] = Family::template Idct<kTransform8x8, kAdd>;
    idctInter[kTransform8x4] = Family::template Idct<kTransform8x4, kAdd>;
    idctInter[kTransform4x8] = Family::template Idct<kTransform4x8, kAdd>;
    vc1Transform8x8Put = Family::template Vc1Transform<kTransform8x8, kPut>;
    vc1Transform8x8PutSigned = Family::template Vc1Transform<kTransform8x8, kPutSigned>;
    vc1Transform8x8Int16 = Family::Vc1Transform8x8Int16;
    vc1Transform[kTransform8x8] = Family::template Vc1Transform<kTransform8x8, kAdd>;
    vc1Transform[kTransform8x4] = Family::template Vc1Transform<kTransform8x4, kAdd>;
    vc1Transform[kTransform4x8] = Family::template Vc1Transform<kTransform4x8, kAdd>;
    vc1Transform[kTransform4x4] = Family::template Vc1Transform<kTransform4x4, kAdd>;
    addDc = Family::AddDc;
  }

  Kernel idct8x8Intra;
  Kernel idct8x8Int16;
  Kernel idctInter[3];

  Kernel vc1Transform8x8Put;
  Kernel vc1Transform8x8PutSigned;
  void (*vc1Transform8x8Int16)(SignedBlock& dst, CoefBlock& coefs);
  Kernel vc1Transform[kTransformTypeCount];

  void (*addDc)(uint8_t* dst, ptrdiff_t stride, int residual);
};

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level);

// The weights of the DCT: 2048 * sqrt(2) * cos(k * pi / 16) for eight points, 2048 * cos(k * pi / 8) for four.
inline constexpr int kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;
inline constexpr int kV1 = 1892, kV2 = 1448, kV3 = 784;
inline constexpr int kInverseSqrt2 = 181;  // In 256ths.

}  // namespace quobrin::wmv
