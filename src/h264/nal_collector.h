// Cuts an Annex B byte stream into NAL units.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/start_code.h"
#include "h264/syntax/nal_unit.h"

namespace quobrin::h264 {

// Gathers one unit at a time, however the stream is cut, and keeps it until H264ResetNalUnit.
class NalCollector {
 public:
  // Call it at the start of each Decode.
  void TakeTimestamp(const MediaTimestamp& timestamp) { timestamps_.TakeInput(timestamp); }

  // Takes bytes from `data[consumed]` on until a unit is complete or the data ends, and tells which it was.
  bool H264ExtractNalUnit(ByteSpan data, uint32_t& consumed);

  // Completes the last unit, which no start code follows. False if there is none.
  bool CloseAtEndOfStream();

  NalUnit unit() const;
  size_t fill() const { return bytes_ ? bytes_->size() : 0; }

  void H264ResetNalUnit();

  // Also forgets partial start codes and timestamps.
  void Reset();

 private:
  enum class State { kSearching, kCollecting, kComplete };

  // Both return how many bytes they took.
  size_t FindUnit(ByteSpan data, size_t consumedBefore);
  size_t H264CopyNalPayload(ByteSpan data);

  State state_ = State::kSearching;
  StartCodeScanner scanner_;
  TimestampHistory timestamps_;
  // Shared with the slices that keep the unit, and replaced when it is still shared at the next unit.
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  MediaTimestamp timestamp_{};
};

}  // namespace quobrin::h264
