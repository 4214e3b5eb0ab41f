/*
 * Smooths the block edges of a decoded picture in place, one band of macroblocks at a time. The
 * control of a slice has to be stored by SetSlice before FilterBand meets its macroblocks.
 * FilterBand goes from left to right and rebuilds the threshold tables when a new slice has other
 * offsets. For each macroblock it finds the neighbours that may be filtered against, compares
 * motion once for both directions, and then filters the vertical edges before the horizontal ones.
 * This order matters, since each step reads samples that earlier ones have changed.
 */
#include "h264/deblock.h"

#include <algorithm>
#include <utility>

#include "h264/edge_strength.h"

namespace quobrin::h264 {
namespace {

// One entry for each QP, so that the filters need no offsets or clamping. With an alpha offset of
// 6, QP 30 takes its alpha and tc0 from index 36, and the highest QPs all share the last index.
// Strengths 0 to 3 index tc0, and 0 allows no change.
std::array<EdgeThresholds, kMaxQp + 1> ThresholdsFor(const DeblockingControl& control) {
  std::array<EdgeThresholds, kMaxQp + 1> thresholds;
  for (int qp = 0; qp <= kMaxQp; ++qp) {
    const int indexA = std::clamp(qp + control.alphaOffset, 0, kMaxQp);
    const int indexB = std::clamp(qp + control.betaOffset, 0, kMaxQp);
    const auto [weak, coded, intra] = kTc0[indexA];
    thresholds[qp] = {.tc0 = {0, weak, coded, intra}, .alpha = kAlpha[indexA], .beta = kBeta[indexB]};
  }
  return thresholds;
}

// The highest QP at which alpha or beta is 0, so that no edge between macroblocks at or below it can change.
int QuietQp(const std::array<EdgeThresholds, kMaxQp + 1>& thresholds) {
  // If alpha or beta is 0 for QPs 0 to 15 and neither is at 16, the result is 15. It stays -1 if
  // not even QP 0 is quiet.
  int qp = -1;
  while (qp < kMaxQp && (thresholds[qp + 1].alpha == 0 || thresholds[qp + 1].beta == 0)) ++qp;
  return qp;
}

// The mean of two QPs is no higher than the higher one. Luma's comes first, as it is seldom below chroma's.
bool IsQuiet(const H264MbInfo* mb, int quietQp) {
  // A missing neighbour has no edge to filter, so it counts as quiet.
  return !mb || (mb->qp[kY] <= quietQp && std::max(mb->qp[kCb], mb->qp[kCr]) <= quietQp);
}

uint8_t MeanQp(const H264MbInfo& a, const H264MbInfo& b, int component) {
  // Rounds up: 27 and 30 give 58 >> 1 = 29.
  return static_cast<uint8_t>((a.qp[component] + b.qp[component] + 1) >> 1);
}

MotionField MotionOf(const MbGrid& grid) { return {{grid.motion(0), grid.motion(1)}, grid.info()}; }

// The strengths of the first two segments, each for twice as many lines.
constexpr EdgeStrengths Stretched(EdgeStrengths strengths) {
  // Each byte is the strength of one segment, the first in the lowest byte. 0x0201 is first spread
  // to 0x00020001, and the multiplication copies each byte into the next, which gives 0x02020101.
  return ((strengths & 0xFF) | (strengths & 0xFF00) << 8) * 0x0101;
}

}  // namespace

// The tables start from the default control, which EnterSlice later compares with. Members are
// initialized in the order of their declaration, so control_ has to come before thresholds_, and
// thresholds_ before quietQp_.
H264Deblocker::H264Deblocker(const PictureLayout& layout, uint32_t firstSliceNumber)
    : layout_(layout),
      firstSliceNumber_(firstSliceNumber),
      thresholds_(ThresholdsFor(control_)),
      quietQp_(QuietQp(thresholds_)) {}

void H264Deblocker::SetSlice(size_t index, const DeblockingControl& control) {
  // Slices have to come in rising order, as a lower index would cut off the controls stored after
  // it.
  slices_.resize(index + 1);
  slices_[index] = control;
}

void H264Deblocker::FilterBand(int band) {
  const int row = layout_.FirstRowOf(band);
  const H264MbInfo* mb = layout_.grid.info() + layout_.grid.Index(0, row);
  // The samples of the first macroblock, from which those of the others lie a macroblock's width apart.
  const MbSamples first = layout_.SamplesAt({0, row}, layout_.isField());
  const MotionField motion = MotionOf(layout_.grid);
  // The neighbour above lies a whole band up, which can be more than one row of the grid.
  const ptrdiff_t toAbove = layout_.rowsPerBand() * layout_.grid.stride();
  for (int x = 0; x < layout_.widthInMbs; ++x, ++mb) {
    // Such a number belongs to no slice of this picture, and EnterSlice would index slices_ out of
    // range with it.
    if (mb->slice < firstSliceNumber_) continue;
    if (mb->slice != sliceNumber_) EnterSlice(mb->slice);
    if (control_.mode == DeblockingControl::kOff) continue;
    if (layout_.mbaff) {
      // The top macroblock's slice stands for the pair. It is filtered first, because the bottom
      // one's upper edge can reach into its samples.
      FilterMbOfPair(*mb, {x, row});
      FilterMbOfPair(mb[layout_.grid.stride()], {x, row + 1});
    } else {
      FilterMb(*mb, mb - toAbove, {first.luma + kMbSize * x, first.stride, first.chroma.Offset(kMbSize / 2 * x, 0)},
               motion);
    }
  }
}

void H264Deblocker::EnterSlice(uint32_t number) {
  const DeblockingControl& control = slices_[number - firstSliceNumber_];
  // Compared before control_ is replaced. Slices with equal offsets keep the tables, even if their
  // modes differ.
  if (control.alphaOffset != control_.alphaOffset || control.betaOffset != control_.betaOffset) {
    thresholds_ = ThresholdsFor(control);
    quietQp_ = QuietQp(thresholds_);
  }
  control_ = control;
  sliceNumber_ = number;
}

QUOBRIN_ALWAYS_INLINE const H264MbInfo* H264Deblocker::IfFiltered(const H264MbInfo* other) const {
  // Neighbours beyond the picture's border are read here too, so the grid needs entries there,
  // with slice numbers below firstSliceNumber_. Across slices, the mode of the current
  // macroblock's slice decides, not that of the neighbour's.
  if (other->slice == sliceNumber_) [[likely]] {
    return other;
  }
  return other->slice >= firstSliceNumber_ && control_.mode == DeblockingControl::kAllEdges ? other : nullptr;
}

template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE void H264Deblocker::FilterEdges(const H264MbInfo& mb, const H264MbInfo* outer,
                                                      const MbSamples& samples, unsigned moved) const {
  // `moved` holds the motion bits of this direction only. A null `outer` leaves out edge 0 but not
  // the inner edges.
  if (outer) FilterOuterEdge<kDirection>(mb, *outer, samples, OuterEdgeStrengths<kDirection>(mb, *outer, moved));

  const InnerEdges<kDirection> inner(mb, moved);
  if (!inner.any()) return;
  // With the 8x8 transform, luma has no block edges at samples 4 and 12, so only the middle one is
  // left.
  const bool smallBlocks = !mb.Is(H264MbInfo::kTransform8x8);
  const EdgeStrengths middle = inner[2];
  if (smallBlocks) FilterLumaEdge<kDirection>(samples, 1, mb.qp[kY], inner[1]);
  FilterLumaEdge<kDirection>(samples, 2, mb.qp[kY], middle);
  if (smallBlocks) FilterLumaEdge<kDirection>(samples, 3, mb.qp[kY], inner[3]);

  if (kDirection == kHorizontalEdge && layout_.chromaFormat == ChromaFormat::k422) {
    for (int edge = 1; edge < 4; ++edge) FilterChromaEdge<kDirection>(samples, edge, mb.qp, inner[edge]);
  } else {
    FilterChromaEdge<kDirection>(samples, 1, mb.qp, middle);
  }
}

template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE void H264Deblocker::FilterOuterEdge(const H264MbInfo& mb, const H264MbInfo& outer,
                                                          const MbSamples& samples, EdgeStrengths strengths) const {
  if (strengths == 0) return;
  FilterLumaEdge<kDirection>(samples, 0, MeanQp(mb, outer, kY), strengths);
  // FilterChromaEdge does not read luma's entry, hence the 0.
  FilterChromaEdge<kDirection>(samples, 0, {0, MeanQp(mb, outer, kCb), MeanQp(mb, outer, kCr)}, strengths);
}

// Edges are four samples apart in every plane.
template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE void H264Deblocker::FilterLumaEdge(const MbSamples& samples, int edge, int qp,
                                                         EdgeStrengths strengths) const {
  const EdgeThresholds& thresholds = thresholds_[qp];
  // The filter needs a step across the edge that is smaller than alpha, so 0 rules out any change.
  if (strengths == 0 || thresholds.alpha == 0) return;
  uint8_t* const first = samples.luma + 4 * edge * (kDirection == kVerticalEdge ? 1 : samples.stride);
  // The strong kernel serves outer edges on which all four segments have the highest strength.
  kernels_.luma[kDirection][edge == 0 && strengths == kStrongStrengths](first, samples.stride, thresholds, strengths);
}

template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE void H264Deblocker::FilterChromaEdge(const MbSamples& samples, int edge, const ComponentQps& qps,
                                                           EdgeStrengths strengths) const {
  const EdgeThresholds& cb = thresholds_[qps[kCb]];
  const EdgeThresholds& cr = thresholds_[qps[kCr]];
  // One kernel call filters Cb and Cr together, so the edge is skipped only if both alphas are 0.
  if (strengths == 0 || (cb.alpha | cr.alpha) == 0 || !layout_.hasChroma()) return;
  const auto kernel = kernels_.chroma[kDirection][edge == 0 && strengths == kStrongStrengths];
  const auto filter = [&](int x, int y, EdgeStrengths part) QUOBRIN_INLINE_LAMBDA {
    kernel(samples.chroma.Offset(x, y).cb, samples.chroma.stride, samples.chroma.toCr, cb, cr, part);
  };
  if (kDirection == kHorizontalEdge) return filter(0, 4 * edge, strengths);
  if (layout_.chromaFormat == ChromaFormat::k420) return filter(4 * edge, 0, strengths);
  // The kernel takes 8 lines, two for each strength, but a 4:2:2 edge has 16 lines and four for
  // each. Segments 1, 2, 3, 4 therefore become 1, 1, 2, 2 in the upper call and 3, 3, 4, 4 in the
  // lower.
  filter(4 * edge, 0, Stretched(strengths));
  filter(4 * edge, 8, Stretched(strengths >> 16));
}

QUOBRIN_ALWAYS_INLINE uint32_t H264Deblocker::MotionEdges(const MotionField& field, const H264MbInfo& mb,
                                                          const H264MbInfo* left, const H264MbInfo* top) const {
  // Intra strengths do not depend on motion.
  if (mb.Is(H264MbInfo::kIntra)) return 0;
  const auto secondList = [](const H264MbInfo& other) { return std::bit_cast<uint32_t>(other.refId[1]); };
  // A missing neighbour is replaced by the macroblock itself, so that the kernel has valid motion
  // to read. What it finds for that outer edge goes unused, as FilterEdges gets no `outer`.
  left = left ? left : &mb;
  top = top ? top : &mb;
  // The AND has all bits set only if refId[1] has them set in all three macroblocks; then the
  // second list is left out.
  const bool bothLists = field.vectors[1] && (secondList(mb) & secondList(*left) & secondList(*top)) != 0xFFFFFFFF;
  // The last argument is the limit for vertical vector differences. Lines of a field lie twice as
  // far apart, so 2 there spans the same distance as 4 in a frame.
  return kernels_.motionEdges[bothLists](field, &mb - field.info, left - field.info, top - field.info,
                                         mb.Is(H264MbInfo::kField) ? 2 : 4);
}

// After the edge filters, which GCC inlines only where their bodies are already known.
QUOBRIN_ALWAYS_INLINE void H264Deblocker::FilterMb(const H264MbInfo& mb, const H264MbInfo* above,
                                                   const MbSamples& samples, const MotionField& motion) {
  const H264MbInfo* const left = IfFiltered(&mb - 1);
  const H264MbInfo* const top = IfFiltered(above);
  // Tested before the motion is compared, so that quiet areas skip that work as well.
  if (IsQuiet(&mb, quietQp_) && IsQuiet(left, quietQp_) && IsQuiet(top, quietQp_)) return;
  const uint32_t moved = MotionEdges(motion, mb, left, top);
  // The low half of `moved` belongs to the vertical edges, the high half to the horizontal ones.
  FilterEdges<kVerticalEdge>(mb, left, samples, moved & 0xFFFF);
  FilterEdges<kHorizontalEdge>(mb, top, samples, moved >> 16);
}

void H264Deblocker::FilterMbOfPair(const H264MbInfo& mb, MbPosition at) {
  const ptrdiff_t stride = layout_.grid.stride();
  const bool field = mb.Is(H264MbInfo::kField);
  const bool bottom = at.row & 1;
  // Pairs begin on even rows, so this is the top macroblock, whichever of the two `mb` is.
  const H264MbInfo* const pair = &mb - bottom * stride;
  const MbSamples samples = layout_.SamplesAt(at, field);

  const H264MbInfo* const leftPair = IfFiltered(pair - 1);
  const bool mixedLeft = leftPair && leftPair->Is(H264MbInfo::kField) != field;
  // A left pair of the other kind gets its own filter, and `left` stays null so that FilterEdges
  // does not filter that edge again.
  if (mixedLeft) FilterMixedLeftEdge(mb, leftPair, bottom, samples);
  const H264MbInfo* const left = leftPair && !mixedLeft ? &mb - 1 : nullptr;

  // The bottom macroblock of a frame pair borders on the top one of its own pair. The others look
  // to the pair above, of which this is the top macroblock.
  const H264MbInfo* above = bottom && !field ? pair : IfFiltered(pair - 2 * stride);
  const H264MbInfo* abovePair = nullptr;
  if (above && above != pair) {
    // Below a frame pair the neighbour is its bottom macroblock, for both fields as well. Below a
    // field pair, a bottom field goes with the bottom field and a top field with the top one.
    if (!above->Is(H264MbInfo::kField) || bottom) {
      above += stride;
    } else if (!field) {
      // Below a field pair, each field of a frame macroblock is filtered against its own.
      abovePair = std::exchange(above, nullptr);
    }
  }
  const uint32_t moved = MotionEdges(MotionOf(layout_.grid), mb, left, above);
  FilterEdges<kVerticalEdge>(mb, left, samples, moved & 0xFFFF);
  if (abovePair) {
    // Those fields and the frame macroblock have no motion that can be compared.
    for (const int parity : {0, 1}) {
      const H264MbInfo& outer = abovePair[parity * stride];
      FilterOuterEdge<kHorizontalEdge>(mb, outer, layout_.SamplesAt({at.x, at.row + parity}, true),
                                       OuterEdgeStrengths<kHorizontalEdge>(mb, outer, 0));
    }
  }
  // If the two fields were filtered above, `above` is null and only the inner edges are left.
  FilterEdges<kHorizontalEdge>(mb, above, samples, moved >> 16);
}

// Between a frame and a field pair the neighbouring macroblock changes from line to line.
void H264Deblocker::FilterMixedLeftEdge(const H264MbInfo& mb, const H264MbInfo* leftPair, bool bottom,
                                        const MbSamples& samples) const {
  const bool field = mb.Is(H264MbInfo::kField);
  const int chromaShift = ChromaRowShift(layout_.chromaFormat);
  for (int y = 0; y < kMbSize; ++y) {
    const H264MbInfo& left = leftPair[(field ? y >> 3 : y & 1) * layout_.grid.stride()];
    const int leftY = field ? 2 * y % kMbSize : (y + bottom * kMbSize) >> 1;
    const int coded = (mb.codedBlocks >> (y & ~3) | left.codedBlocks >> (leftY | 3)) & 1;
    const int strength = (mb.flags | left.flags) & H264MbInfo::kIntra ? kStrongStrength : 1 + coded;
    H264FilterLumaLine(samples.luma + y * samples.stride, 1, thresholds_[MeanQp(mb, left, kY)], strength);

    // In 4:2:0 a chroma line goes with every second luma line of the same field.
    if (!layout_.hasChroma() || (chromaShift != 0 && (y & (field ? 1 : 2)) != 0)) continue;
    const int chromaY = chromaShift == 0 ? y : field ? y >> 1 : (y >> 1) + (y & 1);
    const ChromaBlock<uint8_t> line = samples.chroma.Offset(0, chromaY);
    H264FilterChromaLine(line.cb, 1, thresholds_[MeanQp(mb, left, kCb)], strength);
    H264FilterChromaLine(line.cr(), 1, thresholds_[MeanQp(mb, left, kCr)], strength);
  }
}

}  // namespace quobrin::h264
