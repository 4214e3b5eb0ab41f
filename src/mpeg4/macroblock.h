// The macroblocks of I-, P- and S-VOPs.
#pragma once

#include "mpeg4/vop_state.h"

namespace quobrin::mpeg4 {

class MacroblockDecoder {
 public:
  explicit MacroblockDecoder(VopState& state);

  void StartPacket() { anyCoded_ = false; }

  // Reads and builds the macroblock at the builder's position.
  Outcome Decode();

  // The steps of Decode, which data partitioning takes in another order. They return false after an error.

  // not_coded, mcbpc and mcsel.
  Outcome ReadType(MacroblockHeader& header);
  // ac_pred_flag and cbpy.
  bool ReadPattern(MacroblockHeader& header);
  // dquant.
  void ReadQuantiser(MacroblockHeader& header);
  // Records the motion in the picture, whether or not it takes any bits.
  bool ReadMotion(Prediction prediction, Position position);
  // Reads the texture and builds the macroblock at the builder's position. See TextureReader for `differentials`.
  bool Reconstruct(const MacroblockHeader& header, const DcDifferentials* differentials);

 private:
  void ReadInterlacedInformation(MacroblockHeader& header);
  bool ReadFieldVectors(MotionVector predicted, FieldMotion& fields, BlockVectors& vectors);
  void Predict(Prediction prediction);

  VopState& state_;
  Mpeg4Picture& picture_;
  const VopType type_;
  bool anyCoded_ = false;  // In this packet.
};

}  // namespace quobrin::mpeg4
