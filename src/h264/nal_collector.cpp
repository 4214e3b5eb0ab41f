#include "h264/nal_collector.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

// Longer units are dropped.
constexpr size_t kMaxUnitSize = 15 * 512 * 1024;

constexpr uint8_t kEmulationPrevention = 3;

// A buffer that has grown far beyond the unit just collected is given up, so that one large unit, such as a stream's
// first key picture, does not hold its memory for the rest of the stream.
constexpr size_t kKeptCapacity = 1 << 20;
constexpr size_t kSpareFactor = 4;

}  // namespace

bool NalCollector::H264ExtractNalUnit(ByteSpan data, uint32_t& consumed) {
  const size_t given = data.size() - consumed;
  if (state_ == State::kComplete) return true;
  while (state_ != State::kComplete && consumed < data.size()) {
    const ByteSpan rest = data.subspan(consumed);
    consumed +=
        static_cast<uint32_t>(state_ == State::kSearching ? FindUnit(rest, consumed) : H264CopyNalPayload(rest));
  }
  timestamps_.UpdateTimestampHistory(given);
  return state_ == State::kComplete;
}

size_t NalCollector::FindUnit(ByteSpan data, size_t consumedBefore) {
  const std::optional<size_t> position = scanner_.FindStartCode(data);
  if (!position) return data.size();
  state_ = State::kCollecting;
  const NalType type = NalTypeOf(data[*position]);
  if (type >= NalType::kSlice && type <= NalType::kIdrSlice) {
    timestamp_ = timestamps_.TakeForUnit(*position, consumedBefore);
  }
  return *position;
}

// Copies up to the next start code or emulation prevention byte.
size_t NalCollector::H264CopyNalPayload(ByteSpan data) {
  StartCodeScanner scanner = scanner_;  // A failed allocation must leave the bytes unseen.
  const size_t taken = scanner.SkipThrough(data, kEmulationPrevention);
  if (!bytes_) bytes_ = std::make_shared<std::vector<uint8_t>>();
  std::vector<uint8_t>& bytes = *bytes_;
  const bool tooLong = bytes.size() + taken > kMaxUnitSize;
  if (!tooLong) bytes.insert(bytes.end(), data.begin(), data.begin() + taken);
  scanner_ = scanner;

  if (tooLong) {
    H264ResetNalUnit();
  } else if (scanner.AtStartCode()) {
    bytes.resize(bytes.size() - kStartCodeSize);
    state_ = State::kComplete;
  } else if (scanner.AfterZeroPair() && scanner.LastByte() == kEmulationPrevention) {
    bytes.pop_back();
  }
  return taken;
}

bool NalCollector::CloseAtEndOfStream() {
  scanner_.Reset();
  if (state_ == State::kSearching) return false;
  state_ = State::kComplete;
  return true;
}

NalUnit NalCollector::unit() const {
  constexpr uint8_t kNalRefIdcMask = 0x60;
  if (fill() == 0) return {};
  const std::vector<uint8_t>& bytes = *bytes_;
  return {NalTypeOf(bytes[0]), (bytes[0] & kNalRefIdcMask) != 0, ByteSpan(bytes).subspan(1), bytes_, timestamp_};
}

void NalCollector::H264ResetNalUnit() {
  state_ = State::kSearching;
  const bool oversized = bytes_ && bytes_->capacity() > std::max(kKeptCapacity, kSpareFactor * bytes_->size());
  if (bytes_.use_count() == 1 && !oversized) {
    bytes_->clear();
  } else {
    bytes_.reset();  // Still shared with a slice, or too large.
  }
  timestamp_ = {};
}

void NalCollector::Reset() {
  H264ResetNalUnit();
  scanner_.Reset();
  timestamps_.Reset();
}

}  // namespace quobrin::h264
