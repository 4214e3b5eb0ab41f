// How this decoder's Highway kernels hold samples. Like common/simd.h, it is compiled once per target.

#if defined(QUOBRIN_WMV_DSP_LANES_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUOBRIN_WMV_DSP_LANES_H_
#undef QUOBRIN_WMV_DSP_LANES_H_
#else
#define QUOBRIN_WMV_DSP_LANES_H_
#endif

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::wmv::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// How many 128-bit blocks a vector has.
inline constexpr int kMaxGroups = HWY_TARGET == HWY_AVX2 ? 2 : 1;

// One or two groups of eight samples, `gap` bytes apart in memory, each in its own 128-bit block. The second group may
// be the right half of a row, or the same row of the other chroma plane.
template <int kCount>
struct Groups {
  using Bytes = hn::FixedTag<uint8_t, 16 * kCount>;
  using Words = hn::FixedTag<int16_t, 8 * kCount>;
  using ByteVector = hn::Vec<Bytes>;
  using WordVector = hn::Vec<Words>;

  // Each group with the eight samples that follow it.
  static HWY_INLINE ByteVector Load(const uint8_t* src, [[maybe_unused]] ptrdiff_t gap) {
    const hn::FixedTag<uint8_t, 16> block;
    if constexpr (kCount == 1) {
      return hn::LoadU(block, src);
    } else {
      return hn::Combine(Bytes(), hn::LoadU(block, src + gap), hn::LoadU(block, src));
    }
  }

  // The groups alone, which a processor can forward from a recent Store.
  static HWY_INLINE ByteVector LoadExact(const uint8_t* src, [[maybe_unused]] ptrdiff_t gap) {
    if constexpr (kCount == 1) {
      return hn::ZeroExtendVector(Bytes(), hn::LoadU(hn::FixedTag<uint8_t, 8>(), src));
    } else {
      return hn::Combine(Bytes(), Groups<1>::LoadExact(src + gap, 0), Groups<1>::LoadExact(src, 0));
    }
  }

  static HWY_INLINE void Store(ByteVector samples, uint8_t* dst, [[maybe_unused]] ptrdiff_t gap) {
    if constexpr (kCount == 1) {
      hn::StoreU(hn::LowerHalf(samples), hn::FixedTag<uint8_t, 8>(), dst);
    } else {
      Groups<1>::Store(hn::LowerHalf(samples), dst, 0);
      Groups<1>::Store(hn::UpperHalf(hn::Half<Bytes>(), samples), dst + gap, 0);
    }
  }

  static HWY_INLINE WordVector Widen(ByteVector samples) {
    return hn::BitCast(Words(), hn::InterleaveLower(Bytes(), samples, hn::Zero(Bytes())));
  }
  static HWY_INLINE ByteVector Clip(WordVector samples) { return hn::PackSaturated(samples, samples); }
};

template <typename V>
HWY_INLINE V Splat(V /*like*/, int value) {
  return hn::Set(hn::DFromV<V>(), static_cast<hn::TFromV<V>>(value));
}

template <typename V>
HWY_INLINE V Times(int factor, V value) {
  return hn::Mul(value, Splat(value, factor));
}

}  // namespace quobrin::wmv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // QUOBRIN_SIMD_TARGET

#endif  // Once per target.
