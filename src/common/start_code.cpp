/*
 * Finds start codes, two zero bytes and a value within a range, in a stream that arrives in
 * pieces, and gives a unit the timestamp of the input in which its code began. Scanner and history
 * each carry state over the last three bytes, so a code split between pieces is still found and
 * timed.
 */
#include "common/start_code.h"

#include <algorithm>
#include <cstring>

namespace quobrin {
namespace {

// Compilers turn this into one vector comparison. Coded data seldom holds two zeros in a row.
constexpr size_t kGroupSize = 16;

// Reads 17 bytes, so the caller's bound on the group is strict.
bool GroupHasZeroPair(const uint8_t* bytes) {
  using Group = uint8_t __attribute__((vector_size(kGroupSize)));
  Group first;
  Group second;
  std::memcpy(&first, bytes, kGroupSize);
  std::memcpy(&second, bytes + 1, kGroupSize);
  const auto pairs = (first | second) == 0;
  uint64_t halves[2];
  std::memcpy(halves, &pairs, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

bool SameTimestamp(const MediaTimestamp& a, const MediaTimestamp& b) {
  return a.time == b.time && a.timeScale == b.timeScale && a.flags == b.flags && a.reserved == b.reserved &&
         a.discontinuity == b.discontinuity;
}

}  // namespace

size_t FindZeroPair(ByteSpan data, uint8_t lowest, uint8_t highest) {
  const uint8_t* const bytes = data.data();
  for (size_t at = 0; at + kStartCodeSize <= data.size();) {
    while (at + kGroupSize < data.size() && !GroupHasZeroPair(bytes + at)) at += kGroupSize;
    // A pair whose third byte is out of range does not end the search. The outer condition keeps
    // `data.size() - 2` from wrapping.
    for (const size_t end = std::min(at + kGroupSize, data.size() - 2); at < end; ++at) {
      if ((bytes[at] | bytes[at + 1]) == 0 && bytes[at + 2] >= lowest && bytes[at + 2] <= highest) return at;
    }
  }
  return data.size();
}

size_t StartCodeScanner::SkipThrough(ByteSpan data, uint8_t highest) {
  // Only a code that ends in the first two bytes can have begun in an earlier piece.
  const size_t head = std::min(data.size(), kStartCodeSize - 1);
  for (size_t at = 0; at < head; ++at) {
    Step(data[at]);
    if (lastBytes_ >= 1 && lastBytes_ <= highest) return at + 1;
  }
  const size_t end = std::min(FindZeroPair(data, 1, highest) + kStartCodeSize, data.size());
  if (end > head) {
    // The last three bytes replace the whole state, so those skipped need no step.
    for (const uint8_t byte : data.subspan(end - kStartCodeSize, kStartCodeSize)) Step(byte);
  }
  return end;
}

// A code that ends with the data gives nullopt too, but the state keeps it, and the next call
// returns 0.
std::optional<size_t> StartCodeScanner::FindStartCode(ByteSpan data) {
  const size_t position = AtStartCode() ? 0 : SkipThroughStartCode(data);
  if (position == data.size()) return std::nullopt;
  return position;
}

void TimestampHistory::TakeInput(const MediaTimestamp& timestamp) {
  if (!timestamp.present || (lastInput_.present && SameTimestamp(timestamp, lastInput_))) return;
  lastInput_ = pending_ = timestamp;
}

// With `position` 1 and nothing consumed before, the code began two bytes before the data, so its
// time is history_[1].
MediaTimestamp TimestampHistory::TakeForUnit(size_t position, size_t consumedBefore) {
  const bool beganEarlier = position + consumedBefore < kStartCodeSize;
  MediaTimestamp& source = beganEarlier ? history_[position] : pending_;
  if (!source.present) return {};

  // Every copy is spent with it, or the next unit would get the same time.
  const MediaTimestamp taken = source;
  const auto spend = [&](MediaTimestamp& copy) {
    if (SameTimestamp(copy, taken)) copy.present = 0;
  };
  spend(pending_);
  std::for_each(history_.begin(), history_.end(), spend);
  return taken;
}

// One shift per byte, at most three: size 2 turns {a, b, c} into {c, p, p}, where p is pending_.
void TimestampHistory::UpdateTimestampHistory(size_t size) {
  for (size_t i = 0; i < std::min(size, history_.size()); ++i) history_ = {history_[1], history_[2], pending_};
}

}  // namespace quobrin
