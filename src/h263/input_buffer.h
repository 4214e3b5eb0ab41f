// Collects one picture at a time from a byte stream that arrives in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/bit_reader.h"
#include "quobrin/records.h"

namespace quobrin::h263 {

class H263InputBuffer {
 public:
  // A longer picture is dropped.
  static constexpr size_t kMaxPictureSize = 512 * 1024;

  // The next picture that starts gets this time, if it is present.
  void SetTimestamp(const MediaTimestamp& timestamp);

  // Takes bytes up to the end of the next start code, and returns how many. Not while a picture is complete.
  size_t ScanPictureStart(ByteSpan data);
  // At the end of the stream: completes the picture in progress, if there is one.
  void Finish();

  // A complete picture stays until Drop. It begins with its start code.
  bool complete() const { return state_ == State::kComplete; }
  ByteSpan picture() const { return picture_; }
  const MediaTimestamp& timestamp() const { return timestamp_; }
  void Drop();
  // Whether a picture was dropped for its length since the last call.
  bool TakeOversized() { return std::exchange(oversized_, false); }

 private:
  enum class State { kSearching, kCollecting, kComplete };

  static constexpr uint32_t kNoBytes = 0xFFFFFF;

  State state_ = State::kSearching;
  uint32_t lastBytes_ = kNoBytes;  // Three of them, the newest lowest.
  std::vector<uint8_t> picture_;
  MediaTimestamp lastInput_{};
  MediaTimestamp pending_{};
  MediaTimestamp timestamp_{};
  bool oversized_ = false;
};

}  // namespace quobrin::h263
