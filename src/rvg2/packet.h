// What the host hands over in one call.
#pragma once

#include <algorithm>
#include <span>

#include "common/bit_reader.h"
#include "quobrin/realvideo.h"

namespace quobrin::rvg2 {

struct Rvg2Packet {
  // The packet's timestamp with another time. Only the low 32 bits of a time are kept.
  MediaTimestamp At(int64_t milliseconds) const {
    return {.present = timestamp.present,
            .timeScale = timestamp.timeScale,
            .time = static_cast<uint32_t>(std::max<int64_t>(milliseconds, 0))};
  }
  int64_t Time() const { return static_cast<uint32_t>(timestamp.time); }

  ByteSpan data;
  std::span<const RealVideoSegment> segments;  // Empty if the host gave no table.
  MediaTimestamp timestamp;
  bool outputPending;
  bool noOutput;
  bool endOfStream;
};

}  // namespace quobrin::rvg2
