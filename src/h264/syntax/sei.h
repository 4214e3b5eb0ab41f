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

// The start of a pic_timing message. It is read with the sequence parameter set of the picture that follows, which
// need not be active yet when the message comes: the first picture of a stream activates it.
struct PicTimingBytes {
  std::array<uint8_t, 9> bytes{};  // Room for both delays and pic_struct.
  size_t size = 0;
};

// What the messages so far have left for the pictures to come.
struct SeiState {
  std::array<bool, kSpsCount> bufferingPeriod{};  // By the sequence parameter set that it refers to.
  std::optional<PicTimingBytes> picTiming;
  std::optional<uint32_t> recoveryFrameCount;  // Decoding may start at the next picture.
  bool noOutputOfPriorPics = false;            // IDR pictures set it too.
};

// Stops at a message that runs past the end of the unit.
void H264ParseSei(ByteSpan payload, const ParameterSets& sets, SeiState& state);

// What the messages have left for a picture of `sps`. They leave nothing for the next one.
SeiTiming H264TakeSeiTiming(SeiState& state, const H264Sps& sps);

}  // namespace quobrin::h264
