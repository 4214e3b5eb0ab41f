// The macroblock layer: reads, predicts and reconstructs the macroblocks of a picture's slices.
#pragma once

#include "rv89/inter_predictor.h"
#include "rv89/intra_modes.h"
#include "rv89/mb_type.h"
#include "rv89/picture_job.h"
#include "rv89/residual.h"

namespace quobrin::rv89 {

enum class SliceState { kGoesOn, kEnded, kDamaged };

// Lives for one picture.
class SliceDecoder {
 public:
  SliceDecoder(const PictureJob& job, ByteSpan packet);

  void Begin(const Slice& slice);

  // Decodes up to the end of a row of macroblocks, or of the slice.
  SliceState DecodeRow();

  int nextMb() const { return nextMb_; }

 private:
  bool DecodeMacroblock(const MbSite& site, const MbSamples& samples);
  bool DecodeIntraMb(const MbSite& site, const MbSamples& samples);
  bool DecodeInterMb(const MbSite& site, const MbSamples& samples);
  void ReconstructIntra4x4(NeighbourFlags flags, const MbSamples& samples);
  void MarkEdges(const MbSite& site) const;
  const MbInfo& CoLocated() const { return job_.backward->mbInfo[nextMb_]; }
  bool DataEnded() const;

  const PictureJob& job_;
  const bool isRv8_;
  const PictureType pictureType_;
  const bool marksEdges_;
  IntraModeReader intraModes_;
  InterPredictor predictor_;
  Residual residual_;

  BitReader bits_;
  Slice slice_ = {};
  MbTypeReader types_;
  int nextMb_ = 0;
};

}  // namespace quobrin::rv89
