/*
 * Connects the H.263 and MS-MPEG4 version 3 decoders to the table of slots through which the front
 * calls a codec. A handle owns one decoder at a time, made by an open function and destroyed by
 * `H263Close`; the slots that need it refuse to work without it. Input arrives directly in
 * `H263Decode` or is pulled from a source and passed to that same function. Finished pictures wait
 * in the decoder's pool until `H263GetFrame` hands them out, and the host gives them back through
 * `H263ReleaseFrame`. Probing needs no open decoder.
 */
#include "h263/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "common/pull_buffer.h"
#include "h263/decoder.h"
#include "h263/mp43/decoder.h"
#include "h263/probe.h"

namespace quobrin {
namespace h263 {
namespace {

// The two decoders share the handle and all the slots but Open, SetParam and Probe.
struct H263Handle : CodecHandle {
  // Null before a successful open and after a close, which is how the slots tell whether the
  // handle is open.
  std::unique_ptr<PictureFlow> decoder;
  PullBuffer pullBuffer;
};

// The pointer is tested before any field is read. An open handle is refused, because a second open
// would destroy the decoder together with the pictures still in its pool.
Status CheckOpen(const H263Handle& handle, const OpenRecord* record) {
  if (!record || !HasLockCallbacks(*record)) return E_POINTER;
  if (record->extraPictures > kMaxExtraPictures) return E_INVALIDARG;
  return handle.decoder ? E_UNEXPECTED : S_OK;
}

// The reference is taken last, so an open that fails, or a constructor that throws, leaves the
// count as it was.
Status H263Open(H263Handle& handle, const OpenRecord* record) {
  if (const Status status = CheckOpen(handle, record); Failed(status)) return status;
  handle.decoder = std::make_unique<H263Decoder>(*record);
  CodecAddRef(handle);
  return S_OK;
}

// The size comes from the host's record, while `H263Decoder` takes it from the picture headers.
// `CheckOpen` has to run first, since the longer record is reached through `common`.
Status Mp43Open(H263Handle& handle, const OpenRecord* common) {
  if (const Status status = CheckOpen(handle, common); Failed(status)) return status;
  const auto& record = WholeRecord<Mp43OpenRecord>(*common);
  // Both sides must lie between 1 and `kMaxSide`, inclusive.
  for (const uint32_t side : {record.width, record.height}) {
    if (side == 0 || side > Mp43Decoder::kMaxSide) return E_INVALIDARG;
  }
  handle.decoder = std::make_unique<Mp43Decoder>(record);
  handle.pullBuffer = PullBuffer(Mp43Decoder::kMaxFrameSize);
  CodecAddRef(handle);
  return S_OK;
}

// Closing a closed handle also succeeds, and the handle can then be opened again. Frames the host
// still holds can no longer be given back: `H263ReleaseFrame` answers `E_INVALIDARG` from here on.
Status H263Close(H263Handle& handle) {
  handle.decoder.reset();
  handle.pullBuffer = PullBuffer();
  return S_OK;
}

Status H263Decode(H263Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                  uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  // Set before the checks, so that a refused call reports no bytes. `H263Decoder::Decode` also
  // needs the zero, as it adds to this value and uses it as its offset into the data.
  consumed = 0;
  if (!input || !data || !dropped || !handle.decoder) return E_POINTER;
  PictureFlow& decoder = *handle.decoder;
  // A larger value is ignored and leaves the scale requested earlier in force.
  if (input->scaleMode <= kScaleHalfBoth) decoder.RequestScale(input->scaleMode);
  Status status;
  try {
    status = decoder.Decode(*input, {data, size}, consumed);
  } catch (const std::bad_alloc&) {
    status = E_OUTOFMEMORY;  // The pictures before the failure are still counted.
  }
  // This is the length of the output queue, not the yield of this call. With two pictures still
  // waiting and one added, the answer is 3.
  decoded = decoder.pool().GetQueuedOutputCount();
  *dropped = 0;
  // A refusal is reported beside the status, because `H263Decoder` passes over a picture it does
  // not support and may still answer `S_OK`.
  flags = decoder.TakeRefusal() ? kDecodeRefused : 0;
  return status;
}

// Each piece pulled goes through `H263Decode`, so both ways in check, count and refuse alike. The
// lambda writes the flags of a single call to `called`, not to `flags`.
Status H263DecodeFromSource(H263Handle& handle, const SourceRecord* source, uint32_t& decoded, uint32_t* dropped,
                            uint32_t& flags) {
  if (!source || !dropped || !handle.decoder) return E_POINTER;
  return handle.pullBuffer.PullWithFlags(
      *source, kScaleFull, flags, [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed, uint32_t& called) {
        return H263Decode(handle, &input, data.data(), static_cast<uint32_t>(data.size()), consumed, decoded, dropped,
                          called);
      });
}

Status H263Flush(H263Handle& handle, FlushFlags flags) {
  if (!handle.decoder) return E_INVALIDARG;
  if (Includes(flags, kFlushReferences)) handle.decoder->FlushReference();
  if (Includes(flags, kFlushOutput)) handle.decoder->pool().FlushOutput();
  // Both stores of input have to go together. Bytes left in either one would be joined to the data
  // that follows the flush.
  if (Includes(flags, kFlushInput)) {
    handle.decoder->FlushInput();
    handle.pullBuffer.Reset();
  }
  return S_OK;
}

Status H263GetFrame(H263Handle& handle, uint32_t /*nonZero*/, FrameDescriptor* frame) {
  if (!handle.decoder) return E_UNEXPECTED;
  // Tested before `PopOutput`, since a picture taken from the queue with no descriptor to receive
  // it would be lost to the host.
  if (!frame) return E_POINTER;
  H263Picture* const picture = handle.decoder->pool().PopOutput();
  if (!picture) return E_FAIL;

  // The host has to keep this pointer in the descriptor: `H263ReleaseFrame` and `H263AddRefFrame`
  // refuse one without it.
  frame->picture = picture;
  frame->codingType = static_cast<uint32_t>(picture->type);
  frame->matrix = kYuvBt601;
  frame->timestamp = picture->timestamp;
  DescribePlanes(*frame, picture->VisiblePlanes());
  frame->aspectX = picture->format.aspectX;
  frame->aspectY = picture->format.aspectY;
  frame->progressiveSequence = frame->topFieldFirst = frame->progressiveFrame = 1;
  return S_OK;
}

Status H263ReleaseFrame(H263Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.decoder ? handle.decoder->pool().ReleaseFrame(*frame) : E_INVALIDARG;
}

// Without a decoder this answers `E_UNEXPECTED`, where `H263ReleaseFrame` answers `E_INVALIDARG`.
Status H263AddRefFrame(H263Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_POINTER;
  return handle.decoder ? handle.decoder->pool().AddRefFrame(*frame) : E_UNEXPECTED;
}

BufferStateInfo BufferStateOf(PictureFlow& decoder) {
  return {.size = sizeof(BufferStateInfo),
          .decoderConstants = {3, 512},
          .queuedPictures = decoder.pool().GetQueuedOutputCount(),
          .freePictures = decoder.pool().GetFramePoolCount(),
          .bufferedBytes = static_cast<uint32_t>(decoder.BufferedBytes())};
}

// Before the first format is known, -1 goes into the unsigned width and height as 0xFFFFFFFF. The
// text shows the signed height: 288 lines at 25/1 give "288p25", an unknown height gives "-1p25".
StreamInfo StreamInfoOf(const PictureFlow& decoder) {
  constexpr int kUnknown = -1;
  const std::optional<PictureFormat>& format = decoder.format();
  const int height = format ? format->codedHeight() : kUnknown;
  StreamInfo info = {.size = sizeof info,
                     .width = static_cast<uint32_t>(format ? format->codedWidth() : kUnknown),
                     .height = static_cast<uint32_t>(height),
                     .frameRateNumerator = decoder.frameRate().numerator,
                     .frameRateDenominator = decoder.frameRate().denominator};
  FormatText(info.codecName, "%s", decoder.CodecName());
  FormatText(info.sizeText, "%dp%d", height, static_cast<int>(info.frameRateNumerator));
  return info;
}

Status H263GetInfo(H263Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!handle || !buffer) return E_POINTER;
  if (!handle->decoder) return E_INVALIDARG;
  const InfoBuffer out{buffer, size, written};
  switch (id) {
    case kInfoBufferState:
      return out.Put(BufferStateOf(*handle->decoder));
    case kInfoStreamInfo:
      return out.Put(StreamInfoOf(*handle->decoder));
    case kInfoExtensionList:
      return out.PutText(u".m4v;.mpg", InfoBuffer::Terminator::kUncounted);
    // Answered with success, but neither the buffer nor `written` is touched.
    case kParamDiscontinuity:
      return S_OK;
    case kParamReservedZero:
      return out.Put(uint32_t{0});
    case kInfoReserved:
    case kParamReservedRefused:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

// A positive value drops the reference picture, as at a break in the stream. Zero and negative
// values are accepted without effect.
Status H263SetParam(H263Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (!buffer) return E_POINTER;
  if (!handle.decoder) return E_INVALIDARG;
  if (id != kParamDiscontinuity) return E_NOT_FOUND;
  if (size < sizeof(int32_t)) return E_INVALIDARG;
  if (LoadParam<int32_t>(buffer, size) > 0) handle.decoder->FlushReference();
  return S_OK;
}

// A null buffer is passed on as well, so that `H263SetParam` answers it with `E_POINTER`. The size
// of a frame rate must match exactly.
Status Mp43SetParam(H263Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (id != kParamFrameRate || !buffer) return H263SetParam(handle, id, buffer, size);
  if (!handle.decoder || size != sizeof(FrameRate)) return E_INVALIDARG;
  handle.decoder->SetFrameRate(FrameRateOrDefault(LoadParam<FrameRate>(buffer, size)));
  return S_OK;
}

// `score` is read as well as written: without a matching name the caller's value stays, and the
// sample's score is merged into it. The caller must therefore set it beforehand.
Status H263Probe(H263Handle& /*handle*/, const uint8_t* data, uint32_t size, ProbeMode mode, const QuobrinChar* name,
                 uint32_t* score, StreamInfo* info) {
  if (mode > kProbeDataAndName) return S_OK;
  // A probe by name needs no data and no `info`. The other modes need both, and there the name may
  // be missing.
  if (!score || (mode == kProbeName ? !name : !data || size == 0 || !info)) return E_POINTER;
  const SampleSurvey survey = mode == kProbeName ? SampleSurvey() : SurveySample({data, size});
  if (NameMatches(name, {"263", "h263", "flv"})) *score = kNameMatchScore;
  // Without a picture, `info` stays unwritten, and a score that is not zero is enough for success.
  if (survey.pictures == 0) return *score != 0 ? S_OK : survey.status;

  info->size = sizeof *info;
  info->width = survey.width;
  info->height = survey.height;
  info->frameRateNumerator = info->frameRateDenominator = info->bitRate = 0;
  *score |= SampleScore(survey.pictures);
  return S_OK;
}

// The format has nothing to know it by.
Status Mp43Probe(H263Handle& /*handle*/, const uint8_t* /*data*/, uint32_t /*size*/, ProbeMode /*mode*/,
                 const QuobrinChar* /*name*/, uint32_t* score, StreamInfo* /*info*/) {
  // Clears whatever score the caller had put there.
  if (score) *score = 0;
  return S_OK;
}

// The functions are template arguments, so each table is a constant expression with nothing to
// fill in at run time.
template <auto kOpen, auto kSetParam, auto kProbe>
constexpr CodecBlock kBlockWith = {
    .createHandle = CodecCreateHandle<H263Handle>,
    .open = kSlot<kOpen>,
    .close = kSlot<H263Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<H263Decode>,
    .decodeFromSource = kSlot<H263DecodeFromSource>,
    .flush = kSlot<H263Flush>,
    .getFrame = kSlot<H263GetFrame>,
    .releaseFrame = kSlot<H263ReleaseFrame>,
    .addRefFrame = kSlot<H263AddRefFrame>,
    .getInfo = kSlot<H263GetInfo>,
    .setParam = kSlot<kSetParam>,
    .probe = kSlot<kProbe>,
};

}  // namespace
}  // namespace h263

// `constinit` makes the build fail if a table would need code at start-up, so other static
// initialisers can read it at any time.
constinit const CodecBlock kH263CodecBlock = h263::kBlockWith<h263::H263Open, h263::H263SetParam, h263::H263Probe>;
constinit const CodecBlock kMp43CodecBlock = h263::kBlockWith<h263::Mp43Open, h263::Mp43SetParam, h263::Mp43Probe>;

}  // namespace quobrin
