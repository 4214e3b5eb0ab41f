// Boundary strengths (clause 8.7.2.1). The segments of all edges in one direction are bits in raster order: each
// stands for the left, or the top, side of a 4x4 block.
#pragma once

#include <bit>
#include <cstdint>

#include "h264/dsp/loop_filter.h"
#include "h264/picture.h"

namespace quobrin::h264 {

template <EdgeDirection kDirection>
struct EdgeGeometry {
  static constexpr bool kVertical = kDirection == kVerticalEdge;
  static constexpr int kAcross = kVertical ? 1 : 4;  // From a block to the one beyond the next edge.
  static constexpr int kAlong = kVertical ? 4 : 1;   // From a segment to the next of the same edge.
  static constexpr unsigned kOuter = kVertical ? 0x1111 : 0x000F;
  static constexpr unsigned kMiddle = kOuter << 2 * kAcross;
  static constexpr unsigned kInner = 0xFFFF & ~kOuter;
  // The shape whose two halves lie side by side along these edges.
  static constexpr MotionShape kSplitAlong = kVertical ? MotionShape::k16x8 : MotionShape::k8x16;

  // A 1 in the byte of each of an edge's segments that is in the set.
  static constexpr EdgeStrengths Spread(unsigned segments, int edge) {
    const uint32_t bits = segments >> edge * kAcross & kOuter;
    if constexpr (!kVertical) return bits * 0x00204081 & kEverySegment;
    const uint32_t halves = (bits | bits << 8) & 0x00110011;
    return (halves | halves << 4) & kEverySegment;
  }
};

// Compares the motion of blocks of inter macroblocks that are both frame or both field macroblocks.
class MotionComparer {
 public:
  MotionComparer(const MbGrid& grid, const H264MbInfo& mb, const H264MbInfo& other)
      : mb_(mb),
        other_(other),
        vectors_{VectorsOf(grid, mb, 0), VectorsOf(grid, mb, 1)},
        otherVectors_{VectorsOf(grid, other, 0), VectorsOf(grid, other, 1)},
        maxStepY_(mb.Is(H264MbInfo::kField) ? 1 : 3) {}

  // Whether they predict from other pictures, or from a whole sample apart. The order of the lists does not matter.
  QUOBRIN_ALWAYS_INLINE bool MotionDiffers(int block, int otherBlock) const {
    const int quarter = QuarterOf(block);
    const int otherQuarter = QuarterOf(otherBlock);
    const auto differs = [&](int list, int otherList) QUOBRIN_INLINE_LAMBDA {
      const ReferenceId id = mb_.refId[list][quarter];
      const MotionVector a = vectors_[list][block];
      const MotionVector b = otherVectors_[otherList][otherBlock];
      const bool apart =
          (static_cast<unsigned>(a.x - b.x + 3) > 6) | (static_cast<unsigned>(a.y - b.y + maxStepY_) > 2U * maxStepY_);
      return (id != other_.refId[otherList][otherQuarter]) | (apart & (id != kNoReferenceId));
    };
    if ((mb_.refId[1][quarter] & other_.refId[1][otherQuarter]) == kNoReferenceId) return differs(0, 0);
    return (differs(0, 0) | differs(1, 1)) && (differs(0, 1) | differs(1, 0));
  }

 private:
  // None where the picture keeps no vectors of the list, as the Baseline engine keeps none of list 1.
  static const MotionVector* VectorsOf(const MbGrid& grid, const H264MbInfo& mb, int list) {
    const H264MbMotion* const motion = grid.motion(list);
    return motion ? motion[&mb - grid.info()].data() : nullptr;
  }

  const H264MbInfo& mb_;
  const H264MbInfo& other_;
  const MotionVector* vectors_[2];  // By list.
  const MotionVector* otherVectors_[2];
  int maxStepY_;
};

// The segments beside a block with coefficients, which have strength 2.
template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE unsigned CodedOuterSegments(const H264MbInfo& mb, const H264MbInfo& outer) {
  using Geometry = EdgeGeometry<kDirection>;
  return (mb.codedBlocks | outer.codedBlocks >> 3 * Geometry::kAcross) & Geometry::kOuter;
}

template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE unsigned CodedInnerSegments(const H264MbInfo& mb) {
  using Geometry = EdgeGeometry<kDirection>;
  return (mb.codedBlocks | mb.codedBlocks << Geometry::kAcross) & Geometry::kInner;
}

// Those of `segments` across which the motion differs, which have strength 1. The block beyond each is `offset` away.
QUOBRIN_ALWAYS_INLINE unsigned MovedSegments(const MotionComparer& comparer, unsigned segments, int offset) {
  unsigned moved = 0;
  for (; segments != 0; segments &= segments - 1) {
    const int block = std::countr_zero(segments);
    moved |= comparer.MotionDiffers(block, block + offset) << block;
  }
  return moved;
}

// The same for the edge that begins at block `first`, if the motion is known to change at most in its middle.
template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE unsigned MovedHalves(const MotionComparer& comparer, int first, int offset, bool split) {
  using Geometry = EdgeGeometry<kDirection>;
  constexpr unsigned kHalf = 1 | 1 << Geometry::kAlong;
  const int second = first + 2 * Geometry::kAlong;
  const bool firstMoved = comparer.MotionDiffers(first, first + offset);
  const bool secondMoved = split ? comparer.MotionDiffers(second, second + offset) : firstMoved;
  return firstMoved * (kHalf << first) | secondMoved * (kHalf << second);
}

template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE EdgeStrengths OuterEdgeStrengths(const MbGrid& grid, const H264MbInfo& mb,
                                                       const H264MbInfo& outer) {
  using Geometry = EdgeGeometry<kDirection>;
  const int eitherHas = mb.flags | outer.flags;
  if (eitherHas & H264MbInfo::kIntra) {
    // The lines of a field lie too far apart for the strong filter.
    return !Geometry::kVertical && (eitherHas & H264MbInfo::kField) ? kIntraStrengths : kStrongStrengths;
  }
  constexpr int kOffset = 3 * Geometry::kAcross;
  const unsigned coded = CodedOuterSegments<kDirection>(mb, outer);
  unsigned moved = Geometry::kOuter;
  if (coded != Geometry::kOuter && ((mb.flags ^ outer.flags) & H264MbInfo::kField) == 0) {
    const MotionComparer comparer(grid, mb, outer);
    const auto split = [](MotionShape shape) {
      return (shape == Geometry::kSplitAlong) | (shape == MotionShape::k8x8);
    };
    moved = std::max(mb.shape, outer.shape) == MotionShape::k4x4
                ? MovedSegments(comparer, Geometry::kOuter & ~coded, kOffset)
                : MovedHalves<kDirection>(comparer, 0, kOffset, split(mb.shape) | split(outer.shape));
  }
  return Geometry::Spread(coded, 0) + Geometry::Spread(coded | moved, 0);
}

// The inner edges of one direction.
template <EdgeDirection kDirection>
class InnerEdges {
 public:
  QUOBRIN_ALWAYS_INLINE InnerEdges(const MbGrid& grid, const H264MbInfo& mb) : intra_(mb.Is(H264MbInfo::kIntra)) {
    coded_ = filtered_ = intra_ ? Geometry::kInner : CodedInnerSegments<kDirection>(mb);
    if (mb.shape == MotionShape::k16x16 || mb.shape == Geometry::kSplitAlong) return;
    const MotionComparer comparer(grid, mb, mb);
    if (mb.shape == MotionShape::k4x4) {
      filtered_ |= MovedSegments(comparer, Geometry::kInner & ~coded_, -Geometry::kAcross);
    } else if (Geometry::kMiddle & ~coded_) {
      filtered_ |=
          MovedHalves<kDirection>(comparer, 2 * Geometry::kAcross, -Geometry::kAcross, mb.shape == MotionShape::k8x8);
    }
  }

  bool any() const { return filtered_ != 0; }

  // Edges 1 to 3.
  EdgeStrengths operator[](int edge) const {
    return intra_ ? kIntraStrengths : Geometry::Spread(coded_, edge) + Geometry::Spread(filtered_, edge);
  }

 private:
  using Geometry = EdgeGeometry<kDirection>;

  bool intra_;
  unsigned coded_;
  unsigned filtered_;
};

}  // namespace quobrin::h264
