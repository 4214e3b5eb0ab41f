/*
 * Turns a parsed macroblock into samples, by intra prediction or PCM copy and by adding the
 * residual. Intra 4x4 and 8x8 luma alternates prediction and residual block by block, because each
 * block predicts from the finished samples of earlier ones. PredictIntra then clears the luma bits
 * of `codedAreas`, so that AddResidual, which has to run after prediction, adds only what remains.
 * Intra 16x16 luma, chroma and inter macroblocks are predicted whole first. Availability of the
 * neighbours is worked out once per macroblock and decides which sides a block may read.
 */
#include "h264/slice/reconstruction.h"

#include <bit>
#include <cstring>
#include <utility>

namespace quobrin::h264 {
namespace {

// The sides beside a block that each mode reads. A missing top right repeats the top.
constexpr unsigned kAllSides = kHasLeft | kHasTop | kHasTopLeft;
// DC reads no side that it cannot do without, so its entry is 0.
constexpr unsigned kSidesOfMode[kIntraModeCount] = {kHasTop,   kHasLeft,  0,       kHasTop, kAllSides,
                                                    kAllSides, kAllSides, kHasTop, kHasLeft};
// 16x16 luma and chroma, by mode.
constexpr unsigned kSidesOf16x16[] = {kHasTop, kHasLeft, 0, kAllSides};
// Chroma numbers its modes differently from 16x16 luma: DC is first here and third there.
constexpr unsigned kSidesOfChroma[] = {0, kHasLeft, kHasTop, kAllSides};

// The sides that are missing, with the left one by halves: kHasLeft the upper, kLowerLeft the lower.
constexpr unsigned kLowerLeft = kHasLeft << 4;
// The tables know only one left side, so a mode that reads it needs both halves.
constexpr unsigned WithBothHalves(unsigned sides) { return sides | (sides & kHasLeft) << 4; }

// Calls `predict(samples, stride)`. An invalid stream may choose a mode without the sides that it reads: they are then
// taken as 128, as DC prediction takes a side that is missing, so that no sample depends on what the buffer held
// before.
template <typename Predict>
QUOBRIN_ALWAYS_INLINE void PredictWithStandIns(uint8_t* samples, ptrdiff_t stride, int width, int height,
                                               unsigned missing, Predict predict) {
  // The usual case predicts in place, without the copy.
  if (missing == 0) [[likely]] {
    return predict(samples, stride);
  }
  constexpr ptrdiff_t kStride = 64;
  std::array<uint8_t, (kMbSize + 2) * kStride> scratch;
  // One row down and 16 columns in, which leaves room for the row above and the column to the
  // left.
  uint8_t* const block = scratch.data() + kStride + kMbSize;
  // Corner, top and top right: 9 samples for a block 4 wide. They are copied before the missing
  // ones are replaced, so the memory around the block must be readable even where a side is
  // missing.
  std::memcpy(block - kStride - 1, samples - stride - 1, 2 * width + 1);
  for (int y = 0; y < height; ++y) block[y * kStride - 1] = samples[y * stride - 1];
  if (missing & kHasTop) std::memset(block - kStride, kMidGrey, width);
  if (missing & kHasTopLeft) block[-kStride - 1] = kMidGrey;
  for (int y = 0; y < height; ++y) {
    // With 16 lines, 0 to 7 go by the upper half and 8 to 15 by the lower.
    if (missing & (2 * y < height ? kHasLeft : kLowerLeft)) block[y * kStride - 1] = kMidGrey;
  }
  predict(block, kStride);
  for (int y = 0; y < height; ++y) std::memcpy(samples + y * stride, block + y * kStride, width);
}

}  // namespace

H264MbReconstructor::H264MbReconstructor(const PictureLayout& layout, const SliceHeader& slice,
                                         const SliceReferences& references, bool integerSamples)
    : layout_(layout),
      usableForIntra_(H264MbInfo::kIntra | (slice.pps->constrainedIntraPred ? 0 : H264MbInfo::kInter)),
      inter_(slice, references, integerSamples) {}

H264MbReconstructor::Availability H264MbReconstructor::AvailabilityOf(const Neighbours& neighbours) const {
  const auto usable = [&](const H264MbInfo* other) { return other->Is(usableForIntra_); };
  // In the usual case this is the upper left macroblock, which also holds the corner sample of the
  // lower half.
  const bool oddLines = usable(neighbours.leftOfOddLines ? neighbours.leftOfOddLines : neighbours.left[0]);
  // Beside a field pair the lines of two macroblocks alternate along the whole left edge, so each
  // half needs both of them. If only the odd lines are unusable, both halves are still missing.
  const bool mixedLines = !neighbours.leftOfOddLines || oddLines;
  return {.left = {usable(neighbours.left[0]) && mixedLines, usable(neighbours.left[1]) && mixedLines},
          .top = usable(neighbours.top),
          .topRight = usable(neighbours.topRight),
          .topLeft = {usable(neighbours.topLeft), oddLines}};
}

void H264MbReconstructor::PredictIntra(Macroblock& mb, const MbSamples& target) const {
  const H264MbInfo& info = *mb.info;
  if (info.Is(H264MbInfo::kPcm)) return H264ReconstructIpcm(mb.pcmSamples, target);

  const Availability available = AvailabilityOf(mb.neighbours);
  // A missing top right is left out, since it is replaced by repeating the top.
  const unsigned missing = !available.left[0] * kHasLeft | !available.left[1] * kLowerLeft | !available.top * kHasTop |
                           !available.topLeft[0] * kHasTopLeft;
  if (info.Is(H264MbInfo::kIntra16x16)) {
    const auto mode = static_cast<Intra16x16Mode>(mb.intraModes[0]);
    const auto predict = [&](uint8_t* samples, ptrdiff_t stride) {
      // Luma takes the left side as a whole, so one missing half rules it out. Chroma below gets
      // the halves separately.
      H264IntraPred16x16(samples, stride, mode, available.left[0] && available.left[1], available.top);
    };
    // Only sides that the mode reads matter: horizontal prediction without a top still runs in
    // place.
    const unsigned lacking = missing & WithBothHalves(kSidesOf16x16[static_cast<int>(mode)]);
    PredictWithStandIns(target.luma, target.stride, kMbSize, kMbSize, lacking, predict);
  } else {
    // Chooses the variant once for the macroblock, so that the common one has no checks per block.
    const bool mayLack = missing != 0 || !available.topLeft[1];
    if (info.Is(H264MbInfo::kTransform8x8)) {
      mayLack ? H264ReconstructIntra8x8<true>(mb, target, available)
              : H264ReconstructIntra8x8<false>(mb, target, available);
    } else {
      mayLack ? H264ReconstructIntra4x4<true>(mb, target, available)
              : H264ReconstructIntra4x4<false>(mb, target, available);
    }
    // The luma residual is already in the samples, and AddResidual would otherwise add it again.
    mb.residual.codedAreas &= ~H264MbInfo::kLumaPattern;
  }
  if (!layout_.hasChroma()) return;
  const auto mode = static_cast<IntraChromaMode>(info.chromaPredMode);
  // The mode is at most 3, as the parser rejects larger ones.
  const unsigned lacking = missing & WithBothHalves(kSidesOfChroma[static_cast<int>(mode)]);
  const auto predict = [&](uint8_t* samples, ptrdiff_t stride) {
    H264IntraPredChroma(samples, stride, layout_.chromaHeight, mode, available.left, available.top);
  };
  for (uint8_t* const plane : {target.chroma.cb, target.chroma.cr()}) {
    PredictWithStandIns(plane, target.chroma.stride, kMbSize / 2, layout_.chromaHeight, lacking, predict);
  }
}

template <bool kMayLack>
void H264MbReconstructor::H264ReconstructIntra4x4(Macroblock& mb, const MbSamples& target,
                                                  const Availability& available) const {
  // A bit for each block in raster order. The blocks above and to the right of the others are decoded later.
  constexpr unsigned kTopRightInside = 0x5750;
  // Bit 4 * y + x stands for the block in column x and row y. Blocks outside column 0 have their
  // left neighbour inside the macroblock (0xEEEE); those in column 0 go by the upper half (0x0011)
  // or the lower (0x1100).
  const unsigned hasLeft = 0xEEEE | available.left[0] * 0x0011 | available.left[1] * 0x1100;
  const unsigned hasTop = 0xFFF0 | available.top * 0x000F;
  // In the top row, the first three blocks find their top right in the macroblock above and the
  // last one in the macroblock beyond it.
  const unsigned hasTopRight = kTopRightInside | available.top * 0x0007 | available.topRight * 0x0008;
  const unsigned hasTopLeft = 0xEEE0 | available.topLeft[0] * 0x0001 | available.top * 0x000E |
                              available.left[0] * 0x0010 | available.topLeft[1] * 0x0100 | available.left[1] * 0x1000;
  const unsigned coded = mb.info->codedBlocks;

  // The residual has to be added before the next block is predicted, as that may read these
  // samples.
  for (int block = 0; block < 16; ++block) {
    const BlockArea area = BlockInDecodingOrder(block);
    const int bit = 4 * area.y + area.x;
    uint8_t* const samples = target.luma + 4 * (area.y * target.stride + area.x);
    const auto mode = static_cast<IntraMode>(mb.intraModes[block]);
    // The corner is not passed on as an edge; it counts only towards the sides that are lacking.
    const unsigned edges = EdgesOf(hasLeft >> bit & 1, hasTop >> bit & 1, hasTopRight >> bit & 1, false);
    const unsigned lacking =
        kMayLack
            ? WithBothHalves(kSidesOfMode[static_cast<int>(mode)] & ~(edges | (hasTopLeft >> bit & 1) * kHasTopLeft))
            : 0;
    PredictWithStandIns(samples, target.stride, 4, 4, lacking,
                        [&](uint8_t* at, ptrdiff_t stride) { intra_.predict4x4(at, stride, mode, edges); });
    if (coded >> bit & 1) {
      // Coefficients are in decoding order but the coded bits in raster order: block 2 is at
      // column 0, row 1, so it has bit 4 and coefficients from 32 on.
      transform_.add4x4(samples, target.stride, mb.residual.Area(0) + Residual::kBlockSize * block);
    }
  }
}

template <bool kMayLack>
void H264MbReconstructor::H264ReconstructIntra8x8(Macroblock& mb, const MbSamples& target,
                                                  const Availability& available) const {
  // Left, top, top right and top left of each quarter. The top right of the last quarter belongs
  // to a macroblock that is decoded later, and that of the third is the second quarter.
  const unsigned edges[] = {EdgesOf(available.left[0], available.top, available.top, available.topLeft[0]),
                            EdgesOf(true, available.top, available.topRight, available.top),
                            EdgesOf(available.left[1], true, true, available.topLeft[1]),
                            EdgesOf(true, true, false, true)};
  for (int quarter = 0; quarter < 4; ++quarter) {
    const BlockArea area = QuarterArea(quarter);
    uint8_t* const samples = target.luma + 4 * (area.y * target.stride + area.x);
    // The parser stores one mode for every four 4x4 blocks, at 0, 4, 8 and 12.
    const auto mode = static_cast<IntraMode>(mb.intraModes[4 * quarter]);
    const unsigned lacking = kMayLack ? WithBothHalves(kSidesOfMode[static_cast<int>(mode)] & ~edges[quarter]) : 0;
    PredictWithStandIns(samples, target.stride, 8, 8, lacking,
                        [&](uint8_t* at, ptrdiff_t stride) { intra_.predict8x8(at, stride, mode, edges[quarter]); });
    if (mb.residual.codedAreas >> quarter & 1) {
      transform_.add8x8(samples, target.stride, mb.residual.Area(quarter));
    }
  }
}

void H264MbReconstructor::H264ReconstructIpcm(ByteSpan samples, const MbSamples& target) const {
  const auto copy = [&](const Plane& block) {
    // The rows are packed, so the source stride is the block's width. Each copy moves the span on,
    // which makes the order luma, Cb, Cr essential.
    CopyPlane(block, samples.data(), block.width);
    samples = samples.subspan(block.width * block.height);
  };
  copy({target.luma, target.stride, kMbSize, kMbSize});
  copy({target.chroma.cb, target.chroma.stride, kMbSize / 2, layout_.chromaHeight});
  copy({target.chroma.cr(), target.chroma.stride, kMbSize / 2, layout_.chromaHeight});
}

void H264MbReconstructor::AddResidual(Macroblock& mb, const MbSamples& target) const {
  constexpr int kFirstChromaArea = Residual::FirstAreaOf(kCb);
  Residual& residual = mb.residual;
  // Taking the masks also resets them, so the next macroblock starts without coded areas.
  const unsigned coded = std::exchange(residual.codedAreas, 0);
  const unsigned areas = coded | std::exchange(residual.dcAreas, 0);

  const bool large = mb.info->Is(H264MbInfo::kTransform8x8);
  // One kernel serves all luma areas. A single coded area is enough to choose the full transform,
  // which also handles areas that have only DC values; the cheaper kernel needs all of them to be
  // so.
  const auto lumaKernel = large                                ? transform_.add8x8
                          : (coded & H264MbInfo::kLumaPattern) ? transform_.addFourBlocks
                                                               : transform_.addFourDcs;
  for (unsigned left = areas & H264MbInfo::kLumaPattern; left != 0; left &= left - 1) {
    const int area = std::countr_zero(left);
    // Area 3 starts 8 lines down and 8 samples across.
    uint8_t* const samples = target.luma + 8 * ((area >> 1) * target.stride + (area & 1));
    // The two 8x8 blocks of a row fill the vectors of a wider kernel.
    if (large && (left >> area & 3) == 3 && area % 2 == 0) {
      transform_.addTwo8x8(samples, target.stride, residual.Area(area));
      // Drops the first area of the pair, and the loop's own step drops the second.
      left &= left - 1;
      continue;
    }
    lumaKernel(samples, target.stride, residual.Area(area));
  }

  const auto chromaKernel = coded >> kFirstChromaArea ? transform_.addFourBlocks : transform_.addFourDcs;
  for (unsigned left = areas >> kFirstChromaArea; left != 0; left &= left - 1) {
    const int area = std::countr_zero(left);
    // Bit 0 of the area selects the lower 8 lines and bit 1 selects Cr. Area 3 is thus the lower
    // part of Cr, with its coefficients in area 4 + 3 = 7.
    chromaKernel(target.chroma.Offset(0, 8 * (area & 1)).cb + (area >> 1) * target.chroma.toCr, target.chroma.stride,
                 residual.Area(kFirstChromaArea + area));
  }
}

}  // namespace quobrin::h264
