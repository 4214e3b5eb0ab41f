// The SEI messages that bear on decoding or on output times. The others are passed over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "h264/syntax/parameter_sets.h"

namespace quobrin::h264 {

// From buffering_period and pic_timing, for the next picture.
struct SeiTiming {
  bool bufferingPeriod = false;
  uint32_t cpbRemovalDelay = 0;
  int picStruct = 0;
};

// What the messages so far have left for the pictures to come.
struct SeiState {
  std::array<SeiTiming, kSpsCount> timing;     // By the sequence parameter set that they refer to.
  std::optional<uint32_t> recoveryFrameCount;  // Decoding may start at the next picture.
  bool noOutputOfPriorPics = false;            // IDR pictures set it too.
};

// Stops at a message that runs past the end of the unit.
void H264ParseSei(ByteSpan payload, const ParameterSets& sets, SeiState& state);

}  // namespace quobrin::h264
