#include "h264/nal_collector.h"

namespace quobrin::h264 {
namespace {

// Longer units are dropped.
constexpr size_t kMaxUnitSize = 15 * 512 * 1024;

constexpr uint8_t kEmulationPrevention = 3;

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
  const bool tooLong = bytes_.size() + taken > kMaxUnitSize;
  if (!tooLong) bytes_.insert(bytes_.end(), data.begin(), data.begin() + taken);
  scanner_ = scanner;

  if (tooLong) {
    H264ResetNalUnit();
  } else if (scanner.AtStartCode()) {
    bytes_.resize(bytes_.size() - kStartCodeSize);
    state_ = State::kComplete;
  } else if (scanner.AfterZeroPair() && scanner.LastByte() == kEmulationPrevention) {
    bytes_.pop_back();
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
  if (bytes_.empty()) return {};
  return {NalTypeOf(bytes_[0]), (bytes_[0] & kNalRefIdcMask) != 0, ByteSpan(bytes_).subspan(1), timestamp_};
}

void NalCollector::H264ResetNalUnit() {
  state_ = State::kSearching;
  bytes_.clear();
  timestamp_ = {};
}

void NalCollector::Reset() {
  H264ResetNalUnit();
  scanner_.Reset();
  timestamps_.Reset();
}

}  // namespace quobrin::h264
