#include "mpeg2/decoder.h"

#include <algorithm>
#include <utility>

namespace quobrin::mpeg2 {
namespace {

constexpr uint32_t kOwnPictures = 3;  // Two references and the one being decoded.
constexpr uint32_t kMaxDecisionLevel = 9;

FrameClass ClassOf(PictureType type) {
  return type == PictureType::kI   ? kFrameClassKey
         : type == PictureType::kP ? kFrameClassReference
                                   : kFrameClassNonReference;
}

// A picture without a coding extension has one f_code for both components.
PictureCodingExtension CodingOf(const Headers& headers, bool isMpeg2) {
  if (isMpeg2 && headers.coding) return *headers.coding;
  PictureCodingExtension coding;
  for (const Direction direction : {kForward, kBackward}) {
    coding.fCode[direction][0] = coding.fCode[direction][1] = headers.picture->fCode[direction];
  }
  return coding;
}

}  // namespace

Mpeg2Context::Mpeg2Context(const Mpeg2OpenRecord& record)
    : pool_(record.common, static_cast<int>(record.common.extraPictures + kOwnPictures)),
      decider_(record.common),
      requestedScale_(record.common.scaleMode <= kScaleHalfBoth ? record.common.scaleMode
                                                                : DecodeScaleMode{kScaleFull}),
      activeScale_(requestedScale_),
      workers_(record.threads > 1 ? static_cast<int>(std::min<uint32_t>(record.threads, Mpeg2SliceWorkers::kMaxWorkers))
                                  : 0) {}

bool Mpeg2Context::Mpeg2DecodeUnit(ByteSpan unit, const MediaTimestamp& timestamp) {
  BitReader bits(unit);
  const int code = static_cast<int>(bits.Read(8));
  if (code >= kFirstSliceCode && code <= kLastSliceCode) {
    // The header stays pending until its first slice has started the picture. On failure it is
    // kept, so giving the same slice again retries.
    if (headers_.picture && !BeginFrameOrField()) return false;
    if (workers_.hasJob()) DecodeSlice(code, bits);
  } else if (code == kUserDataCode) {
    userData_.Mpeg2ParseUserData(unit);
  } else {
    refused_ |= code == kPictureCode && Mpeg2IsDPicture(bits);
    headers_.Parse(code, bits, timestamp);
  }
  return true;
}

void Mpeg2Context::DecodeSlice(int code, BitReader& bits) {
  const auto header = Mpeg2ParseSliceHeader(bits, code, current_->description.isMpeg2, current_->geometry().height);
  if (header) workers_.Mpeg2DispatchSlice(*header, bits);
}

bool Mpeg2Context::BeginFrameOrField() {
  workers_.Finish();
  if (current_ && current_->IsComplete()) Mpeg2StoreDecodedPicture();
  if (headers_.structure() == Structure::kFrame) current_ = {};  // A field that has lost its partner is not shown.

  if (current_) {
    BeginSecondField();
  } else if (!BeginFrame()) {
    return false;
  }
  headers_.ForgetPicture();
  return true;
}

void Mpeg2Context::BeginSecondField() {
  const bool isB = headers_.picture->type == PictureType::kB;
  if (isB ? LacksReferencesOfB() : current_->description.header.type == PictureType::kB) return;
  current_->duration += headers_.Mpeg2PictureDuration();
  Mpeg2StartPicture();
}

bool Mpeg2Context::BeginFrame() {
  const PictureType type = headers_.picture->type;
  if (type == PictureType::kB && LacksReferencesOfB()) {
    userData_.DropBPicture();
    return true;
  }
  const PictureRef picture = pool_.PopFree();
  if (!picture) return false;

  // Before the references move on, so that a failure can be retried.
  const DecodeScaleMode scale = type == PictureType::kI ? requestedScale_ : activeScale_;
  if (CanDecodeSequence()) {
    picture->AllocPlanes(Geometry::Of(headers_, scale));
    map_.Mpeg2ResetMbStatus(picture->geometry());
  }

  // Before Admit, which tests forward_ for a P picture: by now that is the newest reference.
  if (type != PictureType::kB) Mpeg2AdvanceReferences();
  if (!Admit(picture)) return true;
  if (std::exchange(activeScale_, scale) != scale) FlushReferences();
  if (CanDecodeSequence()) {
    Mpeg2SetupPicture(*picture);
    MakeCurrent(picture, false);
  } else {
    refused_ |= headers_.sequence.has_value();
  }
  return true;
}

// Whether the picture has its reference and the host wants it. If not, deals with what it leaves behind.
bool Mpeg2Context::Admit(const PictureRef& picture) {
  const PictureHeader& header = *headers_.picture;
  if (header.type == PictureType::kP && !forward_) {
    userData_.DropReference(headers_.structure());
    return false;
  }

  const FrameDecision decision = decider_.Ask(ClassOf(header.type), header.timestamp);
  if (!decision.skip) {
    // Level 0 turns fastB_ off, 1 to 9 turn it on, and a higher level leaves it as it was.
    if (decision.level <= kMaxDecisionLevel) fastB_ = decision.level > 0;
  } else if (header.type == PictureType::kB) {
    // Still made current, so that its second field finds it and its duration moves the clock on.
    MakeCurrent(picture, true);
  } else {
    FlushReferences();
    userData_.ReleaseHeld();
    userData_.DropReference(headers_.structure());
  }
  return !decision.skip;
}

void Mpeg2Context::Mpeg2SetupPicture(Mpeg2Picture& picture) const {
  const SequenceHeader& sequence = *headers_.sequence;
  const SequenceDisplayExtension wholePicture = {.width = static_cast<uint32_t>(sequence.width),
                                                 .height = static_cast<uint32_t>(sequence.height)};
  picture.description = {
      .isMpeg2 = headers_.extension.has_value(),
      .extension = headers_.extension.value_or(SequenceExtension()),
      .display = headers_.display.value_or(wholePicture),
      .aspectRatioCode = sequence.aspectRatioCode,
      .frameRateCode = sequence.frameRateCode,
      .bitRate = headers_.BitRate(),
      .gop = headers_.gop,
  };
}

void Mpeg2Context::MakeCurrent(const PictureRef& picture, bool skipped) {
  picture->skipped = skipped;
  picture->timestamp = headers_.picture->timestamp;
  picture->duration = headers_.Mpeg2PictureDuration();
  picture->field = FieldTick(headers_.Mpeg2FrameRate());
  picture->fieldsDecoded = 0;
  picture->userData.Reset();
  current_ = picture;
  Mpeg2StartPicture();
}

// For a frame, and for either field.
void Mpeg2Context::Mpeg2StartPicture() {
  Mpeg2Picture& picture = *current_;
  PictureDescription& description = picture.description;
  description.header = *headers_.picture;
  // A skipped picture has not been through Mpeg2SetupPicture, so its isMpeg2 may be left from an
  // earlier use. The presence of a coding extension then decides.
  description.coding = CodingOf(headers_, picture.skipped || description.isMpeg2);
  const Structure structure = description.coding.structure;

  if (picture.skipped) {
    userData_.DropBPicture();
  } else {
    userData_.GiveTo(picture.userData);
    const bool isB = description.header.type == PictureType::kB;
    // At half height a B picture's bottom field is only marked, not decoded. No other picture is
    // predicted from it.
    if (isB && picture.geometry().halfHeight && structure == Structure::kBottomField) {
      map_.MarkBottomField();
    } else {
      workers_.Begin(PictureJob(picture, {forward_.get(), backward_.get(), headers_.matrices, fastB_}, map_));
    }
  }
  // Also for a skipped picture, which would otherwise stay incomplete and never reach the clock.
  picture.fieldsDecoded += static_cast<int>(structure);
}

bool Mpeg2Context::CanDecodeSequence() const {
  return headers_.sequence &&
         (!headers_.extension || (headers_.extension->chromaFormat == kChroma420 && !headers_.extension->sizeExtended));
}

// The leading B pictures of a closed group need no forward reference.
bool Mpeg2Context::LacksReferencesOfB() const { return !(forward_ && backward_) && !headers_.ClosedGop(); }

void Mpeg2Context::Mpeg2StoreDecodedPicture() {
  const PictureRef picture = std::exchange(current_, {});
  ConcealLosses(*picture);
  if (picture->description.header.type == PictureType::kB) return QueueOutput(picture);
  userData_.ReleaseHeld();
  backward_ = picture;
}

// From the forward reference, which is the newest one unless this is a B picture. The leading B pictures of a closed
// group have only the backward one.
void Mpeg2Context::ConcealLosses(const Mpeg2Picture& picture) {
  if (!picture.skipped) map_.Mpeg2ConcealPicture(picture, forward_ ? forward_.get() : backward_.get());
}

// With the coded order I0 P3 B1 B2 P6, P3 queues I0 as it starts, B1 and B2 are queued as each is
// retired, and P6 then queues P3. This gives the display order 0, 1, 2, 3.
void Mpeg2Context::Mpeg2AdvanceReferences() {
  forward_ = std::exchange(backward_, {});
  QueueOutput(forward_);
}

void Mpeg2Context::Mpeg2FlushDecoder() {
  FlushReferences();
  headers_.ForgetPicture();
  // After the references, so that the pictures just queued still take their times from the running
  // clock.
  clock_.Restart();
}

void Mpeg2Context::FlushReferences() {
  workers_.Finish();
  // As in the middle of a stream, a field that has lost its partner is not shown.
  if (current_ && current_->IsComplete()) {
    ConcealLosses(*current_);
    QueueOutput(current_);
  }
  current_ = {};
  // After the current picture, which is shown first if it is a B picture. If it is a reference,
  // backward_ is already empty. The forward one was queued when it became that.
  QueueOutput(std::exchange(backward_, {}));
  forward_ = {};
  // With both references gone, the exemption that a closed group gives its B pictures must end, or
  // one could start with nothing to predict from.
  if (headers_.gop) headers_.gop->closed = false;
  userData_.ForgetCarried();
}

// A picture without a time of its own follows the one before.
void Mpeg2Context::QueueOutput(const PictureRef& picture) {
  if (!picture) return;
  picture->timestamp = clock_.Stamp(picture->timestamp);
  clock_.Advance(picture->duration, picture->field);
  // The clock has moved on even so: with untimed pictures of 40 ms from 0 and the second skipped,
  // the third still gets 80.
  if (picture->skipped) return;
  userData_.Deliver(picture->userData);
  pool_.QueueOutput(picture);
}

}  // namespace quobrin::mpeg2
