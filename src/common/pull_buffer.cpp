/*
 * Fills one buffer from the host's callback and turns the descriptor kept beside it into the input
 * of a decode call.
 */
#include "common/pull_buffer.h"

#include <algorithm>

namespace quobrin {

void PullBuffer::Begin(DecodeScaleMode scaleMode) {
  bytes_.Resize(capacity_);
  descriptor_ = {};
  descriptor_.scaleMode = scaleMode;
}

void PullBuffer::Read(const SourceRecord& source) {
  uint32_t count = 0;
  const Status status = source.read(source.context, bytes_.data(), capacity_, &count, &descriptor_);
  // Any status but S_OK ends the stream, yet the bytes delivered with it are still handed on.
  if (status != S_OK) descriptor_.flags |= kInputEndOfStream;
  pending_ = ByteSpan(bytes_).first(std::min(count, capacity_));
}

DecodeInput PullBuffer::Input() const {
  DecodeInput input{};
  input.size = sizeof input;
  input.timestamp = descriptor_.timestamp;
  input.flags = descriptor_.flags;
  input.scaleMode = descriptor_.scaleMode;
  return input;
}

}  // namespace quobrin
