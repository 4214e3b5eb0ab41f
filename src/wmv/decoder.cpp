#include "wmv/decoder.h"

#include <algorithm>
#include <utility>

#include "wmv/intrax8/picture.h"
#include "wmv/macroblock.h"
#include "wmv/msmpeg4/p_picture.h"
#include "wmv/wmv3/pictures.h"

namespace quobrin::wmv {
namespace {

constexpr FrameClass ClassOf(PictureType type) {
  if (type == PictureType::kI) return kFrameClassKey;
  return IsAnchor(type) ? kFrameClassReference : kFrameClassNonReference;
}

// The order of the tests matters: the X8 flag decides before type and format do, and intra
// pictures share one path across formats. What is left on the last line and is not P is a B
// picture of WMV3.
bool DecodePicture(const PictureJob& job, BitReader& bits) {
  if (job.header.x8Picture) return DecodeX8Picture(job, bits);
  if (IsIntra(job.header.type)) return DecodeIPicture(job, bits);
  if (job.sequence.format != Format::kWmv3) return DecodeMsMpeg4PPicture(job, bits);
  return job.header.type == PictureType::kP ? DecodeWmv3PPicture(job, bits) : DecodeWmv3BPicture(job, bits);
}

}  // namespace

Decoder::Decoder(const OpenRecord& record, const SequenceHeader& sequence)
    : sequence_(sequence),
      decider_(record),
      output_(record),
      workspace_(sequence),
      state_(sequence),
      frameRate_(sequence.frameRate) {}

Outcome Decoder::DecodeFrame(ByteSpan packet, const MediaTimestamp& timestamp) {
  // The outcome is kNoPicture even here, although skipping may release the held anchor to the
  // output.
  if (packet.size() == 1) SkipFrame();
  if (packet.size() <= 1 || output_.draining()) return Outcome::kNoPicture;

  BitReader bits(packet);
  StreamState state = state_;
  const std::optional<PictureHeader> header = ParsePictureHeader(bits, sequence_, state);
  if (!header) return Outcome::kNoPicture;
  const PictureType type = header->type;

  // A picture that cannot be decoded still updates the state, because later headers are parsed
  // against it.
  if (!CanDecode(*header)) {
    Commit(state, type);
    return Outcome::kNoPicture;
  }
  const FrameDecision decision = decider_.Ask(ClassOf(type), timestamp);
  if (decision.skip) {
    // Commit goes first, since DropPictures may set the picture type back.
    Commit(state, type);
    if (IsAnchor(type)) DropPictures();  // The pictures that predict from it are lost too.
    return Outcome::kNoPicture;
  }

  // All that can fail for want of memory comes before the first change.
  const FrameRef frame = output_.PopFree();
  if (!frame) return Outcome::kNoFreeFrame;
  frame->Begin(sequence_, *header, timestamp);
  // CanDecode has made sure that a P picture has an anchor. DecodeAnchor repeats this test on the
  // same anchor, so the buffer is there when it fills it.
  if (type == PictureType::kP && AdaptedReference::IsNeeded(*header, *anchor_)) adapted_.Allocate(sequence_);

  Commit(state, type);
  // A level above the maximum leaves the speed as it was.
  if (decision.level <= SpeedMask::kMaxLevel) speed_ = SpeedMask::ForLevel(decision.level);
  // For pictures coded as I0 P3 B1 B2 P6, P3 releases I0, B1 and B2 are pushed at once, and P6
  // releases P3, so the output is I0 B1 B2 P3.
  if (IsAnchor(type)) return DecodeAnchor(*header, frame, bits) ? Outcome::kDecoded : Outcome::kNoPicture;
  if (!DecodeSamples(*header, *frame, bits)) return Outcome::kNoPicture;
  output_.Push(frame);
  return Outcome::kDecoded;
}

void Decoder::Drain() {
  // The exchange clears the flag, so a second drain cannot push the same anchor again.
  if (std::exchange(anchorPending_, false)) output_.Push(anchor_);
  output_.Drain();
}

void Decoder::Flush() {
  DropPictures();
  output_.RestartClock();
}

void Decoder::DropPictures() {
  output_.Flush();
  forward_ = {};
  anchor_ = {};
  anchorPending_ = false;
  skipUntilKey_ = KeyWait::kKeyPicture;
  if (sequence_.format == Format::kWmv3) pictureType_ = PictureType::kI;
}

// A packet of one byte stands for a P picture that equals the last anchor.
void Decoder::SkipFrame() {
  if (!anchor_) return;
  if (sequence_.maxBFrames == 0) {
    // The anchor is normally still held back, so the host sees the full count when it fetches the
    // frame.
    ++anchor_->repeatCount;
  } else {
    RetireAnchor();
    pictureType_ = PictureType::kP;
  }
}

// Before WMV3 a header may claim a B picture too, but never finds a forward reference.
bool Decoder::CanDecode(const PictureHeader& header) const {
  const auto fits = [&](const FrameRef& reference) { return reference && reference->geometry() == header.geometry; };
  switch (header.type) {
    case PictureType::kI:
      return true;
    case PictureType::kP:
      return skipUntilKey_ != KeyWait::kKeyPicture && fits(anchor_);
    case PictureType::kB:
      return skipUntilKey_ == KeyWait::kNone && fits(forward_.frame) && fits(anchor_);
    case PictureType::kBi:
      return skipUntilKey_ == KeyWait::kNone;
  }
  return false;
}

void Decoder::Commit(const StreamState& state, PictureType type) {
  state_ = state;
  frameRate_ = state.frameRate;
  pictureType_ = type;
}

// Shows the last anchor. Until another replaces it, B pictures have it on both sides, without motion.
void Decoder::RetireAnchor() {
  if (std::exchange(anchorPending_, false)) output_.Push(anchor_);
  forward_ = anchor_ ? Reference{anchor_, anchor_->coded()} : Reference();
  if (sequence_.maxBFrames > 0) std::ranges::fill(workspace_.directVectors, MotionVector());
}

bool Decoder::DecodeAnchor(const PictureHeader& header, const FrameRef& frame, BitReader& bits) {
  skipUntilKey_ = skipUntilKey_ == KeyWait::kKeyPicture ? KeyWait::kNextAnchor : KeyWait::kNone;
  RetireAnchor();
  if (header.type == PictureType::kP && AdaptedReference::IsNeeded(header, *anchor_)) {
    // Replaces just the samples; the frame stays the unadapted anchor, whose geometry CanDecode
    // compares.
    forward_.planes = adapted_.Make(header, *anchor_);
  }

  const bool decoded = DecodeSamples(header, *frame, bits);
  if (decoded) {
    anchor_ = frame;
    anchorPending_ = true;
  } else {
    // Pushes nothing, because the first call has already cleared the pending flag.
    RetireAnchor();  // Forgets what the damaged picture has made of the reference and the vectors.
  }
  if (sequence_.maxBFrames == 0) forward_ = {};  // Only B pictures would need it.

  // The extension follows the samples, so it can be read only where a successful decoding has left
  // the reader.
  if (decoded && header.type == PictureType::kI && sequence_.format == Format::kMsMpeg4V2) {
    ParsePictureExtension(bits, sequence_, state_);
    frameRate_ = state_.frameRate;
  }
  return decoded;
}

bool Decoder::DecodeSamples(const PictureHeader& header, Frame& frame, BitReader& bits) {
  // Taken before the new frame becomes the anchor, so this is still the previous one, or empty
  // planes for a first picture.
  const Planes backward = anchor_ ? anchor_->coded() : Planes();
  const PictureJob job = {sequence_, header, speed_, workspace_, frame.coded(), forward_.planes, backward};
  if (!DecodePicture(job, bits)) return false;
  frame.RenderForDisplay();
  return true;
}

}  // namespace quobrin::wmv
