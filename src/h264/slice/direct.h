// Direct prediction: the motion of those blocks of B slices that have none coded (clause 8.4.1.2).
#pragma once

#include <array>
#include <cstdint>

#include "h264/slice/macroblock.h"
#include "h264/slice/references.h"

namespace quobrin::h264 {

class DirectPredictor {
 public:
  DirectPredictor(const SliceHeader& slice, const SliceReferences& references);

  // Fills the macroblock's `directQuarters`, and returns the shape of their motion.
  MotionShape Predict(Macroblock& mb) const;

 private:
  MotionShape H264DirectSpatial(Macroblock& mb, const ReferenceLists& lists) const;
  MotionShape H264DirectTemporal(Macroblock& mb, const ReferenceLists& lists) const;

  const SliceReferences& references_;
  bool spatial_;
  bool perBlock_;  // Otherwise each quarter goes by its corner block.
  // By set of lists and index in list 0.
  std::array<std::array<int16_t, kMaxReferences>, SliceReferences::kMaxSets> distScaleFactors_;
};

}  // namespace quobrin::h264
