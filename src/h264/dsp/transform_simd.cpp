#include "h264/dsp/transform.h"

#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "h264/dsp/transform_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::h264::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using hn::I16x8;

// A valid stream's values fit 16 bits at every stage.
constexpr hn::Full128<int16_t> kWords;

HWY_INLINE I16x8 Take(int16_t* coefficients) {
  const I16x8 values = hn::Load(kWords, coefficients);
  hn::Store(hn::Zero(kWords), kWords, coefficients);
  return values;
}

HWY_INLINE void Inverse(I16x8& d0, I16x8& d1, I16x8& d2, I16x8& d3) {
  const I16x8 sum = hn::Add(d0, d2);
  const I16x8 difference = hn::Sub(d0, d2);
  const I16x8 inner = hn::Sub(hn::ShiftRight<1>(d1), d3);
  const I16x8 outer = hn::Add(d1, hn::ShiftRight<1>(d3));
  d0 = hn::Add(sum, outer);
  d1 = hn::Add(difference, inner);
  d2 = hn::Sub(difference, inner);
  d3 = hn::Sub(sum, outer);
}

HWY_INLINE I16x8 OneAndAHalf(I16x8 value) { return hn::Add(value, hn::ShiftRight<1>(value)); }

HWY_INLINE void Inverse(I16x8 (&d)[8]) {
  I16x8 even[] = {d[0], d[2], d[4], d[6]};
  Inverse(even[0], even[1], even[2], even[3]);
  const I16x8 a = hn::Sub(hn::Sub(d[5], d[3]), OneAndAHalf(d[7]));
  const I16x8 b = hn::Sub(hn::Add(d[1], d[7]), OneAndAHalf(d[3]));
  const I16x8 c = hn::Add(hn::Sub(d[7], d[1]), OneAndAHalf(d[5]));
  const I16x8 e = hn::Add(hn::Add(d[3], d[5]), OneAndAHalf(d[1]));
  const I16x8 odd[] = {hn::Sub(e, hn::ShiftRight<2>(a)), hn::Sub(hn::ShiftRight<2>(b), c),
                       hn::Add(b, hn::ShiftRight<2>(c)), hn::Add(a, hn::ShiftRight<2>(e))};
  for (int i = 0; i < 4; ++i) {
    d[i] = hn::Add(even[i], odd[i]);
    d[7 - i] = hn::Sub(even[i], odd[i]);
  }
}

template <int kWidth>
HWY_INLINE I16x8 AddToRow(const uint8_t* row, I16x8 residual) {
  const I16x8 rounded = hn::MulFixedPoint15(residual, hn::Set(kWords, 1 << (15 - 6)));
  return hn::Add(rounded, hn::PromoteTo(kWords, hn::LowerHalf(hn::LoadFirstBytes<kWidth>(row))));
}

template <int kWidth>
HWY_INLINE void AddTwoRows(uint8_t* samples, ptrdiff_t stride, I16x8 upper, I16x8 lower) {
  hn::StoreHalves<kWidth>(
      hn::PackSaturated(AddToRow<kWidth>(samples, upper), AddToRow<kWidth>(samples + stride, lower)), samples,
      samples + stride);
}

// One 4x4 block, or two side by side.
template <int kWidth>
void AddBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  const I16x8 left01 = Take(coefficients);
  const I16x8 left23 = Take(coefficients + 8);
  const I16x8 right01 = kWidth == 8 ? Take(coefficients + 16) : left01;
  const I16x8 right23 = kWidth == 8 ? Take(coefficients + 24) : left23;
  I16x8 d0 = hn::InterleaveLowerAs<int64_t>(left01, right01);
  I16x8 d1 = hn::InterleaveUpperAs<int64_t>(left01, right01);
  I16x8 d2 = hn::InterleaveLowerAs<int64_t>(left23, right23);
  I16x8 d3 = hn::InterleaveUpperAs<int64_t>(left23, right23);
  Inverse(d0, d1, d2, d3);

  const I16x8 leftA = hn::InterleaveLower(kWords, d0, d1);
  const I16x8 leftB = hn::InterleaveLower(kWords, d2, d3);
  const I16x8 rightA = kWidth == 8 ? hn::InterleaveUpper(kWords, d0, d1) : leftA;
  const I16x8 rightB = kWidth == 8 ? hn::InterleaveUpper(kWords, d2, d3) : leftB;
  const I16x8 leftUpper = hn::InterleaveLowerAs<int32_t>(leftA, leftB);
  const I16x8 leftLower = hn::InterleaveUpperAs<int32_t>(leftA, leftB);
  const I16x8 rightUpper = hn::InterleaveLowerAs<int32_t>(rightA, rightB);
  const I16x8 rightLower = hn::InterleaveUpperAs<int32_t>(rightA, rightB);
  d0 = hn::InterleaveLowerAs<int64_t>(leftUpper, rightUpper);
  d1 = hn::InterleaveUpperAs<int64_t>(leftUpper, rightUpper);
  d2 = hn::InterleaveLowerAs<int64_t>(leftLower, rightLower);
  d3 = hn::InterleaveUpperAs<int64_t>(leftLower, rightLower);
  Inverse(d0, d1, d2, d3);
  AddTwoRows<kWidth>(samples, stride, d0, d1);
  AddTwoRows<kWidth>(samples + 2 * stride, stride, d2, d3);
}

// Cheaper than finding out which of them are empty.
HWY_FLATTEN void AddFourBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  AddBlocks<8>(samples, stride, coefficients);
  AddBlocks<8>(samples + 4 * stride, stride, coefficients + 32);
}

void AddFourDcs(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  for (int half = 0; half < 2; ++half, samples += 4 * stride, coefficients += 32) {
    const I16x8 dc = hn::InterleaveLowerAs<int64_t>(hn::Set(kWords, std::exchange(coefficients[0], 0)),
                                                    hn::Set(kWords, std::exchange(coefficients[16], 0)));
    AddTwoRows<8>(samples, stride, dc, dc);
    AddTwoRows<8>(samples + 2 * stride, stride, dc, dc);
  }
}

// Unrolled by hand: GCC turns a loop of clearing stores into a call of memset, or `rep stos`, and keeps the
// coefficients in memory around it.
template <size_t... kLines>
HWY_INLINE void TakeLines(int16_t* coefficients, I16x8 (&lines)[8], std::index_sequence<kLines...>) {
  ((lines[kLines] = Take(coefficients + 8 * kLines)), ...);
}

void AddLargeBlock(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  I16x8 lines[8];
  TakeLines(coefficients, lines, std::make_index_sequence<8>());
  Inverse(lines);
  hn::Transpose8x8(lines);
  Inverse(lines);
  for (int y = 0; y < 8; y += 2) AddTwoRows<8>(samples + y * stride, stride, lines[y], lines[y + 1]);
}

void Install(TransformKernels& kernels) {
  kernels.add4x4 = AddBlocks<4>;
  kernels.add8x8 = AddLargeBlock;
  kernels.addFourBlocks = AddFourBlocks;
  kernels.addFourDcs = AddFourDcs;
}

}  // namespace
}  // namespace quobrin::h264::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::h264 {

void InstallSimdKernels(TransformKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::h264
#endif
