// Finding the 00 00 01 start codes of a byte stream that arrives in pieces, and the timestamps that go with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bit_reader.h"
#include "quobrin/records.h"

namespace quobrin {

inline constexpr size_t kStartCodeSize = 3;

// The position of the first 00 00 xx with xx from `lowest` to `highest` that lies wholly in `data`, or its size.
size_t FindZeroPair(ByteSpan data, uint8_t lowest, uint8_t highest);

// Remembers the last bytes that it was shown, so that it also finds a code that is cut between two pieces.
class StartCodeScanner {
 public:
  // Passes over `data` up to and including the first 00 00 01, and returns how many bytes that took. AtStartCode tells
  // whether it found one. Of the code's two zeros either may have come with an earlier piece.
  size_t SkipThroughStartCode(ByteSpan data) { return SkipThrough(data, 1); }

  // The same for any code from 00 00 01 to 00 00 `highest`, which LastByte then tells apart.
  size_t SkipThrough(ByteSpan data, uint8_t highest);

  // The position of the byte that follows the next start code, or none if `data` lacks that byte. A start code that was
  // the last thing shown counts, at position 0.
  std::optional<size_t> FindStartCode(ByteSpan data);

  bool AtStartCode() const { return lastBytes_ == 1; }
  bool AfterZeroPair() const { return lastBytes_ >> 8 == 0; }
  uint8_t LastByte() const { return static_cast<uint8_t>(lastBytes_); }

  void Reset() { lastBytes_ = kMask; }

 private:
  static constexpr uint32_t kMask = 0xFFFFFF;

  void Step(uint8_t byte) { lastBytes_ = (lastBytes_ << 8 | byte) & kMask; }

  uint32_t lastBytes_ = kMask;  // Three of them, the newest lowest.
};

// Gives a picture the timestamp of the piece in which its start code began, and each timestamp to one picture only.
class TimestampHistory {
 public:
  // Call it at the start of each Decode. A timestamp that is absent, or the same as before, changes nothing.
  void TakeInput(const MediaTimestamp& timestamp);

  // For the unit whose start code FindStartCode has reported at `position`, when `consumedBefore` bytes of the same
  // Decode call came before the searched data. The result is not `present` if the unit gets none.
  MediaTimestamp TakeForUnit(size_t position, size_t consumedBefore);

  // Call it after each step of cutting, with the number of bytes that the step was given.
  void UpdateTimestampHistory(size_t size);

  void ForgetPending() { pending_.present = 0; }
  void Reset() { *this = TimestampHistory(); }

 private:
  MediaTimestamp lastInput_{};
  MediaTimestamp pending_{};                              // The latest input's, until a unit takes it.
  std::array<MediaTimestamp, kStartCodeSize> history_{};  // Of the last bytes, the oldest first.
};

}  // namespace quobrin
