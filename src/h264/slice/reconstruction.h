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
    PrefetchAhead(target, mb.at.x);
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

  // The picture's samples were last written pictures ago. The macroblocks of a row share out the lines of the next
  // cache line across, which they are about to write: four luma lines each, and one of each chroma plane.
  QUOBRIN_ALWAYS_INLINE void PrefetchAhead(const MbSamples& target, int mbX) const {
    constexpr int kAhead = 64;
    const uint8_t* const luma = target.luma + (mbX & 3) * 4 * target.stride + kAhead;
    for (int line = 0; line < 4; ++line) __builtin_prefetch(luma + line * target.stride, 1);
    if (!layout_.hasChroma()) return;
    const uint8_t* const chroma = target.chroma.cb + (mbX & 7) * target.chroma.stride + kAhead;
    __builtin_prefetch(chroma, 1);
    __builtin_prefetch(chroma + target.chroma.toCr, 1);
  }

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
