// Cuts a byte stream that arrives in pieces into the units between start codes, and gives pictures their times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/start_code.h"

namespace quobrin::mpeg2 {

class UnitCutter {
 public:
  // A longer unit is dropped.
  static constexpr size_t kMaxUnitSize = 1024 * 1024;

  TimestampHistory& timestamps() { return timestamps_; }

  // Takes bytes up to the end of the next start code, and returns how many. Not while a unit is complete.
  size_t Mpeg2AssembleUnit(ByteSpan data);
  // At the end of the stream: completes the unit in progress, if there is one.
  void Finish();

  // A complete unit stays until Drop. It begins with the start code's value, unless it is empty.
  bool complete() const { return state_ == State::kComplete; }
  ByteSpan unit() const { return unit_; }
  const MediaTimestamp& timestamp() const { return timestamp_; }
  void Drop();

  // Hosts count a complete unit with the start code that closed it and two bytes of its own.
  size_t BufferedBytes() const { return unit_.size() + (complete() ? 2 + kStartCodeSize : 0); }

  void Reset() { *this = UnitCutter(); }

 private:
  enum class State { kSearching, kCopying, kComplete };

  size_t Mpeg2CopyToStartCode(ByteSpan data);

  StartCodeScanner scanner_;
  TimestampHistory timestamps_;
  State state_ = State::kSearching;
  std::vector<uint8_t> unit_;
  MediaTimestamp timestamp_{};
};

}  // namespace quobrin::mpeg2
