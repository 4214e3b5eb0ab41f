// Cuts a byte stream that arrives in pieces into the units between start codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/start_code.h"

namespace quobrin::mpeg4 {

class Mpeg4Packetiser {
 public:
  // A longer unit is dropped.
  static constexpr size_t kMaxUnitSize = 512 * 1024;

  // The next VOP that starts gets this time, if it is present.
  void SetTimestamp(const MediaTimestamp& timestamp);

  // Takes bytes up to the end of the next start code, and returns how many. Not while a unit is complete.
  size_t Scan(ByteSpan data);
  // At the end of the stream: completes the unit in progress, if there is one.
  void Finish();

  // A complete unit stays until Drop. It begins with the start code's value, unless it is empty.
  bool complete() const { return state_ == State::kComplete; }
  ByteSpan unit() const { return unit_; }
  const MediaTimestamp& timestamp() const { return latched_; }
  void Drop();

  void Reset() { *this = Mpeg4Packetiser(); }

 private:
  enum class State { kSearching, kInUnit, kComplete };

  StartCodeScanner scanner_;
  State state_ = State::kSearching;
  std::vector<uint8_t> unit_;
  MediaTimestamp lastInput_{};
  MediaTimestamp pending_{};
  MediaTimestamp latched_{};
};

}  // namespace quobrin::mpeg4
