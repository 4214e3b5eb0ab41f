/*
 * Turns the host's calls into work for one H.264 engine. Bytes come from a decode call, or from a
 * source through the pull buffer, and go into the collector, which cuts them into units for the
 * engine. Finished pictures wait in the engine's pool until H264GetFrame pops them. A handle has
 * to be opened before it can decode, and can be opened again after a close. Both kinds of engine
 * share these functions, and only opening and probing depend on the kind.
 */
#include "h264/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "common/pull_buffer.h"
#include "h264/engine.h"
#include "h264/nal_collector.h"
#include "h264/probe.h"

namespace quobrin {
namespace h264 {
namespace {

struct H264Handle : CodecHandle {
  // Null before a successful open and after a close. The two members below do not depend on it, so
  // input can be counted and flushed without an engine.
  std::unique_ptr<H264Engine> engine;
  NalCollector collector;
  PullBuffer pullBuffer;
};

template <EngineKind kEngine>
Status H264Open(H264Handle& handle, const OpenRecord* record) {
  if (!record) return E_POINTER;
  if (handle.engine) return E_UNEXPECTED;
  ++handle.refCount;  // Also if the engine does not open.
  if (!HasLockCallbacks(*record) || record->extraPictures > kMaxExtraPictures) return E_INVALIDARG;
  handle.engine = std::make_unique<H264Engine>(WholeRecord<H264OpenRecord>(*record), kEngine);
  return S_OK;
}

Status H264Close(H264Handle& handle) {
  handle.engine.reset();
  handle.collector = NalCollector();
  handle.pullBuffer.Reset();
  return S_OK;
}

// A unit that the engine cannot take yet stays in the collector for the next call.
Status DecodeUnits(H264Handle& handle, ByteSpan data, bool endOfStream, uint32_t& consumed) {
  NalCollector& collector = handle.collector;
  // The end of the stream is tried only once the data yields no more units, as no further start
  // code will come to end the last one.
  while (collector.H264ExtractNalUnit(data, consumed) || (endOfStream && collector.CloseAtEndOfStream())) {
    if (const Status status = handle.engine->DecodeNal(collector.unit()); Failed(status)) return status;
    collector.H264ResetNalUnit();
  }
  // Not reached while a unit is refused, so the host has to repeat the end-of-stream flag with its
  // next call.
  if (endOfStream) handle.engine->Flush();
  return S_OK;
}

Status DecodeBytes(H264Handle& handle, const DecodeInput& input, ByteSpan data, uint32_t& consumed, uint32_t& decoded) {
  // Before any unit is cut, so that the units found in this data can get its time.
  handle.collector.TakeTimestamp(input.timestamp);
  const Status status = DecodeUnits(handle, data, input.flags & kInputEndOfStream, consumed);
  // The length of the output queue, not the number of pictures this call has made. It is set after
  // a failure too, so a host that ran out of free frames sees what it can fetch.
  decoded = handle.engine->UpdatedPool().GetQueuedOutputCount();
  return status;
}

Status H264Decode(H264Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                  uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input || !data || !dropped) return E_POINTER;
  // Set before the engine is checked, so that a handle that is not open reports no bytes as taken.
  consumed = 0;
  if (!handle.engine) return E_UNEXPECTED;

  *dropped = 0;
  const Status status = DecodeBytes(handle, *input, {data, size}, consumed, decoded);
  // Asked whatever the status is, so that a refusal is reported by the call in which it happened.
  flags = handle.engine->TakeRefusal() ? kDecodeRefused : 0;
  return status;
}

Status H264DecodeFromSource(H264Handle& handle, const SourceRecord* source, uint32_t& decoded, uint32_t* dropped,
                            uint32_t& flags) {
  if (!source || !dropped) return E_POINTER;
  if (!handle.engine) return E_UNEXPECTED;
  *dropped = 0;
  const Status status =
      handle.pullBuffer.Pull(*source, kScaleFull, [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed) {
        return DecodeBytes(handle, input, data, consumed, decoded);
      });
  flags = handle.engine->TakeRefusal() ? kDecodeRefused : 0;
  return status;
}

Status H264Flush(H264Handle& handle, FlushFlags flags) {
  // References go before output, so that with both flags set the second step also drops whatever
  // the first one queues.
  if (handle.engine && Includes(flags, kFlushReferences)) handle.engine->Flush();
  if (handle.engine && Includes(flags, kFlushOutput)) handle.engine->FlushOutput();
  if (Includes(flags, kFlushInput)) {
    handle.collector.Reset();
    handle.pullBuffer.Reset();
  }
  return S_OK;
}

Status H264GetFrame(H264Handle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  if (nonZero == 0 || !frame) return E_POINTER;
  if (!handle.engine) return E_UNEXPECTED;
  H264Picture* const picture = handle.engine->UpdatedPool().PopOutput();
  // An empty queue is the normal way for the host to learn that it has fetched everything.
  if (!picture) return E_FAIL;
  // H264ReleaseFrame and H264AddRefFrame refuse a descriptor without this pointer, so the host has
  // to keep it with the frame.
  frame->picture = picture;
  picture->H264FillOutputFrame(*frame);
  return S_OK;
}

Status H264ReleaseFrame(H264Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.engine ? handle.engine->pool().ReleaseFrame(*frame) : E_UNEXPECTED;
}

Status H264AddRefFrame(H264Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.engine ? handle.engine->pool().AddRefFrame(*frame) : E_UNEXPECTED;
}

Status PutBufferState(H264Handle* handle, const InfoBuffer& out) {
  // Filled as far as the parts exist: without a handle only the size and the constants are set,
  // and without an engine the picture counts stay 0.
  BufferStateInfo state = {.size = sizeof state, .decoderConstants = {1, 1}};
  if (handle) state.bufferedBytes = static_cast<uint32_t>(handle->collector.fill());
  if (handle && handle->engine) {
    state.queuedPictures = handle->engine->UpdatedPool().GetQueuedOutputCount();
    state.freePictures = handle->engine->pool().GetFramePoolCount();
  }
  return out.Put(state);
}

Status PutStreamInfo(const H264Sps* sps, const InfoBuffer& out) {
  H264StreamInfo record{};
  StreamInfo& info = record.common;
  DescribeSequence(sps, info);
  FormatText(info.codecName, "%s", "H264");
  // A height of 1080 and a numerator of 25 give "1080p25".
  FormatText(info.sizeText, "%dp%d", static_cast<int>(info.height), static_cast<int>(info.frameRateNumerator));
  FormatText(info.profileName, "%s", ProfileName(sps));
  const Status status = out.Put(record);
  // The record is written even without a sequence, and E_FAIL then tells the host that it
  // describes none. A failure to write it takes precedence.
  return Failed(status) || sps ? status : E_FAIL;
}

Status H264GetInfo(H264Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  // The handle may be null here, as the extension list and the buffer state can be had without
  // one.
  const H264Engine* const engine = handle ? handle->engine.get() : nullptr;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoBufferState:
      return PutBufferState(handle, out);
    case kInfoStreamInfo:
      return engine ? PutStreamInfo(engine->activeSps(), out) : E_UNEXPECTED;
    case kInfoExtensionList:
      return out.PutText(u".h264;.264;.avc", InfoBuffer::Terminator::kUncounted);
    case kParamDiscontinuity:
      // Reads 1 until the engine has started. The automatic block takes S_OK from this query as
      // the sign that a handle is open, so a missing engine must stay an error.
      return engine ? out.Put(uint32_t{!engine->started()}) : E_UNEXPECTED;
    case kParamReservedZero:
      return handle ? out.Put(uint32_t{0}) : E_UNEXPECTED;
    case kInfoReserved:
    case kParamReservedRefused:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

Status H264SetParam(H264Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (!buffer) return E_POINTER;
  switch (id) {
    case kParamDiscontinuity:
      if (size < sizeof(uint32_t)) return E_INVALIDARG;
      // Zero does nothing, and neither does a request without an engine; both still succeed.
      if (handle.engine && LoadParam<uint32_t>(buffer, size) != 0) handle.engine->Flush();
      return S_OK;
    case kParamFrameRate:
      if (size != sizeof(FrameRate) || !handle.engine) return E_INVALIDARG;
      handle.engine->SetFrameRate(LoadParam<FrameRate>(buffer, size));
      return S_OK;
    default:
      return E_NOT_FOUND;
  }
}

void ScoreName(const QuobrinChar* name, uint32_t& score) {
  // Without a match the score keeps its value, which H264Probe counts on when it tests for 0
  // later.
  if (NameMatches(name, {"h264", "264", "avc"})) score = kNameMatchScore;
}

// A name alone can set the score; data adds to it by what the sample holds. With a sequence
// parameter set, the score grows with the pictures after the first: 2 fields give (2 - 1) / 2 = 0,
// and 5 give 2.
template <EngineKind kEngine>
Status H264Probe(H264Handle& /*handle*/, const uint8_t* data, uint32_t size, ProbeMode mode, const QuobrinChar* name,
                 uint32_t* score, StreamInfo* info) {
  if (mode == kProbeName) {
    if (!name || !score) return E_POINTER;
    ScoreName(name, *score);
  }
  if (mode != kProbeData && mode != kProbeDataAndName) return S_OK;
  if (!data || size == 0 || !score || !info) return E_POINTER;

  Prober prober(kEngine);
  uint32_t examined = 0;
  prober.Examine({data, size}, examined);
  ScoreName(name, *score);
  const H264Sps* const sps = prober.H264ProbeGetSps();
  // Without a sequence parameter set `info` stays untouched, and a score that is already there
  // still makes the probe succeed.
  if (!sps) return *score != 0 ? S_OK : DEC_E_END_OF_DATA;

  // The host's `info` has to be the head of a whole H264StreamInfo, as the fields behind the
  // common part are written too.
  auto& record = reinterpret_cast<H264StreamInfo&>(*info);
  DescribeSequence(sps, record.common);
  record.profileIdc = sps->profileIdc;
  record.sampleAspectX = sps->vui.sampleAspect.x;
  record.sampleAspectY = sps->vui.sampleAspect.y;
  // Without any picture the count wraps, and a sequence parameter set alone scores highest.
  *score |= SampleScore((prober.fields() - 1) / 2);
  return S_OK;
}

// Apart from open and probe, the entries are the same functions in both blocks and reach the
// engine through the handle. The automatic block relies on this when it calls a baseline handle
// through the full engine's block.
template <EngineKind kEngine>
constexpr CodecBlock kEngineBlock = {
    .createHandle = CodecCreateHandle<H264Handle>,
    .open = kSlot<H264Open<kEngine>>,
    .close = kSlot<H264Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<H264Decode>,
    .decodeFromSource = kSlot<H264DecodeFromSource>,
    .flush = kSlot<H264Flush>,
    .getFrame = kSlot<H264GetFrame>,
    .releaseFrame = kSlot<H264ReleaseFrame>,
    .addRefFrame = kSlot<H264AddRefFrame>,
    .getInfo = kSlot<H264GetInfo>,
    .setParam = kSlot<H264SetParam>,
    .probe = kSlot<H264Probe<kEngine>>,
};

}  // namespace
}  // namespace h264

// Initialized at compile time, so other static objects can use the blocks during their own
// construction.
constinit const CodecBlock kH264CodecBlock = h264::kEngineBlock<h264::EngineKind::kFull>;
constinit const CodecBlock kH264BaselineCodecBlock = h264::kEngineBlock<h264::EngineKind::kBaseline>;

}  // namespace quobrin
