// The object that a host holds for one decoder.
#pragma once

#include <cstdint>

#include "common/codec_block.h"
#include "quobrin/quobrin.h"

// Forwards each call to the decoder's CodecBlock and keeps the DecodeStatistics. It lives outside the namespace because
// the public header names it.
struct DecoderFront final {
 public:
  using Status = quobrin::Status;

  DecoderFront(const quobrin::CodecBlock& block, quobrin::CodecHandle& handle) : block_(block), handle_(handle) {}

  Status Open(const OpenRecord* record) { return block_.open(handle_, record); }
  Status Close() { return block_.close(handle_); }
  // An answer of 0 means that the handle is gone, and the front must follow.
  Status Release() { return block_.release(handle_); }
  Status AddRef() { return block_.addRef(handle_); }

  Status Decode(const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t* consumed, uint32_t* decoded,
                uint32_t* dropped, uint32_t* flags);
  Status DecodeFromSource(const SourceRecord* source, uint32_t* decoded, uint32_t* dropped, uint32_t* flags);
  Status Flush(FlushFlags flags);

  Status GetFrame(uint32_t nonZero, FrameDescriptor* frame) { return block_.getFrame(handle_, nonZero, frame); }
  Status ReleaseFrame(const FrameDescriptor* frame) { return block_.releaseFrame(handle_, frame); }
  Status AddRefFrame(const FrameDescriptor* frame) { return block_.addRefFrame(handle_, frame); }

  Status GetInfo(uint32_t id, void* buffer, uint32_t size, uint32_t* written);
  Status SetParam(uint32_t id, const void* buffer, uint32_t size) { return block_.setParam(handle_, id, buffer, size); }
  Status Probe(const uint8_t* data, uint32_t size, ProbeMode mode, const QuobrinChar* name, uint32_t /*reserved*/,
               uint32_t* score, StreamInfo* info) {
    return block_.probe(handle_, data, size, mode, name, score, info);
  }

 private:
  // The front stands between the decoder and the host's read callback, to count the bytes.
  static Status SourceReadThunk(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead,
                                ReadDescriptor* descriptor);
  Status OnSourceRead(uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead, ReadDescriptor* descriptor);

  void CountBytes(int64_t bytes);
  // Both return the status for the host.
  Status CountFailure(Status status);
  Status CountSuccess(uint32_t decoded, const uint32_t* dropped, uint32_t flags);

  const quobrin::CodecBlock& block_;
  quobrin::CodecHandle& handle_;
  const SourceRecord* hostSource_ = nullptr;  // Only during DecodeFromSource.
  DecodeStatistics statistics_{.size = sizeof(DecodeStatistics)};
};

namespace quobrin {

Status CreateDecoderFront(const CodecBlock& block, DecoderFront** front);

}  // namespace quobrin
