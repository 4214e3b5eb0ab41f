// Motion compensation: finds a block in its reference, smooths the block edges in it, and interpolates.
#pragma once

#include "common/dsp/half_pel.h"
#include "common/plane.h"
#include "vp6/dsp/kernels.h"
#include "vp6/headers.h"
#include "vp6/motion.h"

namespace quobrin::vp6 {

// Where an 8x8 block lies in its plane. The luma blocks of a field macroblock take every other line.
struct BlockPosition {
  Component plane;
  int x;
  int y;
  int lineStep;
};

// Writes predictions into one frame.
class Predictor {
 public:
  Predictor(const FrameHeader& header, const Planes& target) : header_(header), target_(target) {}

  // For a macroblock without motion, at luma position (x, y).
  void CopyMacroblock(const Planes& reference, int x, int y) const;
  void FetchBlock(const Planes& reference, BlockPosition block, MotionVector vector);

 private:
  // The 8x8 samples at (x, y), with the reach of the filters around them.
  SourceBlock Locate(const Plane& reference, int x, int y, int lineStep);
  bool UsesFourTaps(MotionVector vector, SourceBlock source) const;

  const FrameHeader& header_;
  const Planes& target_;
  const Vp6Kernels& kernels_ = BestKernels<Vp6Kernels>();
  const HalfPelKernels& copies_ = BestKernels<HalfPelKernels>();
  EdgeBuffer edges_;
  DeblockedArea deblocked_{};
};

}  // namespace quobrin::vp6
