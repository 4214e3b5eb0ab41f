// Motion vector prediction (clause 8.4.1.3), and the storing of motion.
#pragma once

#include <algorithm>

#include "common/arithmetic.h"
#include "h264/slice/macroblock.h"
#include "h264/slice/references.h"

namespace quobrin::h264 {

// A neighbouring block's motion in one list. Its vector is zero unless the index names a picture.
struct MotionCandidate {
  MotionVector vector;
  int refIdx;
};

// The blocks left of an area, above it, and above to its right (or failing that, to its left).
class MotionCandidates {
 public:
  QUOBRIN_ALWAYS_INLINE MotionCandidates(const Macroblock& mb, int list, BlockArea area)
      : left_(Left(mb, list, area)), above_(Above(mb, list, area.x, area.y)), diagonal_(Diagonal(mb, list, area)) {}

  // The two halves of a macroblock each prefer one neighbour.
  QUOBRIN_ALWAYS_INLINE MotionVector H264PredictMv(int refIdx, BlockArea area) const {
    if (area.width * area.height == 8) {
      const MotionCandidate& preferred = area.width == 4 ? (area.y == 0 ? above_ : left_)
                                         : area.x == 0   ? left_
                                                         : diagonal_;
      if (preferred.refIdx == refIdx) return preferred.vector;
    }
    const bool fromLeft = left_.refIdx == refIdx;
    const bool fromAbove = above_.refIdx == refIdx;
    const bool fromDiagonal = diagonal_.refIdx == refIdx;
    if (fromLeft + fromAbove + fromDiagonal == 1) return (fromLeft ? left_ : fromAbove ? above_ : diagonal_).vector;
    if (above_.refIdx == kUnavailable && diagonal_.refIdx == kUnavailable) return left_.vector;
    return {static_cast<int16_t>(Median(left_.vector.x, above_.vector.x, diagonal_.vector.x)),
            static_cast<int16_t>(Median(left_.vector.y, above_.vector.y, diagonal_.vector.y))};
  }

  QUOBRIN_ALWAYS_INLINE MotionVector H264PredictPSkipMv() const {
    const auto forcesZero = [](const MotionCandidate& candidate) {
      return candidate.refIdx == kUnavailable || (candidate.refIdx == 0 && candidate.vector == MotionVector{});
    };
    return forcesZero(left_) || forcesZero(above_) ? MotionVector{} : H264PredictMv(0, kWholeMb);
  }

  // The lowest index that names a picture, or a negative one.
  QUOBRIN_ALWAYS_INLINE int LowestRefIdx() const {
    return static_cast<int>(std::min({static_cast<unsigned>(left_.refIdx), static_cast<unsigned>(above_.refIdx),
                                      static_cast<unsigned>(diagonal_.refIdx)}));
  }

 private:
  QUOBRIN_ALWAYS_INLINE static MotionCandidate Inside(const Macroblock& mb, int list, int x, int y) {
    return {(*mb.motion[list])[4 * y + x], mb.info->refIdx[list][QuarterAt(x, y)]};
  }

  // In the current macroblock's units: fields have half the lines and twice the references.
  QUOBRIN_ALWAYS_INLINE static MotionCandidate Outside(const Macroblock& mb, const H264MbInfo* other, int list, int x,
                                                       int y) {
    MotionCandidate candidate = {mb.MotionOf(other, list)[4 * y + x], other->refIdx[list][QuarterAt(x, y)]};
    if (mb.mbaff && candidate.refIdx >= 0 && other->Is(H264MbInfo::kField) != mb.field()) [[unlikely]] {
      candidate.vector.y = static_cast<int16_t>(mb.field() ? candidate.vector.y / 2 : candidate.vector.y * 2);
      candidate.refIdx = mb.field() ? candidate.refIdx * 2 : candidate.refIdx >> 1;
    }
    return candidate;
  }

  QUOBRIN_ALWAYS_INLINE static MotionCandidate Left(const Macroblock& mb, int list, BlockArea area) {
    if (area.x > 0) return Inside(mb, list, area.x - 1, area.y);
    return Outside(mb, mb.neighbours.LeftOf(area.y), list, 3, mb.neighbours.leftRow[area.y]);
  }

  QUOBRIN_ALWAYS_INLINE static MotionCandidate Above(const Macroblock& mb, int list, int x, int y) {
    return y > 0 ? Inside(mb, list, x, y - 1) : Outside(mb, mb.neighbours.top, list, x, 3);
  }

  QUOBRIN_ALWAYS_INLINE static MotionCandidate Diagonal(const Macroblock& mb, int list, BlockArea area) {
    const Neighbours& neighbours = mb.neighbours;
    const int right = area.x + area.width;
    if (area.y == 0) {
      const H264MbInfo* const other = right < 4 ? neighbours.top : neighbours.topRight;
      if (other->available()) return Outside(mb, other, list, right & 3, 3);
    } else if (right < 4 && (right != 2 || area.y == 2)) {  // The others come later in decoding order.
      return Inside(mb, list, right, area.y - 1);
    }

    if (area.x > 0) return Above(mb, list, area.x - 1, area.y);
    if (area.y == 0) return Outside(mb, neighbours.topLeft, list, 3, neighbours.topLeftRow);
    // This is the last line of a row of blocks, where `leftRow` goes by the first.
    const int y = area.y - 1;
    const int row = neighbours.leftRow[y] + (neighbours.left[0] != neighbours.left[1]);
    return Outside(mb, neighbours.leftOfOddLines ? neighbours.leftOfOddLines : neighbours.LeftOf(y), list, 3, row);
  }

  MotionCandidate left_;
  MotionCandidate above_;
  MotionCandidate diagonal_;
};

QUOBRIN_ALWAYS_INLINE void StoreVector(H264MbMotion& motion, BlockArea area, MotionVector vector) {
  using Row = uint32_t __attribute__((vector_size(16)));
  const Row row = Row{} + std::bit_cast<uint32_t>(vector);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::memcpy(&motion[4 * y + area.x], &row, area.width * sizeof vector);
  }
}

// For the quarters that the area touches.
QUOBRIN_ALWAYS_INLINE void StoreReference(H264MbInfo& info, int list, BlockArea area, int refIdx, ReferenceId id) {
  const int first = QuarterAt(area.x, area.y);
  const int run = area.width == 4 ? area.height : 1;
  std::fill_n(&info.refIdx[list][first], run, static_cast<int8_t>(refIdx));
  std::fill_n(&info.refId[list][first], run, id);
  if (area.height > area.width) {
    info.refIdx[list][first + 2] = static_cast<int8_t>(refIdx);
    info.refId[list][first + 2] = id;
  }
}

}  // namespace quobrin::h264
