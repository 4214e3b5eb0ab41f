// Motion compensation of one macroblock, straight into the picture.
#pragma once

#include <array>
#include <cstdint>

#include "mpeg2/picture_job.h"

namespace quobrin::mpeg2 {

// In half samples of the full-size luma.
struct Vector {
  int x;
  int y;
};

// frame_motion_type and field_motion_type, whose second value differs in meaning.
enum class MotionType { kReserved = 0, kField = 1, kFrame = 2, k16x8 = 2, kDualPrime = 3 };

struct Motion {
  int directions;  // kMbForward and kMbBackward.
  MotionType type;
  // These are also the predictors of the next vectors. Field vectors in frames have their vertical part doubled.
  Vector vectors[kDirectionCount][2];
  int fieldSelect[kDirectionCount][2];
  Vector dualPrimeDelta;
};

constexpr int FlagOf(int direction) { return direction == kForward ? kMbForward : kMbBackward; }

struct MbPosition {
  int column;
  int row;
  std::array<uint8_t*, kComponentCount> samples;
};

// Writes nothing at all, and answers false, if any of the vectors leaves its reference or the motion type is invalid.
bool PredictMacroblock(const PictureJob& job, const Motion& motion, const MbPosition& position);

}  // namespace quobrin::mpeg2
