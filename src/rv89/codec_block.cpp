/*
 * Adapts Rv89Decoder to the table of functions through which the front drives a codec. Opening
 * checks the host's record and builds the decoder, and most other calls need that decoder and
 * refuse to work without it. Packets go in through the decode call, while finished pictures are
 * fetched separately from the decoder's pool and must be handed back to it. The handle also keeps
 * running totals of the packets, from which the stream information is made.
 */
#include "rv89/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "rv89/decoder.h"

namespace quobrin {
namespace rv89 {
namespace {

// The decoder is null before a successful open and after a close.
struct Rv89Handle : CodecHandle {
  std::unique_ptr<Rv89Decoder> decoder;
  StreamTotals totals;
};

Status Rv89Open(Rv89Handle& handle, const OpenRecord* common) {
  if (!common || !HasLockCallbacks(*common)) return E_INVALIDARG;
  if (static_cast<int32_t>(common->extraPictures) > static_cast<int32_t>(kMaxExtraPictures)) return E_INVALIDARG;
  // An open handle must be closed before it can be opened again.
  if (handle.decoder) return E_UNEXPECTED;

  const auto& record = WholeRecord<Rv89OpenRecord>(*common);
  const std::optional<Rv89Profile> profile = ParseProfile(record);
  if (!profile) return E_FAIL;
  auto decoder = std::make_unique<Rv89Decoder>(record, *profile);
  if (!decoder->HasWorkers()) return E_FAIL;

  // The handle changes only once nothing more can fail, so a refused open leaves it as it was.
  handle.decoder = std::move(decoder);
  handle.totals = {};
  ++handle.refCount;
  return S_OK;
}

// Leaves the reference that Rv89Open counted, and the totals, which the next open clears.
Status Rv89Close(Rv89Handle& handle) {
  handle.decoder.reset();
  return S_OK;
}

// Failures without a public code of their own, such as kFailed and kBadPictureSize, are reported
// as a bad bitstream.
Status PublicStatus(Rv89Status status) {
  switch (status) {
    case Rv89Status::kOk:
      return S_OK;
    case Rv89Status::kNoFreePicture:
      return DEC_E_NO_FREE_FRAME;
    case Rv89Status::kBadInput:
      return E_INVALIDARG;
    case Rv89Status::kNullArgument:
      return E_POINTER;
    case Rv89Status::kOutOfMemory:
      return E_OUTOFMEMORY;
    default:
      return DEC_E_BAD_BITSTREAM;
  }
}

// The decoded count is always 0.
Status Rv89Decode(Rv89Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                  uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input || !data || !dropped) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;

  decoded = *dropped = 0;
  const Rv89Status status =
      handle.decoder->DecodePacket(WholeRecord<RealVideoDecodeInput>(*input), {data, size}, *dropped);
  // PublicStatus has no case for this status, so the flag is what tells a refused picture from a
  // damaged one.
  if (status == Rv89Status::kUnsupportedPicture) flags = kDecodeRefused;
  // On any other status `consumed` keeps the caller's value. That matters for kNoFreePicture,
  // after which the host brings the same packet again.
  if (status == Rv89Status::kOk) {
    consumed = size;
    handle.totals.AddPacket(size, decoded, input->timestamp.time);
  }
  return PublicStatus(status);
}

Status Rv89Flush(Rv89Handle& handle, FlushFlags /*flags*/) {
  if (!handle.decoder) return E_UNEXPECTED;
  handle.totals = {};
  handle.decoder->Flush();
  return S_OK;
}

Status Rv89GetFrame(Rv89Handle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  if (nonZero == 0 || !frame) return E_INVALIDARG;
  // A missing decoder and an empty output queue look the same to the host: both give E_FAIL.
  Rv89Picture* const picture = handle.decoder ? handle.decoder->pool().PopOutput() : nullptr;
  if (!picture) return E_FAIL;

  const auto [width, height] = picture->header.size;
  // The host hands this pointer back through Rv89ReleaseFrame, which returns the picture to the
  // pool.
  frame->picture = picture;
  frame->codingType = static_cast<uint32_t>(picture->header.type);
  frame->matrix = kYuvBt601;
  frame->timestamp.present = picture->timestamp.present;
  frame->timestamp.timeScale = picture->timestamp.timeScale;
  frame->timestamp.time = picture->timestamp.time;
  DescribePlanes(*frame, Cropped420(picture->samples.planes(), width, height));
  // The ratio is the picture's own size, not reduced: 176x144 gives 176 to 144.
  frame->aspectX = width;
  frame->aspectY = height;
  frame->progressiveSequence = 1;
  frame->topFieldFirst = 1;
  frame->progressiveFrame = 0;
  return S_OK;
}

Status Rv89ReleaseFrame(Rv89Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !handle.decoder) return E_INVALIDARG;
  if (!frame->picture) return E_FAIL;
  handle.decoder->pool().ReleaseFrame(*frame);
  return S_OK;
}

// The size is the one given at open, so it does not follow a change of size in the picture
// headers.
StreamInfo DescribeStream(const Rv89Profile& profile, const StreamTotals& totals) {
  StreamInfo info = {.size = sizeof info, .bitRate = totals.BitRate()};
  info.width = profile.openSize().width;
  info.height = profile.openSize().height;
  FormatText(info.codecName, "%s", "RV89");
  FormatText(info.profileName, "%s", profile.isRv8 ? "Real Video 8" : "Real Video 9");
  // The text stays unset until the totals span some time, as a rate needs a duration. A height of
  // 240 at 15 pictures a second reads "240p15 FPS".
  if (totals.Seconds() != 0) FormatText(info.sizeText, "%dp%d FPS", info.height, totals.FramesPerSecond());
  return info;
}

// Takes a pointer, unlike its neighbours, so that a null handle gets E_POINTER, the same answer as
// a handle without a decoder.
Status Rv89GetInfo(Rv89Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!handle || !handle->decoder || !buffer || !written) return E_POINTER;
  Rv89Decoder& decoder = *handle->decoder;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoBufferState:
      return out.PutExact(BufferStateInfo{.size = sizeof(BufferStateInfo),
                                          .decoderConstants = {1, 0},
                                          .queuedPictures = decoder.pool().GetQueuedOutputCount(),
                                          .freePictures = decoder.pool().GetFramePoolCount()});
    case kInfoStreamInfo:
      return out.PutExact(DescribeStream(decoder.profile(), handle->totals));
    case kInfoExtensionList:
      return out.PutText(u".rv", InfoBuffer::Terminator::kUncounted);
    case kParamDiscontinuity:
      // Reads 1 while the decoder holds no references, as after Rv89SetParam has dropped them.
      return out.PutExact(uint32_t{!decoder.HasReferences()});
    // These ids are known but have no answer, which sets them apart from the unknown ones below.
    case kInfoReserved:
    case kParamReservedRefused:
    case kParamReservedZero:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

// The value is not read: even a 0 is a discontinuity.
Status Rv89SetParam(Rv89Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (id != kParamDiscontinuity) return E_NOT_FOUND;
  if (!buffer || size == 0) return E_POINTER;
  if (handle.decoder) handle.decoder->DropReferences();
  return S_OK;
}

}  // namespace
}  // namespace rv89

// With constinit the table is ready before any start-up code runs, so other static initialisers
// may use it. The designators must keep the order of CodecBlock's members.
constinit const CodecBlock kRv89CodecBlock = {
    .createHandle = CodecCreateHandle<rv89::Rv89Handle>,
    .open = kSlot<rv89::Rv89Open>,
    .close = kSlot<rv89::Rv89Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<rv89::Rv89Decode>,
    .decodeFromSource = NotImplementedStub,
    .flush = kSlot<rv89::Rv89Flush>,
    .getFrame = kSlot<rv89::Rv89GetFrame>,
    .releaseFrame = kSlot<rv89::Rv89ReleaseFrame>,
    .addRefFrame = ReturnZeroStub,
    .getInfo = kSlot<rv89::Rv89GetInfo>,
    .setParam = kSlot<rv89::Rv89SetParam>,
    .probe = NotImplementedStub,
};

}  // namespace quobrin
