/*
 * Adapts one Vp8Decoder to the function table at the end, which is how callers reach it. Each
 * function checks its arguments, forwards to the decoder in the handle and turns the result into a
 * status code. Open creates the decoder and Close destroys it. In between, Decode may queue a
 * picture, GetFrame pops it for the host, and ReleaseFrame hands it back to the same frame queue.
 */
#include "vp8/codec_block.h"

#include <memory>

#include "common/host_records.h"
#include "vp8/decoder.h"

namespace quobrin {
namespace vp8 {
namespace {

struct Vp8Handle : CodecHandle {
  std::unique_ptr<Vp8Decoder> decoder;
};

Status Vp8Open(Vp8Handle& handle, const OpenRecord* record) {
  if (!record || !HasLockCallbacks(*record)) return E_INVALIDARG;
  // A second Open without a Close is refused, so a running decoder is not replaced. If
  // construction throws, the pointer stays empty and Open can be tried again.
  if (handle.decoder) return E_UNEXPECTED;
  handle.decoder = std::make_unique<Vp8Decoder>(WholeRecord<Vp8OpenRecord>(*record));
  return S_OK;
}

// Resetting an empty pointer does nothing, so closing twice, or before Open, also succeeds.
Status Vp8Close(Vp8Handle& handle) {
  handle.decoder.reset();
  return S_OK;
}

Status Vp8Decode(Vp8Handle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size, uint32_t& consumed,
                 uint32_t& decoded, uint32_t* dropped, uint32_t& /*flags*/) {
  // Null data is refused even with size 0. An empty input needs a non-null pointer to reach the
  // decoder, where it stands for a lost frame or ends a run of fragments.
  if (!input || !data || !dropped) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;

  consumed = decoded = *dropped = 0;
  // Vp8Decoder::Decode requires a free picture. The counts are already zero here, so the host sees
  // that nothing was consumed.
  if (handle.decoder->frames().GetFramePoolCount() == 0) return DEC_E_NO_FREE_FRAME;

  consumed = size;
  *dropped = 1;  // Stays so if memory runs out.
  const Outcome outcome = handle.decoder->Decode({data, size}, input->timestamp);
  // Accepted gives decoded 1 and dropped 0; skipped gives 0 and 1 with S_OK; failed gives 0 and 1
  // with E_FAIL. A stored fragment counts as decoded too.
  decoded = outcome == Outcome::kAccepted;
  *dropped -= decoded;
  return outcome == Outcome::kFailed ? E_FAIL : S_OK;
}

// Once a first key frame size is known, this also makes the decoder skip inter frames until the
// next key frame.
Status Vp8Flush(Vp8Handle& handle, FlushFlags /*flags*/) {
  if (!handle.decoder) return E_UNEXPECTED;
  handle.decoder->Flush();
  return S_OK;
}

Status Vp8GetFrame(Vp8Handle& handle, uint32_t /*nonZero*/, FrameDescriptor* frame) {
  if (!frame) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;
  Vp8OutputFrame* const picture = handle.decoder->frames().PopOutput();
  if (!picture) return E_FAIL;

  frame->picture = picture;
  frame->matrix = kYuvBt601;
  frame->timestamp.present = 1;
  frame->timestamp.time = picture->time;
  const Planes& planes = picture->samples.planes();
  // The samples were allocated at libvpx's display size, so the crop is the whole luma plane.
  DescribePlanes(*frame, Cropped420(planes, planes[kY].width, planes[kY].height));
  // The aspect ratio is the picture's own size, so 640x480 gives 640:480, which means square
  // pixels.
  frame->aspectX = frame->widths[kY];
  frame->aspectY = frame->heights[kY];
  frame->progressiveSequence = 1;
  frame->topFieldFirst = 0;
  return S_OK;
}

Status Vp8ReleaseFrame(Vp8Handle& handle, const FrameDescriptor* frame) {
  if (!frame || !handle.decoder) return E_INVALIDARG;
  handle.decoder->frames().ReleaseFrame(*frame);
  return S_OK;
}

Status Vp8AddRefFrame(Vp8Handle& handle, const FrameDescriptor* frame) {
  if (!frame) return E_POINTER;
  return handle.decoder ? handle.decoder->frames().AddRefFrame(*frame) : E_UNEXPECTED;
}

// Writes the size and the codec's name only; the rest of the host's record stays as it is.
Status PutStreamInfo(const Vp8Decoder& decoder, const InfoBuffer& out) {
  if (out.size != sizeof(StreamInfo)) return E_INVALIDARG;
  // Loading the host's record first lets Put write back the fields that are not set here.
  auto info = LoadParam<StreamInfo>(out.data, out.size);
  info.size = sizeof info;
  info.width = decoder.firstSize().width;
  info.height = decoder.firstSize().height;
  FormatText(info.codecName, "%s", "VP8");
  out.Put(info);
  // The record is written even before the first key frame, with a zero size and an error status.
  // Later changes of size do not show here.
  return info.width == 0 || info.height == 0 ? E_UNEXPECTED : S_OK;
}

Status Vp8GetInfo(Vp8Handle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (!handle || !buffer || !written) return E_INVALIDARG;
  if (!handle->decoder) return E_UNEXPECTED;
  Vp8Decoder& decoder = *handle->decoder;
  const InfoBuffer out{buffer, size, written};

  switch (id) {
    case kInfoBufferState:
      return out.PutExact(BufferStateInfo{.size = sizeof(BufferStateInfo),
                                          .decoderConstants = {1, 0},
                                          .queuedPictures = decoder.frames().GetQueuedOutputCount(),
                                          .freePictures = decoder.frames().GetFramePoolCount()});
    case kInfoStreamInfo:
      return PutStreamInfo(decoder, out);
    case kParamDiscontinuity:
      // Reads 1 while the decoder waits for a key frame.
      return out.PutExact(uint32_t{decoder.waitingForKey()});
    default:
      return E_NOT_FOUND;
  }
}

Status Vp8SetParam(Vp8Handle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (!buffer) return E_INVALIDARG;
  if (!handle.decoder) return E_UNEXPECTED;

  switch (id) {
    case kParamPostProcess:
      // No post-processing settings are taken: the size only decides which error the host gets.
      return size == sizeof(Vp8PostProcessParams) ? E_UNEXPECTED : E_INVALIDARG;
    case kParamDiscontinuity:
      if (size != sizeof(uint32_t)) return E_INVALIDARG;
      // Zero is accepted but does not end a wait that has begun. Before the first key frame size
      // is known, a nonzero value starts none.
      if (LoadParam<uint32_t>(buffer, size) != 0) handle.decoder->DropUntilKey();
      return S_OK;
    default:
      return E_NOT_FOUND;
  }
}

}  // namespace
}  // namespace vp8

// Neither Open nor AddRef counts, so the first Release frees the handle.
constinit const CodecBlock kVp8CodecBlock = {
    .createHandle = CodecCreateHandle<vp8::Vp8Handle>,
    .open = kSlot<vp8::Vp8Open>,
    .close = kSlot<vp8::Vp8Close>,
    .release = CodecRelease,
    .addRef = ReturnZeroStub,
    .decode = kSlot<vp8::Vp8Decode>,
    .decodeFromSource = NotImplementedStub,
    .flush = kSlot<vp8::Vp8Flush>,
    .getFrame = kSlot<vp8::Vp8GetFrame>,
    .releaseFrame = kSlot<vp8::Vp8ReleaseFrame>,
    .addRefFrame = kSlot<vp8::Vp8AddRefFrame>,
    .getInfo = kSlot<vp8::Vp8GetInfo>,
    .setParam = kSlot<vp8::Vp8SetParam>,
    .probe = NotImplementedStub,
};

}  // namespace quobrin
