/*
 * Predicts intra blocks in place from the samples above and to the left of `dst`, so those
 * neighbours must already hold their decoded values. Blocks of 16x16 and chroma blocks use a mean
 * or a copied side, and 16x16 blocks also a plane. For 4x4 blocks, IntraPred4x4 first works out
 * which neighbours exist for the block's place in the macroblock, then calls a predictor through a
 * table. The directional ones load both sides into Border objects and compute each sample by a
 * rule; where a side is missing, they work on a padded copy.
 */
#include "rv89/dsp/intra.h"

#include <array>
#include <bit>
#include <cstring>

#include "common/arithmetic.h"

namespace quobrin::rv89 {
namespace {

template <int kSize>
void Fill(uint8_t* dst, ptrdiff_t stride, uint8_t value) {
  for (int y = 0; y < kSize; ++y) std::memset(dst + y * stride, value, kSize);
}

template <int kSize>
void PredictDc(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags) {
  unsigned sum = 0;
  unsigned count = 0;
  if (!(flags & kTopMissing)) {
    for (int x = 0; x < kSize; ++x) sum += dst[x - stride];
    count += kSize;
  }
  if (!(flags & kLeftMissing)) {
    for (int y = 0; y < kSize; ++y) sum += dst[y * stride - 1];
    count += kSize;
  }
  // The count is 0, kSize or twice that, so for the powers of two used here a shift divides
  // exactly: two sides of 16 give (sum + 16) >> 5. A count of 0 must not reach the shift, which
  // would then be by the full width of the type.
  const int mean = count == 0 ? kMissingSample : static_cast<int>((sum + count / 2) >> std::countr_zero(count));
  Fill<kSize>(dst, stride, static_cast<uint8_t>(mean));
}

template <int kSize>
void PredictVertical(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags) {
  if (flags & kTopMissing) return Fill<kSize>(dst, stride, kMissingSample);
  uint8_t above[kSize];
  std::memcpy(above, dst - stride, kSize);
  for (int y = 0; y < kSize; ++y) std::memcpy(dst + y * stride, above, kSize);
}

template <int kSize>
void PredictHorizontal(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags) {
  if (flags & kLeftMissing) return Fill<kSize>(dst, stride, kMissingSample);
  for (int y = 0; y < kSize; ++y, dst += stride) std::memset(dst, dst[-1], kSize);
}

template <int kSize>
void PredictFlat(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags) {
  // Modes other than these two fall through to the mean.
  if (mode == kModeVertical) return PredictVertical<kSize>(dst, stride, flags);
  if (mode == kModeHorizontal) return PredictHorizontal<kSize>(dst, stride, flags);
  PredictDc<kSize>(dst, stride, flags);
}

// Takes no flags: it reads the row above, the left column and the corner unconditionally, so both
// sides must be present.
void IntraPlane16x16(uint8_t* dst, ptrdiff_t stride) {
  const auto slope = [](const uint8_t* side, ptrdiff_t step) {
    int sum = 0;
    // At k = 8 the second index is -1, the corner, which both sides share.
    for (int k = 1; k <= 8; ++k) sum += k * (side[(7 + k) * step] - side[(7 - k) * step]);
    // Gives the slope in 32nds of a level per sample. A side that rises by 1 per sample has a sum
    // of 408, and (408 + 102) >> 4 is 31.
    return (sum + (sum >> 2)) >> 4;
  };
  const int slopeX = slope(dst - stride, 1);
  const int slopeY = slope(dst - 1, stride);
  // The mean of the two far ends, in 32nds with the rounding included, belongs to sample (7, 7).
  // Seven steps back in each direction lead to (0, 0).
  const int origin = 16 * (dst[15 - stride] + dst[15 * stride - 1] + 1) - 7 * (slopeX + slopeY);

  // Everything fits 16 bits, which lets the compiler vectorise the rows.
  std::array<int16_t, 16> row;
  for (int x = 0; x < 16; ++x) row[x] = static_cast<int16_t>(origin + slopeX * x);
  for (int y = 0; y < 16; ++y, dst += stride) {
#pragma GCC unroll 1
    for (int x = 0; x < 16; ++x) {
      dst[x] = static_cast<uint8_t>(std::clamp<int16_t>(static_cast<int16_t>(row[x] >> 5), 0, 255));
      // The row is kept unshifted, so that moving down one line is a single addition and no
      // rounding error builds up.
      row[x] = static_cast<int16_t>(row[x] + slopeY);
    }
  }
}

// Beside the NeighbourFlags, for 4x4 blocks.
constexpr NeighbourFlags kBelowLeftMissing = 8;

// The samples along one side of a 4x4 block and beyond it, with the corner at index -1.
class Border {
 public:
  QUOBRIN_ALWAYS_INLINE Border(const uint8_t* first, ptrdiff_t step, bool endsWithBlock) {
    for (int i = -1; i < 4; ++i) samples_[i + 1] = first[i * step];
    // A step of 0 repeats sample 3 in places 4 to 7 and keeps the load from touching samples that
    // are not decoded yet.
    const ptrdiff_t furtherStep = endsWithBlock ? 0 : step;
    for (int i = 4; i < 8; ++i) samples_[i + 1] = first[3 * step + (i - 3) * furtherStep];
  }

  int operator[](int i) const { return samples_[i + 1]; }

  // Four times the side's level halfway between samples i and i + 1, and at sample i.
  int Between(int i) const { return 2 * ((*this)[i] + (*this)[i + 1]); }
  // Valid for i from 0 to 6, as it also reads both neighbours. The rules below use other formulas
  // where they would need sample 8.
  int At(int i) const { return (*this)[i - 1] + 2 * (*this)[i] + (*this)[i + 1]; }

 private:
  std::array<int, 9> samples_;
};

// Quarter rounds a sum from one side, whose weights add up to 4. Eighth does so for the sums of
// two sides together.
constexpr int Quarter(int sum) { return (sum + 2) >> 2; }
constexpr int Eighth(int sum) { return (sum + 4) >> 3; }

QUOBRIN_ALWAYS_INLINE int Corner(const Border& top, const Border& left) {
  return Quarter(left[0] + 2 * top[-1] + top[0]);
}

QUOBRIN_ALWAYS_INLINE int DownRight(const Border& top, const Border& left, int x, int y) {
  // Samples on a diagonal are equal. For example, x = 3 and y = 1 give top.At(1), centred two
  // places right of the corner's diagonal.
  return x == y ? Corner(top, left) : Quarter(x > y ? top.At(x - y - 1) : left.At(y - x - 1));
}

QUOBRIN_ALWAYS_INLINE int DownLeft(const Border& top, const Border& left, int x, int y) {
  // The last sample, at (3, 3), would need At(7) and so sample 8. Between(6) has the same total
  // weight and ends at sample 7.
  return Eighth(x + y < 6 ? top.At(x + y + 1) + left.At(x + y + 1) : top.Between(6) + left.Between(6));
}

QUOBRIN_ALWAYS_INLINE int VerticalRight(const Border& top, const Border& left, int x, int y) {
  // The zone tells where the steep line through the sample meets the border: at the top from 0 up,
  // at the corner for -1, and on the left side below that. Sample (0, 3) has zone -3 and takes
  // left.At(1).
  const int zone = 2 * x - y;
  if (zone < 0) return zone == -1 ? Corner(top, left) : Quarter(left.At(y - 2));
  return Quarter(zone % 2 == 0 ? top.Between(x - y / 2 - 1) : top.At(x - y / 2 - 1));
}

QUOBRIN_ALWAYS_INLINE int HorizontalDown(const Border& top, const Border& left, int x, int y) {
  // The mirror image of VerticalRight: sides and coordinates change places together.
  return VerticalRight(left, top, y, x);
}

QUOBRIN_ALWAYS_INLINE int VerticalLeft(const Border& top, const Border& left, int x, int y) {
  const int fromTop = y % 2 == 0 ? top.Between(x + y / 2) : top.At(x + y / 2 + 1);
  // Only the first two samples of the left column mix in the left side. Sample (0, 1) is
  // Eighth(top.At(1) + left.At(3)).
  return x == 0 && y < 2 ? Eighth(fromTop + left.At(y + 2)) : Quarter(fromTop);
}

QUOBRIN_ALWAYS_INLINE int HorizontalUp(const Border& top, const Border& left, int x, int y) {
  const int zone = x + 2 * y;
  const int fromLeft = zone % 2 == 0 ? left.Between(zone / 2) : left.At(zone / 2 + 1);
  if (zone < 5) return Eighth(top.At(zone + 2) + fromLeft);
  // The general formula would ask for top.At(7), and sample 7 stands in for the sample 8 that it
  // lacks. On the left, sample 3 stands in for sample 4 in the same way, even if sample 4 is
  // present.
  if (zone == 5) return Eighth(top[6] + 3 * top[7] + left[2] + 3 * left[3]);
  return zone == 6 ? Eighth(top.Between(6) + fromLeft) : Quarter(fromLeft);
}

using SampleRule = int (*)(const Border&, const Border&, int, int);

template <SampleRule kSample>
void PredictWithoutSides(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags);

// Unrolled, each sample's case is settled at compile time, and the loads that a mode has no use for vanish.
template <SampleRule kSample>
void PredictDirection(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags) {
  // Leaves before the Border objects are built, since they would read the missing side.
  if (flags & (kLeftMissing | kTopMissing)) [[unlikely]]
    return PredictWithoutSides<kSample>(dst, stride, flags);
  const Border top(dst - stride, 1, flags & kTopRightMissing);
  const Border left(dst - 1, stride, flags & kBelowLeftMissing);
#pragma GCC unroll 4
  for (int y = 0; y < 4; ++y) {
    uint32_t row = 0;
#pragma GCC unroll 4
    // Sample x goes to byte x of the word, which is its place in memory on a little-endian
    // processor. The rules give weighted means of samples, so a value cannot spill into the next
    // byte.
    for (int x = 0; x < 4; ++x) row |= static_cast<uint32_t>(kSample(top, left, x, y)) << 8 * x;
    std::memcpy(dst + y * stride, &row, sizeof row);
  }
}

// Predicts in a copy of the block's surroundings in which the missing sides, and so the corner, read kMissingSample.
template <SampleRule kSample>
void PredictWithoutSides(uint8_t* dst, ptrdiff_t stride, NeighbourFlags flags) {
  constexpr ptrdiff_t kCopyStride = 16;
  std::array<uint8_t, 9 * kCopyStride> copy;
  copy.fill(kMissingSample);
  uint8_t* const block = copy.data() + kCopyStride + 1;
  // Copies the four samples beyond the block too, on this side and on the left, whatever the flags
  // say. Border ignores them if they are flagged as missing.
  if (!(flags & kTopMissing)) std::memcpy(block - kCopyStride, dst - stride, 8);
  if (!(flags & kLeftMissing)) {
    for (int y = 0; y < 8; ++y) block[y * kCopyStride - 1] = dst[y * stride - 1];
  }
  // Clearing both flags ends the recursion after one level. The flags for the samples beyond the
  // block still apply.
  PredictDirection<kSample>(block, kCopyStride, flags & ~(kTopMissing | kLeftMissing));
  for (int y = 0; y < 4; ++y) std::memcpy(dst + y * stride, block + y * kCopyStride, 4);
}

// A block keeps the macroblock's flags for the sides that it shares with it, and lacks what is decoded after it.
struct BlockNeighbours {
  uint8_t kept;
  uint8_t added;
};

constexpr auto kBlockNeighbours = [] {
  std::array<BlockNeighbours, 16> blocks{};
  for (int block = 0; block < 16; ++block) {
    const int x = block % 4, y = block / 4;
    // Inner edges drop the macroblock's flags, because the neighbour there is an earlier block of
    // the same macroblock.
    blocks[block].kept = (x == 0 ? kLeftMissing : 0) | (y == 0 ? kTopMissing : 0) | (x == 3 ? kTopRightMissing : 0);
    // Blocks are taken in raster order. Right of the last column lies the next macroblock, and
    // below left lies a later block, except in the first column, where the left macroblock
    // supplies it down to the third row. Block 5 therefore lacks only its below-left samples.
    blocks[block].added = (x == 3 && y > 0 ? kTopRightMissing : 0) | (x > 0 || y == 3 ? kBelowLeftMissing : 0);
  }
  return blocks;
}();

// Indexed by the mode, so the order must follow the values of IntraMode.
constexpr void (*kIntraPredTable[kModeCount])(uint8_t*, ptrdiff_t, NeighbourFlags) = {
    PredictDc<4>,
    PredictVertical<4>,
    PredictHorizontal<4>,
    PredictDirection<DownRight>,
    PredictDirection<DownLeft>,
    PredictDirection<VerticalRight>,
    PredictDirection<VerticalLeft>,
    PredictDirection<HorizontalUp>,
    PredictDirection<HorizontalDown>,
};

}  // namespace

void IntraPred16x16(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags) {
  // Has to come before PredictFlat, which would treat the plane mode as a mean.
  if (mode == kModePlane) return IntraPlane16x16(dst, stride);
  PredictFlat<16>(dst, stride, mode, flags);
}

void IntraPredChroma(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags) {
  PredictFlat<8>(dst, stride, mode, flags);
}

void IntraPred4x4(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags, int block) {
  // The mode must be below kModeCount and the block from 0 to 15, as neither index is checked.
  // Flags that do not concern the block are masked off before its own are added.
  kIntraPredTable[mode](dst, stride, (flags & kBlockNeighbours[block].kept) | kBlockNeighbours[block].added);
}

}  // namespace quobrin::rv89
