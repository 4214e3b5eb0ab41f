/*
 * Takes one packet from header to queued picture, keeping the previous and the golden picture as
 * references for later ones. The header is parsed against the stored one, the host may then skip
 * the frame, and otherwise a picture from the pool is decoded into and becomes a reference. A
 * refused header leaves the stored one and the references untouched.
 */
#include "vp6/decoder.h"

namespace quobrin::vp6 {
namespace {

// The previous frame, the golden frame and the one being decoded.
constexpr int kOwnFrames = 3;
constexpr int kLumaMargin = 32;

}  // namespace

Vp6Context::Vp6Context(const OpenRecord& record)
    : frames_(record, static_cast<int>(record.extraPictures) + kOwnFrames), decider_(record) {}

Vp6Context::~Vp6Context() {
  DropReferences();
  frames_.WarnOfOutstandingFrames();
}

Status Vp6Context::DecodePicture(ByteSpan data, const MediaTimestamp& timestamp) {
  latestWasInter_ = IsInterFrame(data);
  Vp6RangeDecoder coder;
  const std::optional<FrameHeader> header = Vp6ParseFrameHeader(data, header_, coder);
  if (!header) return DEC_E_NOT_SUPPORTED;
  if (header->mbColumns != header_.mbColumns || header->mbRows != header_.mbRows) DropReferences();
  header_ = *header;

  if (decider_.Ask(header_.golden ? kFrameClassKey : kFrameClassReference, timestamp).skip) {
    // Later inter frames would predict from a picture that was never decoded, so a skip shuts them
    // out until a key frame.
    DropReferences();
    latestWasSkipped_ = true;
    return S_OK;
  }
  if (header_.inter && !previous_) return E_UNEXPECTED;
  latestWasSkipped_ = false;

  const Vp6FramePool::Ref frame = frames_.PopFree();
  if (!frame) return DEC_E_NO_FREE_FRAME;
  frame->timestamp = timestamp;
  DecodeInto(frame, coder);

  // This must follow the decoding, which still reads the old references. A key frame sets both.
  previous_ = frame;
  if (header_.golden) golden_ = frame;
  frames_.QueueOutput(frame);
  return S_OK;
}

void Vp6Context::DropReferences() {
  previous_ = {};
  golden_ = {};
}

void Vp6Context::DecodeInto(const Vp6FramePool::Ref& frame, Vp6RangeDecoder& coder) {
  // A change of size has dropped the references, so it leads here too.
  if (!previous_) macroblocks_.Resize(header_.mbColumns, header_.mbRows);
  frame->samples.Allocate420({width(), height(), kLumaMargin});

  FramePlanes planes{frame->samples.planes()};
  if (header_.inter) {
    planes[kPrevious] = previous_->samples.planes();
    planes[kGolden] = golden_->samples.planes();
  }
  macroblocks_.DecodeFrame(header_, coder, planes, previous_ ? &previous_->samples.planes() : nullptr);
}

}  // namespace quobrin::vp6
