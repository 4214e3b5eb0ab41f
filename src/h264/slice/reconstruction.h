// Turns a parsed macroblock into samples: prediction, then the residual (clauses 8.3 to 8.5).
#pragma once

#include "h264/dsp/intra.h"
#include "h264/dsp/transform.h"
#include "h264/slice/inter_prediction.h"
#include "h264/slice/macroblock.h"

namespace quobrin::h264 {

class H264MbReconstructor {
 public:
  H264MbReconstructor(const PictureLayout& layout, const SliceHeader& slice, const SliceReferences& references,
                      bool integerSamples);

  // Leaves the residual empty.
  QUOBRIN_ALWAYS_INLINE void Reconstruct(Macroblock& mb) {
    const MbSamples target = layout_.SamplesAt(mb.at, mb.field());
    // The picture's samples were last written pictures ago.
    PrefetchLinesAhead<true>(target.luma, target.stride, target.chroma, layout_.hasChroma(), mb.at.x);
    if (mb.info->Is(H264MbInfo::kInter)) {
      inter_.Predict(mb, target);
    } else {
      PredictIntra(mb, target);
    }
    if ((mb.residual.codedAreas | mb.residual.dcAreas) != 0) AddResidual(mb, target);
  }

 private:
  // Which neighbours intra prediction may use.
  struct Availability {
    bool left[2];  // Beside the upper and the lower half.
    bool top;
    bool topRight;
    bool topLeft[2];  // Of the two halves.
  };

  Availability AvailabilityOf(const Neighbours& neighbours) const;
  void PredictIntra(Macroblock& mb, const MbSamples& target) const;
  // These two add each block's residual before the next block predicts from it. Without `kMayLack` every neighbour is
  // available.
  template <bool kMayLack>
  void H264ReconstructIntra4x4(Macroblock& mb, const MbSamples& target, const Availability& available) const;
  template <bool kMayLack>
  void H264ReconstructIntra8x8(Macroblock& mb, const MbSamples& target, const Availability& available) const;
  void H264ReconstructIpcm(ByteSpan samples, const MbSamples& target) const;
  void AddResidual(Macroblock& mb, const MbSamples& target) const;

  const PictureLayout& layout_;
  const IntraKernels& intra_ = BestKernels<IntraKernels>();
  const TransformKernels& transform_ = BestKernels<TransformKernels>();
  int usableForIntra_;  // H264MbInfo flags.
  H264InterPred inter_;
};

}  // namespace quobrin::h264
