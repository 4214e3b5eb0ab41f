// What every file of Highway kernels includes, after <hwy/foreach_target.h>: the choice among the compiled targets, and
// the operations that Highway 1.0 lacks. dsp/half_pel_simd.cpp shows the pattern.

#ifndef QUOBRIN_COMMON_SIMD_H_
#define QUOBRIN_COMMON_SIMD_H_

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/cpu.h"

// False while a file is compiled for Highway's fallback target, which has no fixed-width vectors. The plain kernels
// serve there.
#define QUOBRIN_SIMD_TARGET (HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128)

// Calls the form of `function` that was compiled for `level`, and nothing for SimdLevel::kNone.
#define QUOBRIN_SIMD_CALL(level, function, ...)                                                                   \
  ::quobrin::CallForLevel(level, HWY_CHOOSE_NEON(function), HWY_CHOOSE_SSE4(function), HWY_CHOOSE_AVX2(function), \
                          __VA_ARGS__)

namespace quobrin {

// A form that was not compiled is a nullptr.
template <typename Neon, typename Sse4, typename Avx2, typename... Args>
void CallForLevel(SimdLevel level, Neon neon, Sse4 sse4, Avx2 avx2, Args&&... args) {
  const auto callFor = [&]<typename Form>(SimdLevel formLevel, Form form) {
    if constexpr (!std::is_null_pointer_v<Form>) {
      if (level == formLevel) form(args...);
    }
  };
  callFor(SimdLevel::k128Bit, neon);
  callFor(SimdLevel::k128Bit, sse4);
  callFor(SimdLevel::k256Bit, avx2);
}

}  // namespace quobrin

#endif  // QUOBRIN_COMMON_SIMD_H_

// The rest is compiled once per target.
#if defined(QUOBRIN_COMMON_SIMD_H_TARGET) == defined(HWY_TARGET_TOGGLE)
#ifdef QUOBRIN_COMMON_SIMD_H_TARGET
#undef QUOBRIN_COMMON_SIMD_H_TARGET
#else
#define QUOBRIN_COMMON_SIMD_H_TARGET
#endif

#include <hwy/highway.h>

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
// The operations join Highway's own, so that kernels in any namespace find both as hn::Name.
namespace hwy::HWY_NAMESPACE {

using U8x16 = Vec128<uint8_t>;
using I8x16 = Vec128<int8_t>;
using I16x8 = Vec128<int16_t>;
using I32x4 = Vec128<int32_t>;

// Per pair of neighbouring lanes, a0 * b0 + a1 * b1, saturated.
HWY_INLINE I16x8 MulAddPairs(U8x16 a, I8x16 b) {
#if HWY_ARCH_X86
  return I16x8{_mm_maddubs_epi16(a.raw, b.raw)};
#else
  const uint16x8_t samples = vreinterpretq_u16_u8(a.raw);
  const int16x8_t weights = vreinterpretq_s16_s8(b.raw);
  const int16x8_t even =
      vmulq_s16(vreinterpretq_s16_u16(vandq_u16(samples, vdupq_n_u16(0xFF))), vshrq_n_s16(vshlq_n_s16(weights, 8), 8));
  const int16x8_t odd = vmulq_s16(vreinterpretq_s16_u16(vshrq_n_u16(samples, 8)), vshrq_n_s16(weights, 8));
  return I16x8(vqaddq_s16(even, odd));
#endif
}

// Per pair of neighbouring lanes, a0 * b0 + a1 * b1.
HWY_INLINE I32x4 MulAddPairs(I16x8 a, I16x8 b) {
#if HWY_ARCH_X86
  return I32x4{_mm_madd_epi16(a.raw, b.raw)};
#else
  const int32x4_t low = vmull_s16(vget_low_s16(a.raw), vget_low_s16(b.raw));
  const int32x4_t high = vmull_s16(vget_high_s16(a.raw), vget_high_s16(b.raw));
  return I32x4(vcombine_s32(vpadd_s32(vget_low_s32(low), vget_high_s32(low)),
                            vpadd_s32(vget_low_s32(high), vget_high_s32(high))));
#endif
}

// Narrows with saturation: the lanes of `low`, then those of `high`.
HWY_INLINE U8x16 PackSaturated(I16x8 low, I16x8 high) {
#if HWY_ARCH_X86
  return U8x16{_mm_packus_epi16(low.raw, high.raw)};
#else
  return U8x16(vcombine_u8(vqmovun_s16(low.raw), vqmovun_s16(high.raw)));
#endif
}

HWY_INLINE I16x8 PackSaturated(I32x4 low, I32x4 high) {
#if HWY_ARCH_X86
  return I16x8{_mm_packs_epi32(low.raw, high.raw)};
#else
  return I16x8(vcombine_s16(vqmovn_s32(low.raw), vqmovn_s32(high.raw)));
#endif
}

// Sorts the lanes of `low`, then those of `high`, into the even and the odd ones.
HWY_INLINE void Deinterleave32(I32x4 low, I32x4 high, I32x4& even, I32x4& odd) {
  even = ConcatEven(Full128<int32_t>(), high, low);
  odd = ConcatOdd(Full128<int32_t>(), high, low);
}

#if HWY_TARGET == HWY_AVX2
// The same within each 128-bit half.
HWY_INLINE void Deinterleave32(Vec256<int32_t> low, Vec256<int32_t> high, Vec256<int32_t>& even, Vec256<int32_t>& odd) {
  const __m256 first = _mm256_castsi256_ps(low.raw);
  const __m256 second = _mm256_castsi256_ps(high.raw);
  even.raw = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  odd.raw = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}
HWY_INLINE Vec256<int16_t> MulAddPairs(Vec256<uint8_t> a, Vec256<int8_t> b) {
  return Vec256<int16_t>{_mm256_maddubs_epi16(a.raw, b.raw)};
}
HWY_INLINE Vec256<int32_t> MulAddPairs(Vec256<int16_t> a, Vec256<int16_t> b) {
  return Vec256<int32_t>{_mm256_madd_epi16(a.raw, b.raw)};
}
HWY_INLINE Vec256<uint8_t> PackSaturated(Vec256<int16_t> low, Vec256<int16_t> high) {
  return Vec256<uint8_t>{_mm256_packus_epi16(low.raw, high.raw)};
}
HWY_INLINE Vec256<int16_t> PackSaturated(Vec256<int32_t> low, Vec256<int32_t> high) {
  return Vec256<int16_t>{_mm256_packs_epi32(low.raw, high.raw)};
}
// Swaps the two middle quarters of 64 bits: what an operation within each 128-bit half left as the halves' lower
// parts, then their upper parts, becomes the lower half's two parts, then the upper half's.
template <typename T>
HWY_INLINE Vec256<T> SwapMiddleQuarters(Vec256<T> v) {
  return Vec256<T>{_mm256_permute4x64_epi64(v.raw, _MM_SHUFFLE(3, 1, 2, 0))};
}
#endif

// InterleaveLower and InterleaveUpper of groups of lanes, each as large as a `Group`.
template <typename Group, typename V>
HWY_INLINE V InterleaveLowerAs(V a, V b) {
  const Repartition<Group, DFromV<V>> d;
  return BitCast(DFromV<V>(), InterleaveLower(d, BitCast(d, a), BitCast(d, b)));
}

template <typename Group, typename V>
HWY_INLINE V InterleaveUpperAs(V a, V b) {
  const Repartition<Group, DFromV<V>> d;
  return BitCast(DFromV<V>(), InterleaveUpper(d, BitCast(d, a), BitCast(d, b)));
}

// The first kCount bytes at `bytes`, 2 to 16 of them. The other lanes are unspecified.
template <int kCount>
HWY_INLINE U8x16 LoadFirstBytes(const uint8_t* bytes) {
#if HWY_ARCH_X86
  return U8x16{LoadU(FixedTag<uint8_t, kCount>(), bytes).raw};
#else
  if constexpr (kCount == 16) {
    return LoadU(Full128<uint8_t>(), bytes);
  } else {
    const uint8x8_t low = LoadU(FixedTag<uint8_t, kCount>(), bytes).raw;
    return U8x16(vcombine_u8(low, low));
  }
#endif
}

template <int kCount, typename V>
HWY_INLINE void StoreFirstBytes(V v, uint8_t* bytes) {
  if constexpr (MaxLanes(DFromV<V>()) == kCount) {
    StoreU(v, DFromV<V>(), bytes);
  } else {
    StoreFirstBytes<kCount>(LowerHalf(v), bytes);
  }
}

// The first kCount bytes, 2 to 8, of each half of `v` go to two rows.
template <int kCount>
HWY_INLINE void StoreHalves(U8x16 v, uint8_t* first, uint8_t* second) {
  StoreFirstBytes<kCount>(v, first);
#if HWY_ARCH_X86
  // One instruction, where moving the upper half down first takes two.
  if constexpr (kCount == 8) return _mm_storeh_pi(reinterpret_cast<__m64*>(second), _mm_castsi128_ps(v.raw));
#endif
  StoreFirstBytes<kCount>(UpperHalf(Full64<uint8_t>(), v), second);
}

template <int kCount>
HWY_INLINE U8x16 LoadHalves(const uint8_t* first, const uint8_t* second) {
  return InterleaveLowerAs<uint64_t>(LoadFirstBytes<kCount>(first), LoadFirstBytes<kCount>(second));
}

// The four quarters of `v` go to four rows.
HWY_INLINE void StoreQuarters(U8x16 v, uint8_t* first, ptrdiff_t stride) {
  const auto words = BitCast(Full128<uint32_t>(), v);
  const uint32_t rows[] = {GetLane(words), ExtractLane(words, 1), ExtractLane(words, 2), ExtractLane(words, 3)};
  for (int y = 0; y < 4; ++y) std::memcpy(first + y * stride, &rows[y], sizeof rows[y]);
}

// (a + b) >> 1 of bytes, given 1 in every lane, so that a kernel can load the 1 from memory rather than build it from
// an immediate value in three instructions.
template <typename V>
HWY_INLINE V AverageDown(V a, V b, V one) {
  return Sub(AverageRound(a, b), And(Xor(a, b), one));
}

template <typename V>
HWY_INLINE V AverageDown(V a, V b) {
  return AverageDown(a, b, Set(DFromV<V>(), 1));
}

// Transposes eight rows of eight 16-bit lanes; in wider vectors, each 128-bit block by itself.
template <typename V>
HWY_INLINE void Transpose8x8(V (&rows)[8]) {
  const DFromV<V> d16;
  const Repartition<int32_t, DFromV<V>> d32;
  const Repartition<int64_t, DFromV<V>> d64;
  VFromD<decltype(d32)> pairs[8];
  for (int i = 0; i < 4; ++i) {
    pairs[i] = BitCast(d32, InterleaveLower(d16, rows[2 * i], rows[2 * i + 1]));
    pairs[i + 4] = BitCast(d32, InterleaveUpper(d16, rows[2 * i], rows[2 * i + 1]));
  }
  for (int half = 0; half < 8; half += 4) {
    const auto top0 = BitCast(d64, InterleaveLower(d32, pairs[half], pairs[half + 1]));
    const auto top1 = BitCast(d64, InterleaveUpper(d32, pairs[half], pairs[half + 1]));
    const auto bottom0 = BitCast(d64, InterleaveLower(d32, pairs[half + 2], pairs[half + 3]));
    const auto bottom1 = BitCast(d64, InterleaveUpper(d32, pairs[half + 2], pairs[half + 3]));
    rows[half] = BitCast(d16, InterleaveLower(d64, top0, bottom0));
    rows[half + 1] = BitCast(d16, InterleaveUpper(d64, top0, bottom0));
    rows[half + 2] = BitCast(d16, InterleaveLower(d64, top1, bottom1));
    rows[half + 3] = BitCast(d16, InterleaveUpper(d64, top1, bottom1));
  }
}

}  // namespace hwy::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // QUOBRIN_SIMD_TARGET

#endif  // Once per target.
