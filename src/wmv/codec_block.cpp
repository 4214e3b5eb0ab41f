/*
 * Puts the WMV decoder behind the slot table that the front calls. Open checks the host's record
 * and builds a Decoder, and decode then feeds it one packet per call. Finished pictures do not
 * come back from that call but wait in the decoder's output queue, where the get-frame slot
 * fetches them and the release slot hands them back. The handle keeps running totals beside the
 * decoder for the stream information, and a null decoder marks it as closed.
 */
#include "wmv/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "quobrin/wmv.h"
#include "wmv/decoder.h"
#include "wmv/dsp/plane_scaling.h"

namespace quobrin {
namespace wmv {
namespace {

constexpr uint32_t kMaxSize = 4096;
static_assert(kMaxSize <= kMaxUpsampledWidth);
// Also the number of bytes that reach the parser: a longer header is accepted, but the rest of it
// is not passed on.
constexpr uint32_t kMinSequenceHeaderSize = 4;

struct WmvHandle : CodecHandle {
  std::unique_ptr<Decoder> decoder;
  StreamTotals totals;
};

// What can fail comes before the handle changes, so a refused open leaves the decoder, the totals
// and the reference count as they were.
Status WmvOpen(WmvHandle& handle, const OpenRecord* common) {
  if (!common) return E_INVALIDARG;
  if (handle.decoder) return E_UNEXPECTED;
  const auto& record = WholeRecord<WmvOpenRecord>(*common);
  const std::optional<Format> format = FormatOf(record.fourcc);
  if (!format) return DEC_E_BAD_BITSTREAM;

  const auto within = [](uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; };
  // Both ends of a range count, so a width of 4096 passes and 0 fails. The header size is checked
  // just for formats that carry a sequence header; for others the field may hold anything.
  if (!within(record.width, 1, kMaxSize) || !within(record.height, 1, kMaxSize) ||
      common->extraPictures > kMaxExtraPictures ||
      (HasSequenceHeader(*format) &&
       !within(record.sequenceHeaderSize, kMinSequenceHeaderSize, sizeof record.sequenceHeader))) {
    return E_INVALIDARG;
  }

  const std::optional<SequenceHeader> sequence = ParseSequenceHeader(
      {*format, static_cast<int>(record.width), static_cast<int>(record.height), static_cast<int>(record.frameRate)},
      ByteSpan(record.sequenceHeader, kMinSequenceHeaderSize));
  if (!sequence) return DEC_E_BAD_BITSTREAM;

  handle.decoder = std::make_unique<Decoder>(*common, *sequence);
  handle.totals = {};
  CodecAddRef(handle);
  return S_OK;
}

// Leaves the reference count and the totals alone. The handle can be opened again, since open then
// finds no decoder in its way.
Status WmvClose(WmvHandle& handle) {
  handle.decoder.reset();
  return S_OK;
}

// A damaged picture is skipped without a word.
Status WmvDecode(WmvHandle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                 uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input || !data || !dropped) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;

  // Cleared after the checks above, so a call refused there leaves the host's variables untouched.
  consumed = decoded = *dropped = flags = 0;
  const Outcome outcome = handle.decoder->DecodeFrame({data, size}, input->timestamp);
  // Reports zero bytes consumed, so the host can release a frame and offer the same packet again.
  // Returning ahead of the totals keeps that packet from being counted twice.
  if (outcome == Outcome::kNoFreeFrame) return DEC_E_NO_FREE_FRAME;
  // Draining after the decoding lets the last picture out too. It happens even if this packet gave
  // no picture.
  if ((input->flags & kInputEndOfStream) != 0) handle.decoder->Drain();

  // A damaged packet still counts as consumed in full and enters the totals, with decoded at 0.
  consumed = size;
  decoded = outcome == Outcome::kDecoded;
  handle.totals.AddPacket(size, decoded, input->timestamp.time);
  return S_OK;
}

Status WmvFlush(WmvHandle& handle, FlushFlags /*flags*/) {
  handle.totals = {};
  if (handle.decoder) handle.decoder->Flush();
  return S_OK;
}

Status WmvGetFrame(WmvHandle& handle, uint32_t nonZero, FrameDescriptor* descriptor) {
  if (!descriptor || nonZero == 0) return E_INVALIDARG;
  if (!handle.decoder) return E_FAIL;
  const std::optional<OutputPicture> picture = handle.decoder->output().FetchOutputFrame(handle.decoder->frameRate());
  if (!picture) return E_FAIL;

  const SequenceHeader& sequence = handle.decoder->sequence();
  descriptor->picture = picture->frame;
  descriptor->matrix = kYuvBt601;
  descriptor->timestamp.present = 1;
  descriptor->timestamp.timeScale = picture->timeScale;
  descriptor->timestamp.time = picture->time;
  DescribePlanes(*descriptor, Cropped420(picture->frame->shown(), sequence.width, sequence.height));
  // The picture's own dimensions serve as its aspect, unreduced: 640x480 gives 640:480, not 4:3.
  descriptor->aspectX = sequence.width;
  descriptor->aspectY = sequence.height;
  descriptor->progressiveSequence = 1;
  descriptor->topFieldFirst = 1;
  descriptor->progressiveFrame = 0;
  // Tells what the sequence header permits, not whether a B picture has come yet.
  descriptor->details.wmv.hasBPictures = sequence.maxBFrames > 0;
  descriptor->details.wmv.repeatCount = picture->frame->repeatCount;
  return S_OK;
}

Status WmvReleaseFrame(WmvHandle& handle, const FrameDescriptor* descriptor) {
  if (!descriptor) return E_INVALIDARG;
  if (handle.decoder) handle.decoder->output().Release(*descriptor);
  return S_OK;
}

// When the decoder has a frame rate of 0, the rate measured by the totals takes its place. A
// 640x480 stream at 25 reads "480p25 FPS".
StreamInfo DescribeStream(const Decoder& decoder, const StreamTotals& totals) {
  // By Format.
  constexpr const char* kFormatNames[] = {"Microsoft Mpeg4 V2", "Windows Media Video V1", "Windows Media Video V2",
                                          "Windows Media Video V3"};
  const SequenceHeader& sequence = decoder.sequence();
  StreamInfo info = {.size = sizeof info,
                     .width = static_cast<uint32_t>(sequence.width),
                     .height = static_cast<uint32_t>(sequence.height),
                     .decoderCode = static_cast<uint32_t>(decoder.pictureType()),
                     .bitRate = totals.BitRate()};
  const int frameRate = decoder.frameRate() != 0 ? decoder.frameRate() : static_cast<int>(totals.FramesPerSecond());
  FormatText(info.codecName, "%s", "WMV");
  FormatText(info.sizeText, "%dp%d FPS", sequence.height, frameRate);
  FormatText(info.profileName, "%s", kFormatNames[static_cast<int>(sequence.format)]);
  return info;
}

// The handle may be null for the extension list, which depends on no stream. The two answers about
// a stream need an open decoder.
Status WmvGetInfo(WmvHandle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  const InfoBuffer out{buffer, size, written};
  switch (id) {
    case kInfoExtensionList:
      return out.PutText(u".rcv;", InfoBuffer::Terminator::kCounted);
    case kInfoStreamInfo:
    case kParamDiscontinuity:
      if (!handle) return E_INVALIDARG;
      if (!handle->decoder) return E_UNEXPECTED;
      if (id == kInfoStreamInfo) return out.Put(DescribeStream(*handle->decoder, handle->totals));
      // Can yield 1 as well as 0 and 2, although WmvSetParam tells just zero from non-zero: the
      // decoder itself passes through 1 on its way from the key picture to the next anchor.
      return size == 0 ? E_POINTER : out.Put(handle->decoder->skipUntilKey());
    case kInfoBufferState:
    case kInfoReserved:
    case kParamReservedRefused:
    case kParamReservedZero:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

Status WmvSetParam(WmvHandle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (id != kParamDiscontinuity) return E_NOT_FOUND;
  if (!buffer || size == 0) return E_POINTER;
  // Without a decoder the value is dropped and the call still succeeds. A new decoder starts out
  // waiting for a key picture in either case.
  if (handle.decoder) handle.decoder->SetSkipUntilKey(LoadParam<uint8_t>(buffer, size) != 0);
  return S_OK;
}

}  // namespace
}  // namespace wmv

// Constant initialisation makes the table usable before dynamic initialisers run.
constinit const CodecBlock kWmvCodecBlock = {
    .createHandle = CodecCreateHandle<wmv::WmvHandle>,
    .open = kSlot<wmv::WmvOpen>,
    .close = kSlot<wmv::WmvClose>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<wmv::WmvDecode>,
    .decodeFromSource = NotImplementedStub,
    .flush = kSlot<wmv::WmvFlush>,
    .getFrame = kSlot<wmv::WmvGetFrame>,
    .releaseFrame = kSlot<wmv::WmvReleaseFrame>,
    .addRefFrame = NotImplementedStub,
    .getInfo = kSlot<wmv::WmvGetInfo>,
    .setParam = kSlot<wmv::WmvSetParam>,
    .probe = NotImplementedStub,
};

}  // namespace quobrin
