/*
 * Connects the host's slots to one MPEG-1/2 decoder. Open puts a decoder, a unit cutter and a pull
 * buffer behind the handle, and Close drops the three together. Input goes through the cutter,
 * which hands units and their times to the decoder, and finished pictures wait in the decoder's
 * pool until the host takes them. Without a stream, decoding and frame calls answer E_UNEXPECTED,
 * whereas a flush succeeds and does nothing.
 */
#include "mpeg2/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "common/pull_buffer.h"
#include "mpeg2/decoder.h"
#include "mpeg2/stream_info.h"
#include "mpeg2/unit_cutter.h"

namespace quobrin {
namespace mpeg2 {
namespace {

// What exists from Open to Close.
struct OpenStream {
  explicit OpenStream(const Mpeg2OpenRecord& record) : decoder(record) {}

  Mpeg2Context decoder;
  UnitCutter cutter;
  PullBuffer pullBuffer;
};

// Outlives the stream: the pointer is empty before Open and after Close, so a closed handle can be
// opened again.
struct Mpeg2Handle : CodecHandle {
  std::unique_ptr<OpenStream> stream;
};

// The checks come before any change, so a refused call takes no reference. An open handle must be
// closed first.
Status Mpeg2Open(Mpeg2Handle& handle, const OpenRecord* record) {
  if (!record) return E_POINTER;
  if (record->extraPictures > kMaxExtraPictures || !HasLockCallbacks(*record)) return E_INVALIDARG;
  if (handle.stream) return E_UNEXPECTED;
  CodecAddRef(handle);  // Also when the rest fails.
  handle.stream = std::make_unique<OpenStream>(WholeRecord<Mpeg2OpenRecord>(*record));
  return S_OK;
}

// Leaves the reference that Open took. A second call finds nothing to free and succeeds too.
Status Mpeg2Close(Mpeg2Handle& handle) {
  handle.stream.reset();
  return S_OK;
}

// A false result returns before the flush, so at the end of the stream the pictures in hand are
// queued only once ForEachUnit has succeeded.
Status DecodeUnits(OpenStream& stream, bool endOfStream, ByteSpan data, uint32_t& consumed) {
  const auto take = [&](ByteSpan rest) { return stream.cutter.Mpeg2AssembleUnit(rest); };
  const auto decode = [&](ByteSpan unit, const MediaTimestamp& time) {
    return stream.decoder.Mpeg2DecodeUnit(unit, time);
  };
  if (!stream.cutter.ForEachUnit(data, endOfStream, consumed, take, decode)) return DEC_E_NO_FREE_FRAME;
  // No further picture will come to push out the newest reference, which otherwise waits for the
  // next one to start.
  if (endOfStream) stream.decoder.Mpeg2FlushDecoder();
  return S_OK;
}

Status Mpeg2Decode(Mpeg2Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size,
                   uint32_t& consumed, uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  consumed = 0;
  if (!input || !data || !dropped) return E_POINTER;
  if (!handle.stream) return E_UNEXPECTED;
  OpenStream& stream = *handle.stream;
  *dropped = flags = 0;
  stream.cutter.timestamps().TakeInput(input->timestamp);
  if (input->scaleMode <= kScaleHalfBoth) stream.decoder.RequestScale(input->scaleMode);

  // Stands if an allocation throws, since the assignment below is then never reached.
  Status status = E_OUTOFMEMORY;
  try {
    status = DecodeUnits(stream, (input->flags & kInputEndOfStream) != 0, {data, size}, consumed);
  } catch (const std::bad_alloc&) {
    // The host still learns how many pictures wait.
  }
  // Counts what waits in the queue, not what this call added: with two pictures left from before
  // and one new, it is 3.
  decoded = stream.decoder.pool().GetQueuedOutputCount();
  if (stream.decoder.TakeRefusal()) flags = kDecodeRefused;
  return status;
}

Status Mpeg2DecodeFromSource(Mpeg2Handle& handle, const SourceRecord* source, uint32_t& decoded, uint32_t* dropped,
                             uint32_t& flags) {
  if (!source || !dropped) return E_POINTER;
  if (!handle.stream) return E_UNEXPECTED;
  const auto decode = [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed, uint32_t& called) {
    return Mpeg2Decode(handle, &input, data.data(), static_cast<uint32_t>(data.size()), consumed, decoded, dropped,
                       called);
  };
  return handle.stream->pullBuffer.PullWithFlags(*source, source->scaleMode, flags, decode);
}

Status Mpeg2Flush(Mpeg2Handle& handle, FlushFlags flags) {
  if (!handle.stream) return S_OK;
  OpenStream& stream = *handle.stream;
  if (Includes(flags, kFlushReferences)) {
    stream.cutter.timestamps().ForgetPending();
    stream.decoder.Mpeg2FlushDecoder();
  }
  // After the references, because flushing the decoder queues the pictures in hand: with both
  // flags set, those are flushed too.
  if (Includes(flags, kFlushOutput)) stream.decoder.pool().FlushOutput();
  if (Includes(flags, kFlushInput)) {
    stream.cutter.Reset();
    stream.pullBuffer.Reset();
  }
  return S_OK;
}

Status Mpeg2GetFrame(Mpeg2Handle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  if (nonZero == 0 || !frame) return E_POINTER;
  if (!handle.stream) return E_UNEXPECTED;
  Mpeg2Picture* const picture = handle.stream->decoder.pool().PopOutput();
  if (!picture) return E_FAIL;
  frame->picture = picture;
  DescribePicture(*picture, *frame);
  return S_OK;
}

// After Close this gives E_UNEXPECTED, as the pool went with the stream.
Status Mpeg2ReleaseFrame(Mpeg2Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.stream ? handle.stream->decoder.pool().ReleaseFrame(*frame) : E_UNEXPECTED;
}

Status Mpeg2AddRefFrame(Mpeg2Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.stream ? handle.stream->decoder.pool().AddRefFrame(*frame) : E_UNEXPECTED;
}

// Without a stream it still reports the constants, and the counts keep their initial values.
Status PutBufferState(OpenStream* stream, const InfoBuffer& out) {
  BufferStateInfo state = {.size = sizeof state, .decoderConstants = {3, 512}};
  if (stream) {
    state.queuedPictures = stream->decoder.pool().GetQueuedOutputCount();
    state.freePictures = stream->decoder.pool().GetFramePoolCount();
    state.bufferedBytes = static_cast<uint32_t>(stream->cutter.BufferedBytes());
  }
  return out.Put(state);
}

// The record is written even while the stream is unknown.
Status PutStreamInfo(const Headers& headers, const InfoBuffer& out) {
  const Status status = out.Put(DescribeStream(headers));
  return status == S_OK && !headers.sequence ? E_FAIL : status;
}

// The handle may be null: the buffer state and the extension list need neither a handle nor a
// stream.
Status Mpeg2GetInfo(Mpeg2Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  OpenStream* const stream = handle ? handle->stream.get() : nullptr;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoBufferState:
      return PutBufferState(stream, out);
    case kInfoStreamInfo:
      return stream ? PutStreamInfo(stream->decoder.headers(), out) : E_UNEXPECTED;
    case kInfoExtensionList:
      return out.PutText(u".m2v;.m1v;.bits;.bs;.mpg", InfoBuffer::Terminator::kUncounted);
    // 1 while there is no forward reference, as after a flush, and 0 otherwise.
    case kParamDiscontinuity:
      return stream ? out.Put(uint32_t{!stream->decoder.hasForwardReference()}) : E_UNEXPECTED;
    case kParamReservedZero:
      return handle ? out.Put(uint32_t{0}) : E_UNEXPECTED;
    case kInfoReserved:
    case kParamReservedRefused:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

// Only a value other than 0 flushes. Without a stream a well-formed call is accepted and has no
// effect.
Status Mpeg2SetParam(Mpeg2Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (!buffer) return E_POINTER;
  if (id != kParamDiscontinuity) return E_NOT_FOUND;
  if (size < sizeof(uint32_t)) return E_INVALIDARG;
  if (handle.stream && LoadParam<uint32_t>(buffer, size) != 0) handle.stream->decoder.Mpeg2FlushDecoder();
  return S_OK;
}

Status Mpeg2Probe(Mpeg2Handle& /*handle*/, const uint8_t* data, uint32_t size, ProbeMode mode, const QuobrinChar* name,
                  uint32_t* score, StreamInfo* info) {
  if (mode > kProbeDataAndName) return S_OK;
  if (!score || (mode == kProbeName ? !name : !data || size == 0 || !info)) return E_POINTER;
  // A bare "bs" counts only when the name is all there is to go by.
  if (NameMatches(name, {"m2v", "m1v", "bits", "mpg"}) || (mode == kProbeName && NameMatches(name, {"bs"}))) {
    *score = kNameMatchScore;
  }
  if (mode == kProbeName) return S_OK;

  const SampleSummary sample({data, size});
  // Without a sequence header there is nothing to describe. Pictures alone then give
  // DEC_E_END_OF_DATA, unless the score is already set, as after a name match.
  if (!sample.sequence) return *score == 0 && sample.pictures > 0 ? DEC_E_END_OF_DATA : S_OK;
  sample.Describe(*info);
  *score |= SampleScore(sample.pictures);
  return S_OK;
}

}  // namespace
}  // namespace mpeg2

// Initialised at compile time, so other static initialisers can use it whatever their order.
constinit const CodecBlock kMpeg2CodecBlock = {
    .createHandle = CodecCreateHandle<mpeg2::Mpeg2Handle>,
    .open = kSlot<mpeg2::Mpeg2Open>,
    .close = kSlot<mpeg2::Mpeg2Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<mpeg2::Mpeg2Decode>,
    .decodeFromSource = kSlot<mpeg2::Mpeg2DecodeFromSource>,
    .flush = kSlot<mpeg2::Mpeg2Flush>,
    .getFrame = kSlot<mpeg2::Mpeg2GetFrame>,
    .releaseFrame = kSlot<mpeg2::Mpeg2ReleaseFrame>,
    .addRefFrame = kSlot<mpeg2::Mpeg2AddRefFrame>,
    .getInfo = kSlot<mpeg2::Mpeg2GetInfo>,
    .setParam = kSlot<mpeg2::Mpeg2SetParam>,
    .probe = kSlot<mpeg2::Mpeg2Probe>,
};

}  // namespace quobrin
