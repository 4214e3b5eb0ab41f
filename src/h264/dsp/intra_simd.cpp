#include "h264/dsp/intra.h"

#include <array>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "h264/dsp/intra_simd.cpp"
#include <hwy/foreach_target.h>

#include "common/simd.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::h264::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using hn::U8x16;

// All directional modes take one path: byte shuffles, chosen by the mode, bring each sample its taps.
constexpr hn::Full128<uint8_t> kBytes;

struct alignas(16) Shuffle {
  static constexpr uint8_t kZero = 0x80;

  uint8_t lanes[16];
};

HWY_INLINE U8x16 Apply(const Shuffle& shuffle, U8x16 source) {
  return hn::TableLookupBytesOr0(source, hn::Load(kBytes, shuffle.lanes));
}

// Takes each lane from one of two vectors.
struct Selection {
  constexpr void Set(int lane, bool second, int sourceLane) {
    from[second].lanes[lane] = static_cast<uint8_t>(sourceLane);
    from[!second].lanes[lane] = Shuffle::kZero;
  }

  Shuffle from[2];
};

HWY_INLINE U8x16 Apply(const Selection& selection, U8x16 first, U8x16 second) {
  return hn::Or(Apply(selection.from[0], first), Apply(selection.from[1], second));
}

HWY_INLINE U8x16 Smooth(U8x16 before, U8x16 centre, U8x16 after) {
  return hn::AverageRound(hn::AverageDown(before, after), centre);
}

// Bytes, since wider loads would wait for the stores of the blocks before.
template <int kCount>
HWY_INLINE uint64_t LeftColumn(const uint8_t* samples, ptrdiff_t stride) {
  uint64_t column = 0;
  for (int y = 0; y < kCount; ++y) column |= uint64_t{samples[y * stride - 1]} << 8 * y;
  return column;
}

HWY_INLINE U8x16 FromWord(uint64_t word) { return hn::BitCast(kBytes, hn::Set(hn::Full128<uint64_t>(), word)); }

// The first kSize lanes of `left` and `top` count.
template <int kSize>
HWY_INLINE void PredictDc(uint8_t* samples, ptrdiff_t stride, U8x16 left, U8x16 top, unsigned edges) {
  const auto sum = [](U8x16 side) HWY_ATTR {
    return static_cast<int>(hn::GetLane(hn::SumsOf8(hn::IfThenElseZero(hn::FirstN(kBytes, kSize), side))));
  };
  const U8x16 dc = hn::Set(kBytes, DcOf(sum(left), edges & kHasLeft, sum(top), edges & kHasTop, kSize));
  for (int y = 0; y < kSize; ++y) hn::StoreFirstBytes<kSize>(dc, samples + y * stride);
}

// By mode and by whether the top right block is there: the three taps, out of a vector of the eight samples above, the
// four to the left, and the corner.
constexpr auto kTaps4x4 = [] {
  std::array<std::array<std::array<Shuffle, 3>, 2>, kIntraModeCount> shuffles{};
  for (int mode = 0; mode < kIntraModeCount; ++mode) {
    for (const int topRight : {0, 1}) {
      for (int lane = 0; lane < 16; ++lane) {
        const IntraTaps taps = IntraTapsAt(static_cast<IntraMode>(mode), lane % 4, lane / 4);
        const int indices[] = {taps.before(), taps.centre, taps.after()};
        for (int tap = 0; tap < 3; ++tap) {
          const int index = std::clamp(indices[tap], -4, topRight ? 8 : 4);
          shuffles[mode][topRight][tap].lanes[lane] = static_cast<uint8_t>(index > 0   ? index - 1
                                                                           : index < 0 ? 7 - index
                                                                                       : 12);
        }
      }
    }
  }
  return shuffles;
}();

void Predict4x4(uint8_t* samples, ptrdiff_t stride, IntraMode mode, unsigned edges) {
  const uint8_t* const above = samples - stride;
  const U8x16 top = hn::InterleaveLowerAs<uint32_t>(hn::LoadFirstBytes<4>(above), hn::LoadFirstBytes<4>(above + 4));
  const U8x16 left = FromWord(LeftColumn<4>(samples, stride) | uint64_t{above[-1]} << 32);
  if (mode == IntraMode::kDc) return PredictDc<4>(samples, stride, left, top, edges);

  const U8x16 line = hn::InterleaveLowerAs<uint64_t>(top, left);
  const auto& taps = kTaps4x4[static_cast<int>(mode)][(edges & kHasTopRight) != 0];
  hn::StoreQuarters(Smooth(Apply(taps[0], line), Apply(taps[1], line), Apply(taps[2], line)), samples, stride);
}

// No mode uses more than 16 places of the line. Their taps come from the top vector and the left one, which has the
// corner in lane 8. Each pair of rows is then picked from the smoothed values and the means.
struct Mode8x8 {
  Selection taps[3];
  Selection rows[4];
};

constexpr int kCornerLane = 8;

constexpr Mode8x8 MakeMode8x8(IntraMode mode) {
  int first = 16;
  for (int i = 0; i < 64; ++i) first = std::min(first, IntraTapsAt(mode, i % 8, i / 8).centre);
  const bool copies = IntraTapsAt(mode, 0, 0).kind == IntraTaps::kCopy;

  Mode8x8 shuffles{};
  for (int lane = 0; lane < 16; ++lane) {
    for (int tap = 0; tap < 3; ++tap) {
      const int index = std::clamp(first + lane + (copies ? 0 : tap - 1), -8, 16);
      shuffles.taps[tap].Set(lane, index <= 0, index > 0 ? index - 1 : index < 0 ? -1 - index : kCornerLane);
    }
  }
  for (int i = 0; i < 64; ++i) {
    const IntraTaps taps = IntraTapsAt(mode, i % 8, i / 8);
    shuffles.rows[i / 16].Set(i % 16, taps.kind == IntraTaps::kMeanWithNext, taps.centre - first);
  }
  return shuffles;
}

constexpr auto kModes8x8 = [] {
  std::array<Mode8x8, kIntraModeCount> modes{};
  for (int mode = 0; mode < kIntraModeCount; ++mode) modes[mode] = MakeMode8x8(static_cast<IntraMode>(mode));
  return modes;
}();

// The lanes from `first` on, with `last` repeated.
constexpr Shuffle Lanes(int first, int last) {
  Shuffle shuffle{};
  for (int lane = 0; lane < 16; ++lane) shuffle.lanes[lane] = static_cast<uint8_t>(std::min(first + lane, last));
  return shuffle;
}

constexpr Shuffle kTopRow[] = {Lanes(0, 7), Lanes(0, 15)};
constexpr Shuffle kNextLanes[] = {Lanes(1, 7), Lanes(1, 15)};

// Clause 8.3.2.2.1, for a side of 8 or 16 samples.
HWY_INLINE U8x16 SmoothSide(U8x16 side, bool isLong, uint8_t beforeFirst) {
  const U8x16 before = hn::CombineShiftRightBytes<15>(kBytes, side, hn::Set(kBytes, beforeFirst));
  return Smooth(before, side, Apply(kNextLanes[isLong], side));
}

void Predict8x8(uint8_t* samples, ptrdiff_t stride, IntraMode mode, unsigned edges) {
  const uint8_t* const above = samples - stride;
  const bool hasCorner = edges & kHasTopLeft;
  const U8x16 rawTop = Apply(kTopRow[(edges & kHasTopRight) != 0], hn::LoadHalves<8>(above, above + 8));
  const U8x16 top = SmoothSide(rawTop, true, above[-int{hasCorner}]);
  U8x16 left = SmoothSide(FromWord(LeftColumn<8>(samples, stride)), false, (hasCorner ? above : samples)[-1]);
  if (mode == IntraMode::kDc) return PredictDc<8>(samples, stride, left, top, edges);

  const auto corner = static_cast<uint8_t>((above[0] + 2 * above[-1] + samples[-1] + 2) >> 2);
  left = hn::InterleaveLowerAs<uint64_t>(left, hn::Set(kBytes, corner));
  const Mode8x8& shuffles = kModes8x8[static_cast<int>(mode)];
  const U8x16 centre = Apply(shuffles.taps[1], top, left);
  const U8x16 after = Apply(shuffles.taps[2], top, left);
  const U8x16 smoothed = Smooth(Apply(shuffles.taps[0], top, left), centre, after);
  const U8x16 means = hn::AverageRound(centre, after);
  for (const Selection& rows : shuffles.rows) {
    hn::StoreHalves<8>(Apply(rows, smoothed, means), samples, samples + stride);
    samples += 2 * stride;
  }
}

void Install(IntraKernels& kernels) {
  kernels.predict4x4 = Predict4x4;
  kernels.predict8x8 = Predict8x8;
}

}  // namespace
}  // namespace quobrin::h264::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::h264 {

void InstallSimdKernels(IntraKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::h264
#endif
