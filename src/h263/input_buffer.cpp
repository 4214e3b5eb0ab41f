#include "h263/input_buffer.h"

#include <algorithm>
#include <utility>

#include "common/start_code.h"
#include "h263/headers.h"

namespace quobrin::h263 {
namespace {

constexpr bool IsStartCode(uint32_t bytes, uint8_t highest) { return bytes >= kFirstH263Code && bytes <= highest; }

// How many bytes lead to the end of the first start code up to `highest`: all of them if there is none. Moves
// `lastBytes` on by as many.
size_t SkipThroughStartCode(ByteSpan data, uint8_t highest, uint32_t& lastBytes) {
  const auto step = [&](uint8_t byte) { lastBytes = (lastBytes & 0xFFFF) << 8 | byte; };
  // Only a code that ends in the first two bytes can have begun in an earlier piece.
  size_t at = 0;
  while (at < std::min(data.size(), kStartCodeSize - 1)) {
    step(data[at++]);
    if (IsStartCode(lastBytes, highest)) return at;
  }
  const size_t end = std::min(FindZeroPair(data, kFirstH263Code, highest) + kStartCodeSize, data.size());
  if (end > at) std::ranges::for_each(data.first(end).last(kStartCodeSize), step);
  return end;
}

}  // namespace

void H263InputBuffer::SetTimestamp(const MediaTimestamp& timestamp) {
  // A call that resumes a refused one brings the same time again, which a picture may have taken already.
  const bool repeated = complete() && lastInput_.present && timestamp.time == lastInput_.time &&
                        timestamp.timeScale == lastInput_.timeScale;
  if (timestamp.present && !repeated) pending_ = timestamp;
  lastInput_ = timestamp;
}

size_t H263InputBuffer::ScanPictureStart(ByteSpan data) {
  if (state_ == State::kSearching) {
    if (!IsStartCode(lastBytes_, kLastSorensonCode)) return SkipThroughStartCode(data, kLastSorensonCode, lastBytes_);
    picture_ = {0, 0, static_cast<uint8_t>(lastBytes_)};
    timestamp_ = std::exchange(pending_, {});
    state_ = State::kCollecting;
  }

  // Inside an H.263 picture, Sorenson's start code is the header of the second group of blocks.
  const uint8_t highest = IsSorenson(picture_) ? kLastSorensonCode : kLastH263Code;
  uint32_t lastBytes = lastBytes_;  // Nothing may change before the picture has grown.
  const ByteSpan piece = data.first(SkipThroughStartCode(data, highest, lastBytes));
  if (piece.size() > kMaxPictureSize - picture_.size()) {
    Drop();
    oversized_ = true;
  } else {
    picture_.insert(picture_.end(), piece.begin(), piece.end());
    if (!piece.empty() && IsStartCode(lastBytes, highest)) {
      picture_.resize(picture_.size() - kStartCodeSize);
      state_ = State::kComplete;
    }
  }
  lastBytes_ = lastBytes;
  return piece.size();
}

void H263InputBuffer::Finish() {
  lastBytes_ = kNoBytes;
  if (state_ == State::kCollecting) state_ = State::kComplete;
}

void H263InputBuffer::Drop() {
  state_ = State::kSearching;
  picture_.clear();
}

}  // namespace quobrin::h263
