// Collects the units between the start codes of an MPEG byte stream that arrives in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/start_code.h"

namespace quobrin {

class UnitAssembler {
 public:
  // A unit longer than `maxUnitSize` is dropped.
  explicit UnitAssembler(size_t maxUnitSize) : maxUnitSize_(maxUnitSize) {}

  // Begins a unit if `data` follows a start code, and tells whether it did. Call it before each CopyToStartCode.
  bool BeginUnit(ByteSpan data);
  // Takes bytes up to the end of the next start code, and returns how many. Not while a unit is complete.
  size_t CopyToStartCode(ByteSpan data);

  // Gives `data` step by step to `take`, which calls the two above, and each complete unit to `decode`. False if that
  // refuses one. `consumed` is kept up to date, because a failed allocation leaves by an exception.
  template <typename Take, typename Decode>
  bool ForEachUnit(ByteSpan data, bool endOfStream, uint32_t& consumed, Take take, Decode decode) {
    while (true) {
      while (!complete() && consumed < data.size()) consumed += static_cast<uint32_t>(take(data.subspan(consumed)));
      if (!complete() && endOfStream) Finish();
      if (!complete()) return true;
      if (!decode(unit(), timestamp_)) return false;
      Drop();
    }
  }

  // A refused unit stays for the next call. It begins with the start code's value, unless it is empty.
  bool complete() const { return state_ == State::kComplete; }
  ByteSpan unit() const { return unit_; }
  void Drop();
  // Whether a unit was dropped for its length since the last call.
  bool TakeOversized() { return std::exchange(oversized_, false); }

  // The timestamp belongs to the unit, and goes with it.
  void Stamp(const MediaTimestamp& timestamp) { timestamp_ = timestamp; }

 private:
  enum class State { kSearching, kCopying, kComplete };

  // At the end of the stream: completes the unit in progress, if there is one.
  void Finish();

  size_t maxUnitSize_;
  StartCodeScanner scanner_;
  State state_ = State::kSearching;
  std::vector<uint8_t> unit_;
  MediaTimestamp timestamp_{};
  bool oversized_ = false;
};

}  // namespace quobrin
