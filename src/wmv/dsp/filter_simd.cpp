/*
 * Computes the filters of filter.cpp with Highway vectors, built once for each instruction set and
 * chosen at run time. Deblocking keeps one line in each 16-bit lane, so the branches of the plain
 * code become masks over eight or sixteen lines. Horizontal edges load their rows directly, while
 * vertical ones are transposed first and write back just the two columns beside the edge. The
 * arithmetic has to stay in step with the plain version, since either may fill the same table.
 */
#include "wmv/dsp/filter.h"

#undef HWY_TARGET_INCLUDE
// foreach_target includes this path again for each further target, so it must keep naming this
// very file.
#define HWY_TARGET_INCLUDE "wmv/dsp/filter_simd.cpp"
#include <hwy/foreach_target.h>

#include "wmv/dsp/lanes.h"

#if QUOBRIN_SIMD_TARGET
HWY_BEFORE_NAMESPACE();
namespace quobrin::wmv::HWY_NAMESPACE {
namespace {

// ---- Deblocking: a lane per line, and p[0] to p[7] across the edge ----

using Lines = Groups<kMaxGroups>;
using LineVector = Lines::WordVector;
constexpr Lines::Bytes kBytes;
constexpr Lines::Words kWords;

HWY_INLINE LineVector Activity(const LineVector* p) {
  const LineVector outer = p[0] - p[3];
  // Multiplying by 0x1000 in 15-bit fixed point rounds like (x + 4) >> 3, as in FilterLine. For
  // 8-bit samples the sum stays within 1785 either way, which fits a lane.
  return hn::MulFixedPoint15(outer + outer - Times(5, p[1] - p[2]), Splat(outer, 0x8000 >> 3));
}

// What to take from p[3] and give to p[4].
template <bool kBySegment>
HWY_INLINE LineVector Correction(const LineVector (&p)[8], int quant, unsigned segments) {
  // Lanes 0 to 3 test bit 0 of the segments, lanes 4 to 7 bit 1, and so on. A vector of eight
  // lanes loads just the first half, so its caller shifts the bits down for the second group.
  alignas(32) static constexpr int16_t kSegmentBits[16] = {1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 8, 8, 8, 8};
  alignas(16) static constexpr uint8_t kThirdLine[16] = {4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13};
  const LineVector zero = hn::Zero(kWords);
  const LineVector difference = p[3] - p[4];
  const LineVector limit = hn::ShiftRight<1>(hn::Abs(difference));
  const LineVector across = Activity(p + 2);
  const LineVector excess = hn::Abs(across) - hn::Min(hn::Abs(Activity(p)), hn::Abs(Activity(p + 4)));

  // One comparison of the minimum covers two tests: limit and excess must both be above zero.
  auto passes = hn::And(hn::Gt(hn::Min(limit, excess), zero), hn::Lt(hn::Abs(across), Splat(zero, quant)));
  passes = hn::And(passes, hn::TestBit(Splat(zero, static_cast<int>(segments)), hn::Load(kWords, kSegmentBits)));
  LineVector changes = hn::VecFromMask(kWords, passes);
  if constexpr (kBySegment) {
    // Bytes 4 and 5 of each eight are the third lane of a segment. Copying them over its four
    // lanes lets that line veto the others.
    const auto third = hn::TableLookupBytes(hn::BitCast(kBytes, changes), hn::LoadDup128(kBytes, kThirdLine));
    changes = hn::And(changes, hn::BitCast(kWords, third));
  }
  // Keeps lanes where the two signs differ. This must follow the segment test, because a third
  // line with equal signs changes nothing itself but still lets the others through.
  changes = hn::And(changes, hn::BroadcastSignBit(hn::Xor(across, difference)));

  const LineVector size = hn::And(changes, hn::Min(hn::ShiftRight<3>(Times(5, excess)), limit));
  const LineVector sign = hn::BroadcastSignBit(difference);
  // Negates where sign is all ones and leaves the value alone where it is zero: 1 becomes (1 ^ -1)
  // - -1 = -1.
  return hn::Xor(size, sign) - sign;
}

template <bool kBySegment>
HWY_INLINE void DeblockHorizontalEdge(uint8_t* edge, ptrdiff_t stride, ptrdiff_t gap, int quant, unsigned segments) {
  LineVector p[8];
  for (int k = 0; k < 8; ++k) p[k] = Lines::Widen(Lines::LoadExact(edge + (k - 4) * stride, gap));
  const LineVector correction = Correction<kBySegment>(p, quant, segments);
  // Both rows are written whole; lanes with a correction of zero get their old samples back.
  Lines::Store(Lines::Clip(p[3] - correction), edge - stride, gap);
  Lines::Store(Lines::Clip(p[4] + correction), edge, gap);
}

// Turns eight rows of eight samples into their columns.
HWY_INLINE void LoadColumns(const uint8_t* src, ptrdiff_t stride, ptrdiff_t gap, LineVector (&columns)[8]) {
  const hn::Repartition<int32_t, Lines::Bytes> quads;
  LineVector pairs[4];
  // Interleaving rows by bytes, then by words, then by double words brings the eight samples of a
  // column together, two columns to each 16-byte block. The groups stay in their own blocks
  // throughout.
  for (int k = 0; k < 4; ++k, src += 2 * stride) {
    pairs[k] = hn::BitCast(kWords, hn::InterleaveLower(kBytes, Lines::Load(src, gap), Lines::Load(src + stride, gap)));
  }
  // A lambda does not inherit the target of the function around it, so it needs the attribute
  // itself.
  const auto emit = [&](int first, auto upperRows, auto lowerRows) HWY_ATTR {
    const auto upper = hn::BitCast(quads, upperRows);
    const auto lower = hn::BitCast(quads, lowerRows);
    for (const auto two : {hn::InterleaveLower(quads, upper, lower), hn::InterleaveUpper(quads, upper, lower)}) {
      columns[first++] = Lines::Widen(hn::BitCast(kBytes, two));
      columns[first++] = hn::BitCast(kWords, hn::InterleaveUpper(kBytes, hn::BitCast(kBytes, two), hn::Zero(kBytes)));
    }
  };
  emit(0, hn::InterleaveLower(kWords, pairs[0], pairs[1]), hn::InterleaveLower(kWords, pairs[2], pairs[3]));
  emit(4, hn::InterleaveUpper(kWords, pairs[0], pairs[1]), hn::InterleaveUpper(kWords, pairs[2], pairs[3]));
}

template <bool kBySegment>
HWY_INLINE void DeblockVerticalEdge(uint8_t* edge, ptrdiff_t stride, ptrdiff_t gap, int quant, unsigned segments) {
  LineVector p[8];
  LoadColumns(edge - 4, stride, gap, p);
  const LineVector correction = Correction<kBySegment>(p, quant, segments);
  // The common case of an untouched edge skips the scattered writes below.
  if (hn::AllTrue(kWords, hn::Eq(correction, hn::Zero(kWords)))) return;

  alignas(32) int16_t changed[8 * kMaxGroups];
  // Puts the sample before the edge into the low byte and the one after it into the high byte, so
  // a two-byte copy in little-endian order writes both. No clipping is needed, as a correction is
  // at most half the difference.
  hn::Store(hn::Or(p[3] - correction, hn::ShiftLeft<8>(p[4] + correction)), kWords, changed);
  for (int y = 0; y < 8; ++y, edge += stride) {
    for (int group = 0; group < kMaxGroups; ++group) std::memcpy(edge - 1 + group * gap, &changed[8 * group + y], 2);
  }
}

// ---- Overlap smoothing ----

using Row = Groups<1>;
using Samples = Row::WordVector;
constexpr Row::Words kSamples;

// `lines` are the four rows or columns around the edge.
HWY_INLINE void Smooth(Samples* lines) {
  // Even lanes get 4 and odd lanes 3, the alternation that SmoothLine takes from its line number.
  const Samples up = hn::OddEven(hn::Set(kSamples, 3), hn::Set(kSamples, 4));
  const Samples down = hn::Set(kSamples, 7) - up;
  // The differences are formed before the lines are overwritten. Taking 8a out of the shift turns
  // (7a + d + up) >> 3 into a + ((up - (a - d)) >> 3), which needs no products and keeps the sums
  // small.
  const Samples outer = lines[0] - lines[3];
  const Samples inner = outer + lines[1] - lines[2];
  lines[0] = lines[0] + hn::ShiftRight<3>(up - outer);
  lines[1] = lines[1] + hn::ShiftRight<3>(down - inner);
  lines[2] = lines[2] + hn::ShiftRight<3>(up + inner);
  lines[3] = lines[3] + hn::ShiftRight<3>(down + outer);
}

HWY_INLINE void StoreSigned(Samples row, uint8_t* dst) { Row::Store(Row::Clip(row + Splat(row, 128)), dst, 0); }

struct SimdFilters {
  template <EdgeDirection kDirection, bool kBySegment>
  static void Deblock(uint8_t* edge, ptrdiff_t stride, ptrdiff_t gap, int quant, unsigned segments) {
    // Runs once when a vector holds both groups. Otherwise it runs twice, and the second pass
    // moves on by the gap and finds its segments in the low two bits.
    for (int group = 0; group < 2; group += kMaxGroups, edge += gap, segments >>= 2) {
      if (kMaxGroups == 1 && (segments & 3) == 0) continue;
      if constexpr (kDirection == EdgeDirection::kHorizontal) {
        DeblockHorizontalEdge<kBySegment>(edge, stride, gap, quant, segments);
      } else {
        DeblockVerticalEdge<kBySegment>(edge, stride, gap, quant, segments);
      }
    }
  }

  static void OverlapSmooth(SignedBlock& left, SignedBlock& right) {
    const hn::Half<Row::Words> half;
    Samples lines[8];
    for (int y = 0; y < 8; ++y) {
      lines[y] = hn::Combine(kSamples, hn::Load(half, right.rows[y]), hn::Load(half, left.rows[y] + 4));
    }
    hn::Transpose8x8(lines);
    Smooth(lines + 2);
    hn::Transpose8x8(lines);
    for (int y = 0; y < 8; ++y) {
      hn::Store(hn::LowerHalf(lines[y]), half, left.rows[y] + 4);
      hn::Store(hn::UpperHalf(half, lines[y]), half, right.rows[y]);
    }
  }

  static void OverlapSmoothStore(uint8_t* dst, ptrdiff_t stride, const SignedBlock* above, const SignedBlock& block) {
    // With a block above, the first two rows wait for the smoothing below, which writes them
    // together with the two rows before dst.
    for (int y = above ? 2 : 0; y < 8; ++y) StoreSigned(hn::Load(kSamples, block.rows[y]), dst + y * stride);
    if (!above) return;
    // Works on copies, so both blocks keep their unsmoothed values.
    Samples lines[4] = {hn::Load(kSamples, above->rows[6]), hn::Load(kSamples, above->rows[7]),
                        hn::Load(kSamples, block.rows[0]), hn::Load(kSamples, block.rows[1])};
    Smooth(lines);
    for (int k = 0; k < 4; ++k) StoreSigned(lines[k], dst + (k - 2) * stride);
  }
};

void Install(FilterKernels& kernels) { kernels.Install<SimdFilters>(); }

}  // namespace
}  // namespace quobrin::wmv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace quobrin::wmv {

// Stands in the part that is compiled once, and reaches the Install of the target that suits the
// level.
void InstallSimdKernels(FilterKernels& kernels, SimdLevel level) { QUOBRIN_SIMD_CALL(level, Install, kernels); }

}  // namespace quobrin::wmv
#endif
