// The macroblocks of B-VOPs, with direct mode.
#pragma once

#include <array>

#include "mpeg4/vop_state.h"

namespace quobrin::mpeg4 {

class BMacroblockDecoder {
 public:
  explicit BMacroblockDecoder(VopState& state);

  void StartPacket() { predictors_ = {}; }

  // Reads and builds the macroblock at the builder's position.
  Outcome Decode();

 private:
  enum Direction { kForward, kBackward };
  enum class Type { kDirect, kInterpolate, kBackward, kForward, kInvalid };  // By the zeros that begin mb_type.

  struct Header {
    bool Uses(Direction direction) const { return type != (direction == kForward ? Type::kBackward : Type::kForward); }

    Type type = Type::kDirect;
    bool hasDelta = false;
    BlockSet pattern = 0;
    bool fieldDct = false;
    bool fieldPrediction = false;
    std::array<std::array<uint8_t, 2>, 2> referenceFields = {};  // By direction and field.
  };

  Header ReadHeader();
  void ReadInterlacedInformation(Header& header);
  bool Predict(const Header& header, Direction direction, Blend blend);
  bool PredictDirect(bool hasDelta);
  void PredictDirectFields(const FieldMotion& colocated, MotionVector delta);

  VopState& state_;
  const std::array<const Mpeg4Picture*, 2> references_;         // By direction.
  std::array<std::array<MotionVector, 2>, 2> predictors_ = {};  // By direction and field.
};

}  // namespace quobrin::mpeg4
