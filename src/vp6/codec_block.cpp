/*
 * Puts a VP6 decoder behind the `CodecBlock` table of functions, turning calls on a handle into
 * calls on a `Vp6Context`. Opening creates the context; before that, and again after a close, the
 * calls that need it answer E_UNEXPECTED. Packets go in through decode, which queues a finished
 * picture, then getFrame takes it off the queue and the host gives it back through releaseFrame.
 * Pointer arguments are checked before the context, so a null one is reported as such even on a
 * closed handle.
 */
#include "vp6/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "vp6/decoder.h"

namespace quobrin {
namespace vp6 {
namespace {

struct Vp6Handle : CodecHandle {
  std::unique_ptr<Vp6Context> context;
  StreamTotals totals;
};

// Lock callbacks are optional here: without all four, the pool is not locked.
Status Vp6Open(Vp6Handle& handle, const OpenRecord* record) {
  // The bound is checked before the context casts the count to int and adds the pictures it needs
  // for itself.
  if (!record || record->extraPictures > kMaxExtraPictures) return E_INVALIDARG;
  if (handle.context) return E_UNEXPECTED;
  // Totals restart here and not on close, so a reopened handle counts its new stream from nothing.
  handle.totals = {};
  handle.context = std::make_unique<Vp6Context>(*record);
  return S_OK;
}

// A second close does nothing and still answers S_OK.
Status Vp6Close(Vp6Handle& handle) {
  handle.context.reset();
  return S_OK;
}

Status Vp6Decode(Vp6Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                 uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input || !data || !dropped) return E_INVALIDARG;
  if (!handle.context) return E_UNEXPECTED;

  consumed = decoded = *dropped = 0;
  const Status status = handle.context->DecodePicture({data, size}, input->timestamp);
  // With no free picture nothing is consumed, so the host can release a frame and offer the same
  // packet again. Every other result, errors included, takes the whole packet and counts it in the
  // totals.
  if (status == DEC_E_NO_FREE_FRAME) return status;

  consumed = size;
  if (status == DEC_E_NOT_SUPPORTED) flags = kDecodeRefused;
  // A skipped frame also returns S_OK, so the status alone does not tell whether a picture was
  // queued.
  decoded = status == S_OK && !handle.context->latestWasSkipped();
  handle.totals.AddPacket(size, decoded, input->timestamp.time);
  return status;
}

Status Vp6Flush(Vp6Handle& handle, FlushFlags flags) {
  if (!handle.context) return E_UNEXPECTED;
  // The two parts are independent: flushing the output alone keeps the references, and inter
  // frames go on decoding.
  if (Includes(flags, kFlushReferences)) handle.context->DropReferences();
  if (Includes(flags, kFlushOutput)) handle.context->frames().FlushOutput();
  return S_OK;
}

Status Vp6GetFrame(Vp6Handle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  if (nonZero == 0 || !frame) return E_INVALIDARG;
  if (!handle.context) return E_UNEXPECTED;
  Vp6Frame* const picture = handle.context->frames().PopOutput();
  if (!picture) return E_FAIL;

  frame->picture = picture;
  frame->matrix = kYuvBt601;
  frame->timestamp = picture->timestamp;
  DescribePlanes(*frame, picture->samples.planes());
  // The aspect is the luma size itself, such as 640:480, which amounts to square samples.
  frame->aspectX = frame->widths[kY];
  frame->aspectY = frame->heights[kY];
  frame->progressiveSequence = 1;
  frame->topFieldFirst = 0;
  frame->progressiveFrame = 1;
  return S_OK;
}

Status Vp6ReleaseFrame(Vp6Handle& handle, const FrameDescriptor* frame) {
  if (!frame) return E_INVALIDARG;
  return handle.context ? handle.context->frames().ReleaseFrame(*frame) : E_UNEXPECTED;
}

Status Vp6AddRefFrame(Vp6Handle& handle, const FrameDescriptor* frame) {
  if (!frame) return E_INVALIDARG;
  return handle.context ? handle.context->frames().AddRefFrame(*frame) : E_UNEXPECTED;
}

// Fills the buffer even before a key frame has given a size; the width is then 0 and the result
// E_UNEXPECTED. Sizes are whole macroblocks, so 40 columns report a width of 640.
Status PutStreamInfo(const Vp6Context& context, const StreamTotals& totals, const InfoBuffer& out) {
  StreamInfo info{.size = sizeof info,
                  .width = static_cast<uint32_t>(context.width()),
                  .height = static_cast<uint32_t>(context.height()),
                  .decoderCode = context.latestWasInter(),
                  .bitRate = totals.BitRate()};
  FormatText(info.codecName, "%s", "VP62");
  // A height of 480 at 29.97 frames a second reads "480p29 FPS", as the cast drops the fraction.
  FormatText(info.sizeText, "%dp%d FPS", context.height(), static_cast<int>(totals.FramesPerSecond()));
  FormatText(info.profileName, "%s", "On2 VP62");
  if (const Status status = out.Put(info); Failed(status)) return status;
  return info.width == 0 ? E_UNEXPECTED : S_OK;
}

// Takes a pointer where the other calls here take a reference, as the extension list can be asked
// for without a handle.
Status Vp6GetInfo(Vp6Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!buffer) return E_POINTER;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoExtensionList:
      return out.PutText(u".vp6;", InfoBuffer::Terminator::kCounted);
    case kInfoStreamInfo:
    case kParamDiscontinuity:
      if (!handle) return E_INVALIDARG;
      if (!handle->context) return E_UNEXPECTED;
      if (id == kInfoStreamInfo) return PutStreamInfo(*handle->context, handle->totals, out);
      return size == 0 ? E_POINTER : out.Put(uint32_t{handle->context->latestWasSkipped()});
    case kInfoBufferState:
    case kInfoReserved:
    case kParamReservedRefused:
    case kParamReservedZero:
      return E_NOTIMPL;
    default:
      return E_NOT_FOUND;
  }
}

Status Vp6SetParam(Vp6Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (id != kParamDiscontinuity) return E_NOT_FOUND;
  if (!buffer || size == 0) return E_POINTER;
  if (!handle.context) return E_UNEXPECTED;
  // Any nonzero value shuts out inter frames until a key frame arrives; zero changes nothing.
  if (LoadParam<uint32_t>(buffer, size) != 0) handle.context->DropReferences();
  return S_OK;
}

}  // namespace
}  // namespace vp6

constinit const CodecBlock kVp6CodecBlock = {
    .createHandle = CodecCreateHandle<vp6::Vp6Handle>,
    .open = kSlot<vp6::Vp6Open>,
    .close = kSlot<vp6::Vp6Close>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<vp6::Vp6Decode>,
    .decodeFromSource = NotImplementedStub,
    .flush = kSlot<vp6::Vp6Flush>,
    .getFrame = kSlot<vp6::Vp6GetFrame>,
    .releaseFrame = kSlot<vp6::Vp6ReleaseFrame>,
    .addRefFrame = kSlot<vp6::Vp6AddRefFrame>,
    .getInfo = kSlot<vp6::Vp6GetInfo>,
    .setParam = kSlot<vp6::Vp6SetParam>,
    .probe = NotImplementedStub,
};

}  // namespace quobrin
