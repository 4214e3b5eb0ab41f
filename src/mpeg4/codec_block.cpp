/*
 * Fills the table of functions that the front calls with ones that drive the decoder. Input goes
 * from Mpeg4Decode through the packetiser, which cuts it into units, to the decoder, and finished
 * pictures wait in the decoder's pool until Mpeg4GetFrame pops them. The calls share the
 * OpenStream in the handle, which Open makes and Close destroys, so those that need it return an
 * error while it is null. Output times are settled only in Mpeg4GetFrame, because the output clock
 * has to see pictures in the order in which they are shown.
 */
#include "mpeg4/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "common/pull_buffer.h"
#include "mpeg4/decoder.h"
#include "mpeg4/packetiser.h"
#include "mpeg4/stream_info.h"

namespace quobrin {
namespace mpeg4 {
namespace {

// The decoder starts at most 31 workers, so 32 passes here but gives 31.
constexpr uint32_t kMaxThreads = 32;
constexpr uint32_t kMaxHostPictures = 256;

// What exists from Open to Close.
struct OpenStream {
  explicit OpenStream(const Mpeg4OpenRecord& record) : decoder(record) {}

  Mpeg4Decoder decoder;
  Mpeg4Packetiser packetiser;
  PullBuffer pullBuffer;
  OutputClock outputClock;
};

// The handle outlives its stream, which is null before Open and after Close.
struct Mpeg4Handle : CodecHandle {
  std::unique_ptr<OpenStream> stream;
};

Status Mpeg4Open(Mpeg4Handle& handle, const OpenRecord* common) {
  if (!common) return E_POINTER;
  // Checked before WholeRecord, which takes the common record as the start of a whole
  // Mpeg4OpenRecord.
  if (common->size != sizeof(Mpeg4OpenRecord)) return E_INVALIDARG;
  const auto& record = WholeRecord<Mpeg4OpenRecord>(*common);
  if (record.threads > kMaxThreads || common->extraPictures > kMaxHostPictures || !HasLockCallbacks(*common)) {
    return E_INVALIDARG;
  }
  if (handle.stream) return E_UNEXPECTED;
  handle.stream = std::make_unique<OpenStream>(record);
  CodecAddRef(handle);
  return S_OK;
}

Status Mpeg4Close(Mpeg4Handle& handle) {
  // The decoder's destructor waits for its workers. A second Close resets a null pointer, which
  // does nothing, and returns S_OK too.
  handle.stream.reset();
  return S_OK;
}

Status DecodeUnits(OpenStream& stream, bool endOfStream, ByteSpan data, uint32_t& consumed) {
  const auto take = [&](ByteSpan rest) { return stream.packetiser.Scan(rest); };
  const auto decode = [&](ByteSpan unit, const MediaTimestamp& time) {
    return stream.decoder.DispatchStartCode(unit, time);
  };
  if (!stream.packetiser.ForEachUnit(data, endOfStream, consumed, take, decode)) return DEC_E_NO_FREE_FRAME;
  // Reached only when no unit was turned away. The newest reference is still waiting for a
  // successor then, and this queues it. After DEC_E_NO_FREE_FRAME the host has to pass the
  // end-of-stream flag again for that to happen.
  if (endOfStream) stream.decoder.FlushReferences();
  return S_OK;
}

Status Mpeg4Decode(Mpeg4Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size,
                   uint32_t& consumed, uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  consumed = 0;
  if (!input || !data || !dropped || !handle.stream) return E_POINTER;
  OpenStream& stream = *handle.stream;
  *dropped = flags = 0;
  stream.packetiser.SetTimestamp(input->timestamp);
  // A larger value is ignored and leaves the last requested scale in force.
  if (input->scaleMode <= kScaleHalfBoth) stream.decoder.RequestScale(input->scaleMode);
  const Status status = DecodeUnits(stream, (input->flags & kInputEndOfStream) != 0, {data, size}, consumed);
  // Counts the pictures that wait for the host now, not those of this call; workers may still add
  // more.
  decoded = stream.decoder.pool().GetQueuedOutputCount();
  // Called ahead of the condition so that it runs every time; to the right of the || it would be
  // skipped after a refusal.
  const bool oversized = stream.packetiser.TakeOversized();
  if (stream.decoder.TakeRefusal() || oversized) flags = kDecodeRefused;
  return status;
}

Status Mpeg4DecodeFromSource(Mpeg4Handle& handle, const SourceRecord* source, uint32_t& decoded, uint32_t* dropped,
                             uint32_t& flags) {
  if (!source || !dropped || !handle.stream) return E_POINTER;
  // Each call overwrites `decoded`, which is right because it is the length of the whole queue and
  // not a share to be added up. The flags of a single call go to `called`, apart from the caller's
  // own.
  const auto decode = [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed, uint32_t& called) {
    return Mpeg4Decode(handle, &input, data.data(), static_cast<uint32_t>(data.size()), consumed, decoded, dropped,
                       called);
  };
  return handle.stream->pullBuffer.PullWithFlags(*source, kScaleFull, flags, decode);
}

Status Mpeg4Flush(Mpeg4Handle& handle, FlushFlags flags) {
  if (!handle.stream) return E_INVALIDARG;
  OpenStream& stream = *handle.stream;
  // The references go first: with both flags they must be in the output queue before FlushOutput
  // acts on it, or they would still be queued afterwards.
  if (Includes(flags, kFlushReferences)) stream.decoder.FlushReferences();
  if (Includes(flags, kFlushOutput)) stream.decoder.FlushOutput();
  if (Includes(flags, kFlushInput)) {
    stream.packetiser.Reset();
    stream.pullBuffer.Reset();
    stream.outputClock.Restart();
  }
  return S_OK;
}

Status Mpeg4GetFrame(Mpeg4Handle& handle, uint32_t /*nonZero*/, FrameDescriptor* frame) {
  if (!frame) return E_POINTER;
  if (!handle.stream) return E_UNEXPECTED;
  Mpeg4Picture* const picture = handle.stream->decoder.pool().PopOutput();
  if (!picture) return E_FAIL;

  const PictureDescription& description = picture->description;
  frame->picture = picture;
  frame->codingType = static_cast<uint32_t>(description.type);
  frame->matrix = MatrixCodeOf(description.colour);
  // Stamp moves the clock on by a frame, so it must run just once for each picture popped.
  frame->timestamp =
      handle.stream->outputClock.Stamp(description.timestamp, description.streamTime, description.frameRate);
  DescribePlanes(*frame, Cropped420(picture->samples.planes(), description.width, description.height));
  frame->aspectX = description.aspectX;
  frame->aspectY = description.aspectY;
  frame->progressiveSequence = 1;
  frame->topFieldFirst = description.topFieldFirst;
  frame->progressiveFrame = 1;
  return S_OK;
}

Status Mpeg4ReleaseFrame(Mpeg4Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.stream ? handle.stream->decoder.pool().ReleaseFrame(*frame) : E_INVALIDARG;
}

Status Mpeg4AddRefFrame(Mpeg4Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.stream ? handle.stream->decoder.pool().AddRefFrame(*frame) : E_UNEXPECTED;
}

Status PutBufferState(OpenStream* stream, const InfoBuffer& out) {
  BufferStateInfo state = {.size = sizeof state, .decoderConstants = {3, 512}};
  if (stream) {
    state.queuedPictures = stream->decoder.pool().GetQueuedOutputCount();
    state.freePictures = stream->decoder.pool().GetFramePoolCount();
    state.bufferedBytes = static_cast<uint32_t>(stream->packetiser.unit().size());
  }
  return out.Put(state);
}

// The record is written even while the stream is unknown.
Status PutStreamInfo(const Mpeg4Decoder& decoder, const InfoBuffer& out) {
  StreamInfo info = {.size = sizeof info, .decoderCode = static_cast<uint32_t>(decoder.lastType())};
  if (decoder.vol()) DescribeVol(*decoder.vol(), info);
  NameStream(decoder.profileAndLevel(), info);
  const Status status = out.Put(info);
  // E_FAIL says that no layer is known yet, but an error from Put takes precedence.
  return status == S_OK && !decoder.vol() ? E_FAIL : status;
}

Status Mpeg4GetInfo(Mpeg4Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  // Queries may come without a handle: the buffer state then has zero counts, and the extension
  // list is the same as ever.
  OpenStream* const stream = handle ? handle->stream.get() : nullptr;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoBufferState:
      return PutBufferState(stream, out);
    case kInfoStreamInfo:
      return stream ? PutStreamInfo(stream->decoder, out) : E_UNEXPECTED;
    case kInfoExtensionList:
      return out.PutText(u".m4v;.mpg", InfoBuffer::Terminator::kUncounted);
    case kParamDiscontinuity:
      // Reads 1 until two references have been started since Open or the last flush, as the first
      // fills only the backward place.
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

Status Mpeg4SetParam(Mpeg4Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (!buffer) return E_POINTER;
  switch (id) {
    case kParamDiscontinuity:
      if (!handle.stream) return E_UNEXPECTED;
      if (size < sizeof(int32_t)) return E_INVALIDARG;
      if (LoadParam<int32_t>(buffer, size) > 0) handle.stream->decoder.FlushReferences();
      return S_OK;
    case kParamFrameRate:
      if (size != sizeof(FrameRate)) return E_INVALIDARG;
      if (!handle.stream) return E_UNEXPECTED;
      handle.stream->decoder.SetFrameRate(LoadParam<FrameRate>(buffer, size));
      return S_OK;
    default:
      return E_NOT_FOUND;
  }
}

Status Mpeg4Probe(Mpeg4Handle& /*handle*/, const uint8_t* data, uint32_t size, ProbeMode mode, const QuobrinChar* name,
                  uint32_t* score, StreamInfo* info) {
  if (mode > kProbeDataAndName) return S_OK;
  if (!score || (mode == kProbeName ? !name : !data || size == 0 || !info)) return E_POINTER;
  const auto vol = mode == kProbeName ? std::nullopt : FindVol({data, size});
  // The score is written only on a match, so the caller must set it beforehand. A layer header
  // found in the data adds its bits to what is there.
  if (NameMatches(name, {"m4v", "mpg"})) *score = kNameMatchScore;
  if (vol) {
    DescribeVol(*vol, *info);
    *score |= SampleScore(0);
  }
  return S_OK;
}

}  // namespace
}  // namespace mpeg4

// Being constinit, the table is ready before any dynamic initialiser runs.
constinit const CodecBlock kMpeg4CodecBlock = {
    .createHandle = CodecCreateHandle<mpeg4::Mpeg4Handle>,
    .open = kSlot<mpeg4::Mpeg4Open>,
    .close = kSlot<mpeg4::Mpeg4Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<mpeg4::Mpeg4Decode>,
    .decodeFromSource = kSlot<mpeg4::Mpeg4DecodeFromSource>,
    .flush = kSlot<mpeg4::Mpeg4Flush>,
    .getFrame = kSlot<mpeg4::Mpeg4GetFrame>,
    .releaseFrame = kSlot<mpeg4::Mpeg4ReleaseFrame>,
    .addRefFrame = kSlot<mpeg4::Mpeg4AddRefFrame>,
    .getInfo = kSlot<mpeg4::Mpeg4GetInfo>,
    .setParam = kSlot<mpeg4::Mpeg4SetParam>,
    .probe = kSlot<mpeg4::Mpeg4Probe>,
};

}  // namespace quobrin
