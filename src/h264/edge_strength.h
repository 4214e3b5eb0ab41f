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
  static constexpr unsigned kInner = 0xFFFF & ~kOuter;

  // A 1 in the byte of each of an edge's segments that is in the set.
  static constexpr EdgeStrengths Spread(unsigned segments, int edge) {
    const uint32_t bits = segments >> edge * kAcross & kOuter;
    if constexpr (!kVertical) return bits * 0x00204081 & kEverySegment;
    const uint32_t halves = (bits | bits << 8) & 0x00110011;
    return (halves | halves << 4) & kEverySegment;
  }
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

// `moved` holds a bit for each block of the direction whose motion differs from that of the block before it, as
// LoopFilterKernels::MotionEdges gives them; for the edge to `outer` it is read only if both are frame or both field
// macroblocks.
template <EdgeDirection kDirection>
QUOBRIN_ALWAYS_INLINE EdgeStrengths OuterEdgeStrengths(const H264MbInfo& mb, const H264MbInfo& outer, unsigned moved) {
  using Geometry = EdgeGeometry<kDirection>;
  const int eitherHas = mb.flags | outer.flags;
  if (eitherHas & H264MbInfo::kIntra) {
    // The lines of a field lie too far apart for the strong filter.
    return !Geometry::kVertical && (eitherHas & H264MbInfo::kField) ? kIntraStrengths : kStrongStrengths;
  }
  const unsigned coded = CodedOuterSegments<kDirection>(mb, outer);
  if ((mb.flags ^ outer.flags) & H264MbInfo::kField) moved = Geometry::kOuter;
  return Geometry::Spread(coded, 0) + Geometry::Spread(coded | moved, 0);
}

// The inner edges of one direction.
template <EdgeDirection kDirection>
class InnerEdges {
 public:
  QUOBRIN_ALWAYS_INLINE InnerEdges(const H264MbInfo& mb, unsigned moved) : intra_(mb.Is(H264MbInfo::kIntra)) {
    coded_ = intra_ ? Geometry::kInner : CodedInnerSegments<kDirection>(mb);
    filtered_ = coded_ | (moved & Geometry::kInner);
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
