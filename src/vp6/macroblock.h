// The macroblock layer: turns the range-coded body of a frame into samples.
#pragma once

#include <array>

#include "common/plane.h"
#include "vp6/headers.h"
#include "vp6/models.h"
#include "vp6/motion.h"
#include "vp6/residual.h"

namespace quobrin::vp6 {

// By Reference. The frame being decoded stands at kIntra.
using FramePlanes = std::array<Planes, kReferenceCount>;

// Keeps what lasts from frame to frame below the header: the models and the memory for neighbours.
class MacroblockLayer {
 public:
  // Before the first frame of a new size, which is a key frame.
  void Resize(int mbColumns, int mbRows);

  // If the data runs out, the rest of the frame is concealed from `newest`, the newest decoded frame, or made grey
  // without one. The borders are extended either way.
  void DecodeFrame(const FrameHeader& header, Vp6RangeDecoder& coder, const FramePlanes& frames, const Planes* newest);

 private:
  class FrameDecoder;

  Vp6Models models_{};
  MotionDecoder motion_;
  ResidualDecoder residuals_;
};

}  // namespace quobrin::vp6
