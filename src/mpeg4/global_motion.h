// Global motion compensation (ISO/IEC 14496-2 7.8): the warp that an S-VOP's trajectory describes. Full size only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/plane.h"
#include "mpeg4/headers.h"
#include "mpeg4/macroblock_types.h"

namespace quobrin::mpeg4 {

// A position in the reference, in 1/s samples, where s is 2 to 16 by the layer's accuracy.
struct WarpPoint {
  int64_t x;
  int64_t y;
};

template <typename Number>
struct LinearForm {
  Number At(int x, int y) const { return perColumn * x + perRow * y + constant; }

  Number perColumn;
  Number perRow;
  Number constant;
};

// For up to three warping points.
struct AffineWarp {
  WarpPoint At(int column, int row) const { return {x.At(column, row) >> shift, y.At(column, row) >> shift}; }

  LinearForm<int64_t> x;
  LinearForm<int64_t> y;
  int shift;
};

// For four.
struct PerspectiveWarp {
  WarpPoint At(int column, int row) const;

  LinearForm<double> x;
  LinearForm<double> y;
  LinearForm<double> divisor;
};

template <typename Warp>
struct PlaneWarps {
  Warp luma;
  Warp chroma;
};

class GlobalMotion {
 public:
  GlobalMotion(const Layer& layer, const Mpeg4VopHeader& vop);

  void Predict(const Planes& picture, const Planes& reference, Position position) const;

  // What stands for the macroblock's vector when others are predicted.
  MotionVector MeanVector(Position position, int fCode) const;

 private:
  // Each predicts the 8x8 block at (x, y).
  void PredictBlock(const AffineWarp& warp, const Plane& dst, const Plane& reference, int x, int y) const;
  template <typename Warp>
  void PredictSamples(const Warp& warp, const Plane& dst, const Plane& reference, int x, int y) const;

  const int fractionBits_;  // log2 of s.
  const int rounding_;      // For WarpSample.
  const bool quarterSample_;
  PlaneWarps<AffineWarp> affine_ = {};
  std::optional<PlaneWarps<PerspectiveWarp>> perspective_;
};

}  // namespace quobrin::mpeg4
