/*
 * Smooths block edges in scalar code and finds which 4x4 blocks move differently from their
 * neighbours. The LoopFilterKernels constructor fills its tables with these scalar forms, then
 * calls the SIMD install on them. An edge kernel walks the lines, picks each line's strength from
 * the packed word and hands the line to the luma or chroma filter, which tests the thresholds
 * before changing samples in place. The motion kernels read the field and return a bit mask.
 */
#include "h264/dsp/loop_filter.h"

#include <algorithm>
#include <cstdlib>

#include "common/arithmetic.h"

namespace quobrin::h264 {
namespace {

using Lanes = LoopFilterConstants::Lanes;

}  // namespace

// alphaAt and betaAt hold the byte offsets 4 and 5, used as lookup indices into a loaded
// EdgeThresholds. The bias 161 is what the SIMD correction's byte averages give for a flat edge
// (33 + 128 when all four samples are equal): a sum above it raises p0, one below lowers it.
const LoopFilterConstants kLoopFilterConstants = {
    .one = Filled<Lanes>(1),
    .two = Filled<Lanes>(2),
    .three = Filled<Lanes>(3),
    .alphaAt = Filled<Lanes>(offsetof(EdgeThresholds, alpha)),
    .betaAt = Filled<Lanes>(offsetof(EdgeThresholds, beta)),
    .correctionBias = Filled<Lanes>(161),
};

namespace {

// The samples on one side of an edge, from the nearest outwards.
struct Side {
  // The p side has a negative step, so the same index leads away from the edge on both sides.
  int operator[](int distance) const { return first[distance * step]; }
  void Set(int distance, int value) const { first[distance * step] = ClipPixel(value); }

  uint8_t* first;
  ptrdiff_t step;
};

// A larger step is taken for an edge of the picture's content.
bool IsBlockEdge(const Side& p, const Side& q, const EdgeThresholds& thresholds) {
  // The comparisons are strict, so an alpha or beta of 0 leaves the line unfiltered.
  return std::abs(p[0] - q[0]) < thresholds.alpha && std::abs(p[1] - p[0]) < thresholds.beta &&
         std::abs(q[1] - q[0]) < thresholds.beta;
}

int EdgeCorrection(const Side& p, const Side& q, int limit) {
  // With p1 = p0 = 60 and q0 = q1 = 68 this is (32 - 8 + 4) >> 3 = 3, which a limit of 2 cuts to
  // 2.
  return std::clamp((4 * (q[0] - p[0]) + p[1] - q[1] + 4) >> 3, -limit, limit);
}

void Correct(const Side& p, const Side& q, int correction) {
  p.Set(0, p[0] + correction);
  q.Set(0, q[0] - correction);
}

// `q0` and `q1` are the other side's samples before filtering.
void FilterStrongSide(const Side& p, int q0, int q1, bool smooth) {
  if (!smooth) return p.Set(0, (2 * p[1] + p[0] + q1 + 2) >> 2);
  // Takes the old p1 and p0 before the writes below. p2 is written last because the other two
  // results read it.
  const int middle = p[1] + p[0] + q0;
  p.Set(0, (p[2] + 2 * middle + q1 + 4) >> 3);
  p.Set(1, (p[2] + middle + 2) >> 2);
  p.Set(2, (2 * p[3] + 3 * p[2] + middle + 4) >> 3);
}

void FilterStrong(const Side& p, const Side& q, bool smoothP, bool smoothQ) {
  // The first call may overwrite p0 and p1, which the q side needs unfiltered.
  const int p0 = p[0];
  const int p1 = p[1];
  FilterStrongSide(p, q[0], q[1], smoothP);
  FilterStrongSide(q, p0, p1, smoothQ);
}

template <EdgeDirection kDirection, int kLines, auto kFilterLine>
void FilterEdge(uint8_t* q0, ptrdiff_t stride, const EdgeThresholds& thresholds, EdgeStrengths strengths) {
  const ptrdiff_t along = kDirection == kVerticalEdge ? stride : 1;
  const ptrdiff_t across = kDirection == kVerticalEdge ? 1 : stride;
  for (int line = 0; line < kLines; ++line) {
    const int strength = strengths >> 8 * (4 * line / kLines) & 0xFF;
    if (strength != 0) kFilterLine(q0 + line * along, across, thresholds, strength);
  }
}

template <EdgeDirection kDirection>
void FilterChromaEdges(uint8_t* q0, ptrdiff_t stride, ptrdiff_t toCr, const EdgeThresholds& cb,
                       const EdgeThresholds& cr, EdgeStrengths strengths) {
  FilterEdge<kDirection, 8, H264FilterChromaLine>(q0, stride, cb, strengths);
  FilterEdge<kDirection, 8, H264FilterChromaLine>(q0 + toCr, stride, cr, strengths);
}

// Block `block` of macroblock `mb` in `field`.
struct BlockOf {
  const MotionVector& vector(int list) const { return field.vectors[list][mb][block]; }
  ReferenceId reference(int list) const { return field.info[mb].refId[list][QuarterOf(block)]; }

  const MotionField& field;
  ptrdiff_t mb;
  int block;
};

// Whether two blocks predict from other pictures, or from a whole sample apart. The order of the lists does not matter.
template <int kLists>
bool MotionDiffers(const BlockOf& p, const BlockOf& q, int verticalLimit) {
  const auto differs = [&](int pList, int qList) {
    const ReferenceId id = p.reference(pList);
    const MotionVector a = p.vector(pList);
    const MotionVector b = q.vector(qList);
    const bool apart = std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= verticalLimit;
    // Different references count whatever the vectors are; where neither block has a reference,
    // the vectors are ignored.
    return id != q.reference(qList) || (apart && id != kNoReferenceId);
  };
  // The AND gives kNoReferenceId, all ones, only if neither block uses list 1. Testing kLists
  // first keeps the one-list form from reading list 1.
  if (kLists == 1 || (p.reference(1) & q.reference(1)) == kNoReferenceId) return differs(0, 0);
  // Motion is the same if either pairing of the lists matches in full: references A, B against B,
  // A, with vectors swapped alike, fail in order but match crosswise.
  return (differs(0, 0) || differs(1, 1)) && (differs(0, 1) || differs(1, 0));
}

template <int kLists>
uint32_t MotionEdgesOf(const MotionField& field, ptrdiff_t mb, ptrdiff_t left, ptrdiff_t top, int verticalLimit) {
  uint32_t moved = 0;
  for (int block = 0; block < 16; ++block) {
    const BlockOf own = {field, mb, block};
    // Outside neighbours come from the facing column or row: block 4 is compared with block 7 of
    // `left`, block 1 with block 13 of `top`.
    const BlockOf onLeft = block % 4 == 0 ? BlockOf{field, left, block + 3} : BlockOf{field, mb, block - 1};
    const BlockOf above = block < 4 ? BlockOf{field, top, block + 12} : BlockOf{field, mb, block - 4};
    moved |= MotionDiffers<kLists>(own, onLeft, verticalLimit) << block |
             MotionDiffers<kLists>(own, above, verticalLimit) << (block + 16);
  }
  return moved;
}

}  // namespace

void H264FilterLumaLine(uint8_t* q0, ptrdiff_t step, const EdgeThresholds& thresholds, int strength) {
  const Side p = {q0 - step, -step};
  const Side q = {q0, step};
  if (!IsBlockEdge(p, q, thresholds)) return;
  const bool smoothP = std::abs(p[2] - p[0]) < thresholds.beta;
  const bool smoothQ = std::abs(q[2] - q[0]) < thresholds.beta;
  if (strength == kStrongStrength) {
    // An alpha of 40 allows the long smoothing for steps below 12.
    const bool small = std::abs(p[0] - q[0]) < (thresholds.alpha >> 2) + 2;
    return FilterStrong(p, q, smoothP && small, smoothQ && small);
  }

  // tc0 has entries for strengths 0 to 3, so strength 4 must have returned above.
  const int tc0 = thresholds.tc0[strength];
  // Each smooth side widens the limit by 1: a tc0 of 2 gives 4 with both. This must precede the
  // writes to p1 and q1, which it reads.
  const int correction = EdgeCorrection(p, q, tc0 + smoothP + smoothQ);
  const int mean = (p[0] + q[0] + 1) >> 1;
  if (smoothP) p.Set(1, std::clamp((p[2] + mean) >> 1, p[1] - tc0, p[1] + tc0));
  if (smoothQ) q.Set(1, std::clamp((q[2] + mean) >> 1, q[1] - tc0, q[1] + tc0));
  Correct(p, q, correction);
}

void H264FilterChromaLine(uint8_t* q0, ptrdiff_t step, const EdgeThresholds& thresholds, int strength) {
  const Side p = {q0 - step, -step};
  const Side q = {q0, step};
  if (!IsBlockEdge(p, q, thresholds)) return;
  // Passing false for both sides limits the strong filter to p0 and q0, the two samples chroma may
  // change.
  if (strength == kStrongStrength) return FilterStrong(p, q, false, false);
  Correct(p, q, EdgeCorrection(p, q, thresholds.tc0[strength] + 1));
}

LoopFilterKernels::LoopFilterKernels(SimdLevel level) {
  // The scalar line filters branch on the strength themselves, so both entries of a direction
  // share one function.
  std::ranges::fill(luma[kVerticalEdge], FilterEdge<kVerticalEdge, 16, H264FilterLumaLine>);
  std::ranges::fill(luma[kHorizontalEdge], FilterEdge<kHorizontalEdge, 16, H264FilterLumaLine>);
  std::ranges::fill(chroma[kVerticalEdge], FilterChromaEdges<kVerticalEdge>);
  std::ranges::fill(chroma[kHorizontalEdge], FilterChromaEdges<kHorizontalEdge>);
  motionEdges[0] = MotionEdgesOf<1>;
  motionEdges[1] = MotionEdgesOf<2>;
  // Runs last so that the scalar entries above cannot overwrite SIMD ones.
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::h264
