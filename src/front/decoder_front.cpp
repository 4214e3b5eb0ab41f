/*
 * Stands between the host and one decoder: it passes calls on to a CodecBlock and keeps both
 * running totals and totals since the last flush. Decode counts the bytes that the block reports
 * as consumed, while DecodeFromSource gives the block a copied source record whose read callback
 * leads back here, so that bytes are counted as they are read. Both end in CountFailure or
 * CountSuccess, which also settle the status that the host sees.
 */
#include "front/decoder_front.h"

#include <algorithm>
#include <cstring>

#include "common/host_records.h"

namespace {

using quobrin::Failed;

// Decode flags with which a call that succeeded still counts as failed.
constexpr uint32_t kDecodeErrorFlags = 0x6;

constexpr YuvToRgbMatrixTable kYuvToRgbMatrices = {{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{1.1644F, -0.2132F, -0.5329F}, {1.1644F, 2.1124F, 0}, {1.1644F, 0, 1.7927F}},
    {{1, -0.1873F, -0.4681F}, {1, 1.8556F, 0}, {1, 0, 1.5748F}},
    {{1.1644F, -0.3778F, -0.8104F}, {1.1644F, 2.0263F, 0}, {1.1644F, 0, 1.5938F}},
    {{1, -0.3319F, -0.7119F}, {1, 1.78F, 0}, {1, 0, 1.4F}},
    {{1.1644F, -0.3918F, -0.813F}, {1.1644F, 2.0172F, 0}, {1.1644F, 0, 1.596F}},
    {{1, -0.3441F, -0.7141F}, {1, 1.772F, 0}, {1, 0, 1.402F}},
    {{1.1644F, -0.258F, -0.5426F}, {1.1644F, 2.0787F, 0}, {1.1644F, 0, 1.7941F}},
    {{1, -0.2266F, -0.4766F}, {1, 1.826F, 0}, {1, 0, 1.576F}},
    {{1, 1, 0}, {1, -1, -1}, {1, -1, 1}},
}};

// An out-word of the host's, or a zero of our own where the host gave none.
class OptionalWord {
 public:
  // The block can write through the result in either case. A null from the host sends the write to
  // the substitute, from which the counters then read it back.
  explicit OptionalWord(uint32_t* word) : word_(word) {}
  uint32_t& operator*() { return word_ ? *word_ : substitute_; }

 private:
  uint32_t* word_;
  uint32_t substitute_ = 0;
};

}  // namespace

QuobrinStatus DecoderFront::Decode(const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t* consumed,
                                   uint32_t* decoded, uint32_t* dropped, uint32_t* flags) {
  static constexpr uint8_t kNoData[4] = {};
  // A null with size 0 becomes a non-null pointer, so a null reaches the block only together with
  // a nonzero size.
  if (!data && size == 0) data = kNoData;
  OptionalWord consumedWord(consumed);
  OptionalWord decodedWord(decoded);
  OptionalWord flagsWord(flags);

  const Status status = block_.decode(handle_, input, data, size, *consumedWord, *decodedWord, dropped, *flagsWord);
  if (Failed(status)) return CountFailure(status);
  CountBytes(*consumedWord);
  return CountSuccess(*decodedWord, dropped, *flagsWord);
}

QuobrinStatus DecoderFront::DecodeFromSource(const SourceRecord* source, uint32_t* decoded, uint32_t* dropped,
                                             uint32_t* flags) {
  SourceRecord copy{};
  // Copies no more than the host's record claims to hold: a shorter record leaves the remaining
  // fields zero, and a longer one is cut at our size.
  if (source) std::memcpy(&copy, source, std::min<size_t>(source->size, sizeof copy));
  copy.size = sizeof copy;
  copy.context = this;
  copy.read = SourceReadThunk;
  OptionalWord decodedWord(decoded);
  OptionalWord flagsWord(flags);

  hostSource_ = source;
  const Status status = block_.decodeFromSource(handle_, source ? &copy : nullptr, *decodedWord, dropped, *flagsWord);
  // The pointer is to the host's own record, which need only live for this call. Once it is
  // cleared, a late read gets E_UNEXPECTED.
  hostSource_ = nullptr;
  return Failed(status) ? CountFailure(status) : CountSuccess(*decodedWord, dropped, *flagsWord);
}

// The totals since the last flush restart even if the block's flush then fails; the overall totals
// stay.
QuobrinStatus DecoderFront::Flush(FlushFlags flags) {
  statistics_.failedCallsSinceFlush = 0;
  statistics_.inputBytesSinceFlush = 0;
  statistics_.decodedSinceFlush = 0;
  statistics_.droppedSinceFlush = 0;
  return block_.flush(handle_, flags);
}

QuobrinStatus DecoderFront::GetInfo(uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  const quobrin::InfoBuffer out{buffer, size, written};
  switch (id) {
    case kInfoDecodeStatistics:
      return buffer ? out.Put(statistics_) : E_POINTER;
    case kInfoYuvMatrices:
      return buffer ? out.Put(kYuvToRgbMatrices) : E_POINTER;
    default:
      return block_.getInfo(&handle_, id, buffer, size, written);
  }
}

QuobrinStatus DecoderFront::SourceReadThunk(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead,
                                            ReadDescriptor* descriptor) {
  if (!context) return E_POINTER;
  return static_cast<DecoderFront*>(context)->OnSourceRead(buffer, capacity, bytesRead, descriptor);
}

QuobrinStatus DecoderFront::OnSourceRead(uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead,
                                         ReadDescriptor* descriptor) {
  if (!hostSource_ || !hostSource_->read) return E_UNEXPECTED;
  const Status status = hostSource_->read(hostSource_->context, buffer, capacity, bytesRead, descriptor);
  // These bytes stay counted even if the decode call fails later, whereas Decode counts none for a
  // failed call.
  if (!Failed(status) && bytesRead) CountBytes(static_cast<int32_t>(*bytesRead));
  return status;
}

void DecoderFront::CountBytes(int64_t bytes) {
  statistics_.inputBytes += bytes;
  statistics_.inputBytesSinceFlush += bytes;
}

QuobrinStatus DecoderFront::CountFailure(Status status) {
  ++statistics_.failedCalls;
  ++statistics_.failedCallsSinceFlush;
  return status;
}

QuobrinStatus DecoderFront::CountSuccess(uint32_t decoded, const uint32_t* dropped, uint32_t flags) {
  statistics_.decoded += decoded;
  statistics_.decodedSinceFlush += decoded;
  if (dropped) {
    statistics_.dropped += *dropped;
    statistics_.droppedSinceFlush += *dropped;
  }
  // With flags of 0x4, 0x4 & 0x6 is nonzero: the pictures are counted, failedCalls also rises by
  // one, and the host still gets S_OK.
  return (flags & kDecodeErrorFlags) != 0 ? CountFailure(S_OK) : S_OK;
}

namespace quobrin {

Status CreateDecoderFront(const CodecBlock& block, DecoderFront** front) {
  if (!front) return E_POINTER;
  CodecHandle* handle = nullptr;
  if (const Status status = block.createHandle(handle); Failed(status)) return status;

  auto* const made = new (std::nothrow) DecoderFront(block, *handle);
  if (!made) {
    // No front owns the handle yet, so its reference has to be given back here.
    block.release(*handle);
    return E_OUTOFMEMORY;
  }
  *front = made;
  return S_OK;
}

}  // namespace quobrin
