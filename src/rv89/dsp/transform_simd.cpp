/*
 * Adds the residual of a 4x4 block to the prediction in dst, two rows at a time, in 128-bit
 * vectors. foreach_target.h compiles the part between the HWY namespace macros once per target.
 * InstallSimdKernels, compiled just once, passes on a SimdLevel to reach one target's Install,
 * which fills in the kernel table.
 */
#include "rv89/dsp/transform.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "rv89/dsp/transform_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::rv89::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

using hn::I16x8;
using hn::I32x4;

constexpr hn::Full32<uint8_t> kRow;
constexpr hn::Full64<uint8_t> kTwoRows;
constexpr hn::Full128<int16_t> kD16;
constexpr hn::Full128<int32_t> kD32;

// Per pair, first times the even lane plus second times the odd one. The mask keeps the sign of a
// negative first out of the upper half, where second sits.
HWY_INLINE I32x4 Weigh(I16x8 pairs, int first, int second) {
  return hn::MulAddPairs(pairs, hn::BitCast(kD16, hn::Set(kD32, second * 0x10000 + (first & 0xFFFF))));
}

HWY_INLINE I32x4 Times(I32x4 value, int factor) { return hn::Mul(value, hn::Set(kD32, factor)); }

HWY_INLINE void AddTwoRows(uint8_t* dst, ptrdiff_t stride, I16x8 residual) {
  // Combine takes the upper half first, so the row at dst lands in lanes 0 to 3.
  const auto prediction = hn::Combine(kTwoRows, hn::LoadU(kRow, dst + stride), hn::LoadU(kRow, dst));
  // DemoteTo saturates, which clamps the samples to 0 to 255.
  const auto sum = hn::DemoteTo(kTwoRows, hn::SaturatedAdd(hn::PromoteTo(kD16, prediction), residual));
  hn::StoreU(hn::LowerHalf(kRow, sum), kRow, dst);
  hn::StoreU(hn::UpperHalf(kRow, sum), kRow, dst + stride);
}

HWY_INLINE I16x8 Narrow(I32x4 upper, I32x4 lower) {
  return hn::PackSaturated(hn::ShiftRight<10>(upper), hn::ShiftRight<10>(lower));
}

void Transform4x4(uint8_t* dst, ptrdiff_t stride, CoefficientBlock& block) {
  const I16x8 left = hn::Load(kD16, block.data());
  const I16x8 right = hn::Load(kD16, block.data() + 8);
  // Cleared only after both loads; the caller gets back a block of zeros.
  block = {};

  // Along the rows, one in each lane.
  const I16x8 even = hn::InterleaveLower(kD16, left, right);
  const I16x8 odd = hn::InterleaveUpper(kD16, left, right);
  // Lane i pairs coefficient i with i + 8 in even, and i + 4 with i + 12 in odd: the four
  // coefficients of row i.
  const I32x4 x0 = Weigh(even, 13, 13), x1 = Weigh(even, 13, -13), x2 = Weigh(odd, 7, -17), x3 = Weigh(odd, 17, 7);
  const I32x4 column0 = hn::Add(x0, x3), column1 = hn::Add(x1, x2);
  const I32x4 column2 = hn::Sub(x1, x2), column3 = hn::Sub(x0, x3);

  // Transposes, so that a to d become rows 0 to 3.
  const I32x4 upperEven = hn::InterleaveLower(kD32, column0, column2);
  const I32x4 upperOdd = hn::InterleaveLower(kD32, column1, column3);
  const I32x4 lowerEven = hn::InterleaveUpper(kD32, column0, column2);
  const I32x4 lowerOdd = hn::InterleaveUpper(kD32, column1, column3);
  const I32x4 a = hn::InterleaveLower(kD32, upperEven, upperOdd), b = hn::InterleaveUpper(kD32, upperEven, upperOdd);
  const I32x4 c = hn::InterleaveLower(kD32, lowerEven, lowerOdd), d = hn::InterleaveUpper(kD32, lowerEven, lowerOdd);

  // Down the columns.
  const I32x4 rounding = hn::Set(kD32, 512);
  // Each output row contains exactly one of z0 and z1, so rounding enters it once. A lone first
  // coefficient of 64 gives 13 * 64 = 832, then (13 * 832 + 512) >> 10 = 11.
  const I32x4 z0 = hn::Add(Times(hn::Add(a, c), 13), rounding), z1 = hn::Add(Times(hn::Sub(a, c), 13), rounding);
  const I32x4 z2 = hn::Sub(Times(b, 7), Times(d, 17)), z3 = hn::Add(Times(b, 17), Times(d, 7));
  AddTwoRows(dst, stride, Narrow(hn::Add(z0, z3), hn::Add(z1, z2)));
  AddTwoRows(dst + 2 * stride, stride, Narrow(hn::Sub(z1, z2), hn::Sub(z0, z3)));
}

void AddDc4x4(uint8_t* dst, ptrdiff_t stride, int dc) {
  const I16x8 residual = hn::Set(kD16, static_cast<int16_t>(DcResidual(dc)));
  AddTwoRows(dst, stride, residual);
  AddTwoRows(dst + 2 * stride, stride, residual);
}

void Install(TransformKernels& kernels) {
  kernels.transform4x4 = Transform4x4;
  kernels.addDc4x4 = AddDc4x4;
}

}  // namespace
}  // namespace quobrin::rv89::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::rv89 {

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::rv89
#endif
