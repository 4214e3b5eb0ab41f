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

template <class V>
HWY_INLINE void Inverse(V& d0, V& d1, V& d2, V& d3) {
  const V sum = hn::Add(d0, d2);
  const V difference = hn::Sub(d0, d2);
  const V inner = hn::Sub(hn::ShiftRight<1>(d1), d3);
  const V outer = hn::Add(d1, hn::ShiftRight<1>(d3));
  d0 = hn::Add(sum, outer);
  d1 = hn::Add(difference, inner);
  d2 = hn::Sub(difference, inner);
  d3 = hn::Sub(sum, outer);
}

template <class V>
HWY_INLINE V OneAndAHalf(V value) {
  return hn::Add(value, hn::ShiftRight<1>(value));
}

template <class V>
HWY_INLINE void Inverse(V (&d)[8]) {
  V even[] = {d[0], d[2], d[4], d[6]};
  Inverse(even[0], even[1], even[2], even[3]);
  const V a = hn::Sub(hn::Sub(d[5], d[3]), OneAndAHalf(d[7]));
  const V b = hn::Sub(hn::Add(d[1], d[7]), OneAndAHalf(d[3]));
  const V c = hn::Add(hn::Sub(d[7], d[1]), OneAndAHalf(d[5]));
  const V e = hn::Add(hn::Add(d[3], d[5]), OneAndAHalf(d[1]));
  const V odd[] = {hn::Sub(e, hn::ShiftRight<2>(a)), hn::Sub(hn::ShiftRight<2>(b), c), hn::Add(b, hn::ShiftRight<2>(c)),
                   hn::Add(a, hn::ShiftRight<2>(e))};
  for (int i = 0; i < 4; ++i) {
    d[i] = hn::Add(even[i], odd[i]);
    d[7 - i] = hn::Sub(even[i], odd[i]);
  }
}

// Scales a residual of 16-bit lanes down by 64, rounding, and adds it to the prediction's samples.
template <class V>
HWY_INLINE V AddToPrediction(V residual, hn::VFromD<hn::Rebind<uint8_t, hn::DFromV<V>>> prediction) {
  const hn::DFromV<V> d;
  return hn::Add(hn::MulFixedPoint15(residual, hn::Set(d, 1 << (15 - 6))), hn::PromoteTo(d, prediction));
}

template <int kWidth>
HWY_INLINE I16x8 AddToRow(const uint8_t* row, I16x8 residual) {
  return AddToPrediction(residual, hn::LowerHalf(hn::LoadFirstBytes<kWidth>(row)));
}

template <int kWidth>
HWY_INLINE void AddTwoRows(uint8_t* samples, ptrdiff_t stride, I16x8 upper, I16x8 lower) {
  hn::StoreHalves<kWidth>(
      hn::PackSaturated(AddToRow<kWidth>(samples, upper), AddToRow<kWidth>(samples + stride, lower)), samples,
      samples + stride);
}

// Both passes over one 4x4 block, or two side by side, given their coefficients in rows 0 and 1, and 2 and 3. In wider
// vectors each 128 bits hold a pair of blocks of their own.
template <bool kPair, class V>
HWY_INLINE void Transform(V left01, V left23, V right01, V right23, V& d0, V& d1, V& d2, V& d3) {
  const hn::DFromV<V> d;
  d0 = hn::InterleaveLowerAs<int64_t>(left01, right01);
  d1 = hn::InterleaveUpperAs<int64_t>(left01, right01);
  d2 = hn::InterleaveLowerAs<int64_t>(left23, right23);
  d3 = hn::InterleaveUpperAs<int64_t>(left23, right23);
  Inverse(d0, d1, d2, d3);

  const V leftA = hn::InterleaveLower(d, d0, d1);
  const V leftB = hn::InterleaveLower(d, d2, d3);
  const V rightA = kPair ? hn::InterleaveUpper(d, d0, d1) : leftA;
  const V rightB = kPair ? hn::InterleaveUpper(d, d2, d3) : leftB;
  const V leftUpper = hn::InterleaveLowerAs<int32_t>(leftA, leftB);
  const V leftLower = hn::InterleaveUpperAs<int32_t>(leftA, leftB);
  const V rightUpper = hn::InterleaveLowerAs<int32_t>(rightA, rightB);
  const V rightLower = hn::InterleaveUpperAs<int32_t>(rightA, rightB);
  d0 = hn::InterleaveLowerAs<int64_t>(leftUpper, rightUpper);
  d1 = hn::InterleaveUpperAs<int64_t>(leftUpper, rightUpper);
  d2 = hn::InterleaveLowerAs<int64_t>(leftLower, rightLower);
  d3 = hn::InterleaveUpperAs<int64_t>(leftLower, rightLower);
  Inverse(d0, d1, d2, d3);
}

// One 4x4 block, or two side by side.
template <int kWidth>
void AddBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  const I16x8 left01 = Take(coefficients);
  const I16x8 left23 = Take(coefficients + 8);
  const I16x8 right01 = kWidth == 8 ? Take(coefficients + 16) : left01;
  const I16x8 right23 = kWidth == 8 ? Take(coefficients + 24) : left23;
  I16x8 d0, d1, d2, d3;
  Transform<kWidth == 8>(left01, left23, right01, right23, d0, d1, d2, d3);
  AddTwoRows<kWidth>(samples, stride, d0, d1);
  AddTwoRows<kWidth>(samples + 2 * stride, stride, d2, d3);
}

// Cheaper than finding out which of them are empty.
#if HWY_TARGET == HWY_AVX2
// The upper pair of blocks in the lower 128 bits of each vector, the lower pair in the upper.
HWY_FLATTEN void AddFourBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  constexpr hn::Full256<int16_t> kBoth;
  const auto take = [&](int first) HWY_ATTR {
    return hn::Combine(kBoth, hn::Load(kWords, coefficients + 32 + first), hn::Load(kWords, coefficients + first));
  };
  const auto left01 = take(0), left23 = take(8), right01 = take(16), right23 = take(24);
  for (int i = 0; i < 64; i += 16) hn::Store(hn::Zero(kBoth), kBoth, coefficients + i);
  hn::Vec256<int16_t> d0, d1, d2, d3;
  Transform<true>(left01, left23, right01, right23, d0, d1, d2, d3);

  // Rows y and y + 4 of the area.
  const auto add = [&](int y, hn::Vec256<int16_t> residual) HWY_ATTR {
    return AddToPrediction(residual, hn::LoadHalves<8>(samples + y * stride, samples + (y + 4) * stride));
  };
  for (int y = 0; y < 4; y += 2) {
    const auto rows = hn::PackSaturated(add(y, y == 0 ? d0 : d2), add(y + 1, y == 0 ? d1 : d3));
    hn::StoreHalves<8>(hn::LowerHalf(rows), samples + y * stride, samples + (y + 1) * stride);
    hn::StoreHalves<8>(hn::UpperHalf(hn::Full128<uint8_t>(), rows), samples + (y + 4) * stride,
                       samples + (y + 5) * stride);
  }
}
#else
HWY_FLATTEN void AddFourBlocks(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  AddBlocks<8>(samples, stride, coefficients);
  AddBlocks<8>(samples + 4 * stride, stride, coefficients + 32);
}
#endif

void AddFourDcs(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  for (int half = 0; half < 2; ++half, samples += 4 * stride, coefficients += 32) {
    const I16x8 dc = hn::InterleaveLowerAs<int64_t>(hn::Set(kWords, std::exchange(coefficients[0], 0)),
                                                    hn::Set(kWords, std::exchange(coefficients[16], 0)));
    AddTwoRows<8>(samples, stride, dc, dc);
    AddTwoRows<8>(samples + 2 * stride, stride, dc, dc);
  }
}

void AddLargeBlock(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  I16x8 lines[8];
  // Unrolled: GCC turns a loop of clearing stores into a call of memset, or `rep stos`, and keeps the coefficients in
  // memory around it.
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) lines[y] = Take(coefficients + 8 * y);
  Inverse(lines);
  hn::Transpose8x8(lines);
  Inverse(lines);
  for (int y = 0; y < 8; y += 2) AddTwoRows<8>(samples + y * stride, stride, lines[y], lines[y + 1]);
}

#if HWY_TARGET == HWY_AVX2
// The first block in the lower 128 bits of each vector, the second in the upper, which makes each row of both one
// load and one store.
HWY_FLATTEN void AddTwo8x8(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  constexpr hn::Full256<int16_t> kBoth;
  hn::Vec256<int16_t> lines[8];
  for (int y = 0; y < 8; ++y) {
    lines[y] = hn::Combine(kBoth, hn::Load(kWords, coefficients + 64 + 8 * y), hn::Load(kWords, coefficients + 8 * y));
  }
  // Unrolled, as a loop of clearing stores becomes `rep stos`, which takes longer to start than the stores.
#pragma GCC unroll 8
  for (int i = 0; i < 128; i += 16) hn::Store(hn::Zero(kBoth), kBoth, coefficients + i);
  Inverse(lines);
  hn::Transpose8x8(lines);
  Inverse(lines);
  const auto add = [&](int y) HWY_ATTR {
    return AddToPrediction(lines[y], hn::LoadU(hn::Full128<uint8_t>(), samples + y * stride));
  };
  for (int y = 0; y < 8; y += 2) {
    const hn::Vec256<uint8_t> rows = hn::SwapMiddleQuarters(hn::PackSaturated(add(y), add(y + 1)));
    hn::StoreU(hn::LowerHalf(rows), hn::Full128<uint8_t>(), samples + y * stride);
    hn::StoreU(hn::UpperHalf(hn::Full128<uint8_t>(), rows), hn::Full128<uint8_t>(), samples + (y + 1) * stride);
  }
}
#else
void AddTwo8x8(uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) {
  AddLargeBlock(samples, stride, coefficients);
  AddLargeBlock(samples + 8, stride, coefficients + 64);
}
#endif

void Install(TransformKernels& kernels) {
  kernels.add4x4 = AddBlocks<4>;
  kernels.add8x8 = AddLargeBlock;
  kernels.addTwo8x8 = AddTwo8x8;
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
