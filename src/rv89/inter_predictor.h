// The prediction of inter macroblocks from one or both references.
#pragma once

#include <array>
#include <cstdint>

#include "rv89/dsp/inter.h"
#include "rv89/picture_job.h"

namespace quobrin::rv89 {

// Lives for one picture. It waits for the lines of the references that it reads, and predicts as if their edges
// repeated without limit.
class InterPredictor {
 public:
  explicit InterPredictor(const PictureJob& job);

  void CopyForward(const MbSite& site, const MbSamples& samples) const;

  // By the macroblock's own vectors.
  void PredictCoded(const MbSite& site, const MbSamples& samples);

  // By the co-located macroblock's vectors, divided between the two references by time.
  void PredictDirect(const MbSite& site, const MbSamples& samples, const MbInfo& coLocated);

 private:
  // How a vector is split into whole samples and a position between them.
  enum class Precision {
    kThirdPel,
    kQuarterPel,
    kHalfPel,  // Of quarters, of which every fraction but 0 becomes a half.
    kWholePel,
  };

  struct Vector {
    int x, y;
  };

  struct Displacement {
    int x, y, position;
  };

  // Chroma's vector does not always follow from luma's.
  struct Motion {
    Vector luma, chroma;
  };

  struct Source {
    const Planes* planes = nullptr;
    const Progress* finishedLines = nullptr;
  };

  static Motion MotionOf(MotionVector vector);
  Displacement Split(Vector vector, Precision precision) const;

  // Predicts a whole macroblock, or with kSize 8 one quadrant of it.
  template <int kSize>
  void Predict(const Source& source, const MbSite& site, int quadrant, const Motion& motion, Precision lumaPrecision,
               const MbSamples& samples);
  template <int kSize>
  void PredictDirectBlock(const MbSite& site, int quadrant, MotionVector coLocated, const MbSamples& samples);
  MbSamples BackwardSamples();
  void Blend(const MbSamples& samples, BlendWeights weights);

  const InterKernels& kernels_ = BestKernels<InterKernels>();
  const bool isRv8_;
  const InterKernels::LumaTable& lumaKernels_;
  const ChromaWeightTable& chromaWeights_;
  Source forward_;
  Source backward_;

  Precision oneWayLumaPrecision_;
  Precision precision_;    // Of chroma, and of luma in two-way predictions.
  int backwardShare_ = 0;  // How far the picture lies from the forward towards the backward reference, of kBlendOne.
  BlendWeights directWeights_ = {};

  std::array<EdgeBuffer, 2> edges_;
  alignas(32) uint8_t backwardPrediction_[kMbSize * kMbSize * 3 / 2];
};

}  // namespace quobrin::rv89
