// Motion compensation and weighted prediction of a macroblock (clauses 8.4.2.2 and 8.4.2.3).
#pragma once

#include <array>
#include <cstdint>

#include "common/plane.h"
#include "h264/dsp/inter.h"
#include "h264/slice/macroblock.h"
#include "h264/slice/references.h"

namespace quobrin::h264 {

class H264InterPred {
 public:
  H264InterPred(const SliceHeader& slice, const SliceReferences& references, bool integerSamples);

  void Predict(const Macroblock& mb, const MbSamples& target);

 private:
  // In luma samples of the frame, or of the field for a field macroblock.
  struct Block {
    int x;
    int y;
    int height;
    MbSamples target;
  };

  void H264SetupPredWeights();
  void PredictQuarter(const Macroblock& mb, const MbSamples& target, int quarter);

  template <int kWidth>
  void H264PredictPartition(const Macroblock& mb, const MbSamples& target, int x, int y, int height);
  template <int kWidth>
  void H264PredictPartitionBi(const Macroblock& mb, const Block& block, int quarter, int firstBlock);
  template <int kWidth>
  void Interpolate(const Reference& reference, MotionVector vector, const Block& block, Blend blend);
  void InterpolateAtEdge(const Reference& reference, MotionVector vector, const Block& block, int width, Blend blend);

  const PredWeightTable::Entry& ExplicitWeights(const Macroblock& mb, int list, int refIdx) const {
    return slice_.weights.entries[list][mb.listSet == 0 ? refIdx : refIdx >> 1];
  }
  void WeightSingle(const Block& block, int width, const PredWeightTable::Entry& weights) const;
  void WeightBi(const Block& block, const MbSamples& second, int width, const std::array<Weights, 3>& weights) const;

  const InterKernels& kernels_ = BestKernels<InterKernels>();
  const SliceHeader& slice_;
  const SliceReferences& references_;
  bool hasChroma_;
  int chromaRowShift_;
  int fractionMask_;                              // Of eighth samples.
  std::array<uint32_t, 2> weightedReferences_{};  // By list, a bit for each entry whose explicit weights do anything.
  // The weight of list 1, by set of lists and the two reference indices.
  int16_t implicitWeights_[SliceReferences::kMaxSets][kMaxReferences][kMaxReferences];
  alignas(32) uint8_t secondPrediction_[2 * kMbSize * kMbSize];
  std::array<EdgeBuffer, 2> edgeBuffers_;
};

}  // namespace quobrin::h264
