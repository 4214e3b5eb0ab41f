// DecodeFromSource for the decoders that take a byte stream: reads from the host and feeds their Decode.
#pragma once

#include <cstdint>

#include "common/bit_reader.h"
#include "common/memory.h"
#include "common/status.h"
#include "quobrin/records.h"

namespace quobrin {

class PullBuffer {
 public:
  PullBuffer() = default;
  // For a decoder that needs a whole frame from each read.
  explicit PullBuffer(uint32_t capacity) : capacity_(capacity) {}

  // Calls `decode(const DecodeInput&, ByteSpan, uint32_t& consumed)` until it fails or the source has ended
  // (DEC_E_END_OF_DATA). After a failure the next call goes on with the same bytes, timestamp and flags.
  // `scaleMode` is requested until the host's callback names another.
  template <typename Decode>
  Status Pull(const SourceRecord& source, DecodeScaleMode scaleMode, Decode decode) {
    if (!source.read || !source.context) return E_INVALIDARG;
    if (!interrupted_) Begin(scaleMode);
    while (true) {
      if (pending_.empty() && !interrupted_) Read(source);

      interrupted_ = true;  // Stays so if `decode` throws.
      uint32_t consumed = 0;
      const Consumer consumer{pending_, consumed};
      if (const Status status = decode(Input(), pending_, consumed); Failed(status)) return status;
      interrupted_ = false;
      if (Ended() && pending_.size() - consumed < kSmallestUnit) return DEC_E_END_OF_DATA;
    }
  }

  // Pull for a `decode` that also sets a flags word, as the interface's Decode does: `flags` gets those of all its
  // calls together.
  template <typename Decode>
  Status PullWithFlags(const SourceRecord& source, DecodeScaleMode scaleMode, uint32_t& flags, Decode decode) {
    flags = 0;
    return Pull(source, scaleMode, [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed) {
      uint32_t called = 0;
      const Status status = decode(input, data, consumed, called);
      flags |= called;
      return status;
    });
  }

  // Forgets the bytes that were read but not consumed.
  void Reset() {
    pending_ = {};
    interrupted_ = false;
  }

 private:
  static constexpr uint32_t kSmallestUnit = 4;  // A start code and its value.

  // Drops the consumed bytes however the decode call ends.
  struct Consumer {
    ~Consumer() { pending = pending.subspan(consumed); }

    ByteSpan& pending;
    const uint32_t& consumed;
  };

  void Begin(DecodeScaleMode scaleMode);
  void Read(const SourceRecord& source);
  DecodeInput Input() const;
  bool Ended() const { return (descriptor_.flags & kInputEndOfStream) != 0; }

  uint32_t capacity_ = 2048;
  AlignedBuffer<uint8_t> bytes_;  // Empty until the first pull.
  ByteSpan pending_;
  ReadDescriptor descriptor_{};
  bool interrupted_ = false;
};

}  // namespace quobrin
