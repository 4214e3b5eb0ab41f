/*
 * Adapts the RealVideo G2 decoder to the table of functions through which the front calls a codec.
 * A handle is created empty, and Rvg2Open gives it a decoder. Rvg2Decode then feeds packets in,
 * and finished pictures wait in the decoder's output pool until Rvg2GetFrame takes them out and
 * Rvg2ReleaseFrame hands them back. The functions here check arguments and state, translate
 * records and leave the decoding to Rvg2Core.
 */
#include "rvg2/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "rvg2/decoder.h"

namespace quobrin {
namespace rvg2 {
namespace {

// The decoder is null before open and after close, and that is how the other functions recognise a
// handle that is not open.
struct Rvg2Handle : CodecHandle {
  std::unique_ptr<Rvg2Core> decoder;
  StreamTotals totals;
};

// All checks come before the first change, so a refused open leaves the handle as it was and may
// be tried again. A second open without a close in between gets E_UNEXPECTED.
Status Rvg2Open(Rvg2Handle& handle, const OpenRecord* record) {
  if (!record) return E_INVALIDARG;
  if (handle.decoder) return E_UNEXPECTED;
  std::optional<Rvg2OpenParams> params = ParseOpenRecord(WholeRecord<Rvg2OpenRecord>(*record));
  if (!params || record->extraPictures > kMaxExtraPictures) return E_FAIL;

  handle.decoder = std::make_unique<Rvg2Core>(*record, std::move(*params));
  handle.totals = {};
  ++handle.refCount;
  return S_OK;
}

// Closing a handle that is not open does nothing and succeeds. The totals remain until the next
// open clears them.
Status Rvg2Close(Rvg2Handle& handle) {
  handle.decoder.reset();
  return S_OK;
}

// lastSegment is an index, so 3 means four segments. A null list, or an index of kMaxSegments or
// more, gives a packet without segments. Either of two flags can announce the end of the stream.
Rvg2Packet MakePacket(const RealVideoDecodeInput& input, ByteSpan data) {
  const size_t segmentCount = input.segments && input.lastSegment < kMaxSegments ? input.lastSegment + 1 : 0;
  return {
      .data = data,
      .segments = {input.segments, segmentCount},
      .timestamp = input.common.timestamp,
      .outputPending = (input.packetFlags & kPacketOutputPending) != 0,
      .noOutput = (input.packetFlags & kPacketNoOutput) != 0,
      .endOfStream = (input.packetFlags & kPacketEndOfStream) != 0 || (input.common.flags & kInputEndOfStream) != 0};
}

// The whole packet is reported as consumed and decoded is left at 0, since pictures are fetched
// through Rvg2GetFrame. A packet that the decoder refuses still returns S_OK and shows only in
// flags.
Status Rvg2Decode(Rvg2Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                  uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input || !data || !dropped) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;

  consumed = size;
  decoded = *dropped = 0;
  handle.decoder->DecodePacket(MakePacket(WholeRecord<RealVideoDecodeInput>(*input), {data, size}));
  flags = handle.decoder->TakeRefusal() ? kDecodeRefused : 0;
  // Must follow DecodePacket, so that the pictures this packet brought out are counted with its
  // bytes.
  handle.totals.AddPacket(size, handle.decoder->output().TakeShownCount(), input->timestamp.time);
  return S_OK;
}

// Clearing the totals makes the bit rate and the frame rate start afresh after a flush. All kinds
// of flush are treated alike.
Status Rvg2Flush(Rvg2Handle& handle, FlushFlags /*flags*/) {
  if (!handle.decoder) return E_UNEXPECTED;
  handle.totals = {};
  handle.decoder->Flush();
  return S_OK;
}

// A closed handle and an empty queue both give E_FAIL, and the descriptor is then left untouched.
Status Rvg2GetFrame(Rvg2Handle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  if (nonZero == 0 || !frame) return E_INVALIDARG;
  Rvg2OutputPicture* const picture = handle.decoder ? handle.decoder->output().pool().PopOutput() : nullptr;
  if (!picture) return E_FAIL;

  frame->picture = picture;
  frame->matrix = kYuvBt601;
  frame->timestamp.present = picture->timestamp.present;
  frame->timestamp.timeScale = picture->timestamp.timeScale;
  frame->timestamp.time = picture->timestamp.time;
  DescribePlanes(*frame, picture->planes);
  // The widths and heights are those DescribePlanes has just filled in, so this must come after
  // it. Luma width to height as the picture's aspect means square samples.
  frame->aspectX = frame->widths[kY];
  frame->aspectY = frame->heights[kY];
  frame->progressiveSequence = 1;
  frame->topFieldFirst = 1;
  frame->progressiveFrame = 0;
  return S_OK;
}

// Unlike its neighbours, it answers E_INVALIDARG for a handle that is not open.
Status Rvg2ReleaseFrame(Rvg2Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !handle.decoder) return E_INVALIDARG;
  handle.decoder->output().pool().ReleaseFrame(*frame);
  return S_OK;
}

Status Rvg2AddRefFrame(Rvg2Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !frame->picture) return E_INVALIDARG;
  return handle.decoder ? handle.decoder->output().pool().AddRefFrame(*frame) : E_UNEXPECTED;
}

const char* ProfileName(Rvg2Format format) {
  if (format == Rvg2Format::kH263) return "H.263+";
  return format == Rvg2Format::kVersion21 ? "Real Video 2 Version 2.1" : "Real Video 2 Version 2.2";
}

BufferStateInfo DescribeBuffers(const Rvg2OutputPool& pool) {
  return {.size = sizeof(BufferStateInfo),
          .decoderConstants = {1, 0},
          .queuedPictures = pool.GetQueuedOutputCount(),
          .freePictures = pool.GetFramePoolCount()};
}

// The frame rate is cut to a whole number: 240 lines at 29.97 frames a second read "240p29 FPS".
StreamInfo DescribeStream(const Rvg2Core& decoder, const StreamTotals& totals) {
  const PictureSize size = decoder.params().size;
  StreamInfo info{.size = sizeof info,
                  .width = static_cast<uint32_t>(size.width),
                  .height = static_cast<uint32_t>(size.height),
                  .decoderCode = static_cast<uint32_t>(decoder.latestType()),
                  .bitRate = totals.BitRate()};
  FormatText(info.codecName, "%s", "RVG2");
  FormatText(info.sizeText, "%dp%d FPS", size.height, static_cast<int>(totals.FramesPerSecond()));
  FormatText(info.profileName, "%s", ProfileName(decoder.params().format));
  return info;
}

// The handle may be null, because the extension list can be asked for without one; only the two
// queries about a stream need an open decoder. Ids that are known but not offered give E_NOTIMPL,
// and unknown ones E_NOT_FOUND. The buffer is checked before the id, so a null one gives E_POINTER
// for any id.
Status Rvg2GetInfo(Rvg2Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  const InfoBuffer out{buffer, size, written};
  switch (id) {
    case kInfoBufferState:
    case kInfoStreamInfo:
      if (!handle) return E_INVALIDARG;
      if (!handle->decoder) return E_UNEXPECTED;
      return id == kInfoBufferState ? out.Put(DescribeBuffers(handle->decoder->output().pool()))
                                    : out.Put(DescribeStream(*handle->decoder, handle->totals));
    case kInfoExtensionList:
      return out.PutText(u".rv;", InfoBuffer::Terminator::kCounted);
    case kInfoReserved:
    case kParamDiscontinuity:
    case kParamReservedRefused:
    case kParamReservedZero:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

// There are no parameters to set, so every id is unknown.
Status Rvg2SetParam(CodecHandle& /*handle*/, uint32_t /*id*/, const void* /*buffer*/, uint32_t /*size*/) {
  return E_NOT_FOUND;
}

}  // namespace
}  // namespace rvg2

// Operations this codec lacks point to a stub instead of being null. Because of constinit the
// table is complete before any dynamic initialisation runs.
constinit const CodecBlock kRvg2CodecBlock = {
    .createHandle = CodecCreateHandle<rvg2::Rvg2Handle>,
    .open = kSlot<rvg2::Rvg2Open>,
    .close = kSlot<rvg2::Rvg2Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<rvg2::Rvg2Decode>,
    .decodeFromSource = NotImplementedStub,
    .flush = kSlot<rvg2::Rvg2Flush>,
    .getFrame = kSlot<rvg2::Rvg2GetFrame>,
    .releaseFrame = kSlot<rvg2::Rvg2ReleaseFrame>,
    .addRefFrame = kSlot<rvg2::Rvg2AddRefFrame>,
    .getInfo = kSlot<rvg2::Rvg2GetInfo>,
    .setParam = rvg2::Rvg2SetParam,
    .probe = NotImplementedStub,
};

}  // namespace quobrin
