// The arithmetic of WMV3 motion vectors, in quarter samples: SMPTE 421M 8.3.5.
#pragma once

#include <algorithm>

#include "wmv/geometry.h"

namespace quobrin::wmv {

// Marks an intra block among the stored vectors. No vector range reaches it.
inline constexpr MotionVector kIntraVector = {0x4000, 0};

// What an intra block counts as when vectors are predicted.
constexpr MotionVector ZeroIfIntra(MotionVector mv) { return mv == kIntraVector ? MotionVector() : mv; }

// The area within which the top left corner of a displaced block must lie.
class VectorBounds {
 public:
  // The block may reach up to the last sample inside the picture, but not leave it. `unit` is the distance between
  // macroblocks, and `size` that of the block.
  static constexpr VectorBounds Touching(Geometry geometry, int unit, int size) {
    return {unit, kSample - size, unit * geometry.mbCols - kSample, unit * geometry.mbRows - kSample, 0};
  }

  // The macroblock may lie just outside, and keeps its fraction.
  static constexpr VectorBounds Adjoining(Geometry geometry, int unit) {
    return {unit, -unit, unit * geometry.mbCols, unit * geometry.mbRows, kFractionMask};
  }

  constexpr MotionVector PullBack(MotionVector mv, MacroblockPosition mb, int lumaBlock = 0) const {
    const int x = (unit_ * mb.x + unit_ / 2 * (lumaBlock & 1) + mv.x()) & ~fractionMask_;
    const int y = (unit_ * mb.y + unit_ / 2 * (lumaBlock >> 1) + mv.y()) & ~fractionMask_;
    if (x >= low_ && x <= highX_ && y >= low_ && y <= highY_) [[likely]] {
      return mv;
    }
    return MotionVector(mv.x() + std::clamp(x, low_, highX_) - x, mv.y() + std::clamp(y, low_, highY_) - y);
  }

  static constexpr int kSample = 4;
  static constexpr int kBlock = 8 * kSample;
  static constexpr int kMacroblock = 16 * kSample;

 private:
  constexpr VectorBounds(int unit, int low, int highX, int highY, int fractionMask)
      : unit_(unit), low_(low), highX_(highX), highY_(highY), fractionMask_(fractionMask) {}

  int unit_;
  int low_;
  int highX_;
  int highY_;
  int fractionMask_;
};

// Three quarters round up. FASTUVMC then moves odd quarters toward zero.
constexpr MotionVector ChromaVector(MotionVector luma, bool fastUvMc) {
  const auto halve = [&](int component) {
    const int chroma = (component + ((component & kFractionMask) == 3)) >> 1;
    return fastUvMc ? chroma / 2 * 2 : chroma;
  };
  return MotionVector(halve(luma.x()), halve(luma.y()));
}

}  // namespace quobrin::wmv
