/*
 * Turns units into pictures. Header units change the state that later VOPs are decoded with; a VOP
 * takes a free picture, gets its time, and if admitted is decoded on the calling thread or by a
 * worker. The two newest references are kept, and the older goes to output when a new one arrives,
 * so that B-VOPs, appended at once, are shown before the reference that precedes them in the
 * stream. OutputOrder holds back a picture until it and those before it are complete.
 */
#include "mpeg4/decoder.h"

#include <algorithm>
#include <utility>

namespace quobrin::mpeg4 {
namespace {

constexpr uint32_t kOwnPictures = 3;  // Two references and the one being decoded.
constexpr uint32_t kMaxWorkers = 31;

// Such layers are decoded on the calling thread and at full size.
bool NeedsPlainDecoding(const Layer& layer) { return layer.sprite != SpriteMode::kNone || layer.dataPartitioned; }

FrameClass ClassOf(VopType type) {
  return type == VopType::kI ? kFrameClassKey : type == VopType::kB ? kFrameClassNonReference : kFrameClassReference;
}

}  // namespace

void OutputOrder::Append(PictureRef picture) {
  // Null when a reference arrives and there was none for it to replace, as after a flush.
  if (!picture) return;
  {
    const ScopedLock lock(lock_);
    waiting_.push_back(std::move(picture));
  }
  // Takes the lock itself, so the one above is released first. The call is needed because the
  // picture may have been completed before it was in the list.
  QueueComplete();
}

void OutputOrder::QueueComplete() {
  const ScopedLock lock(lock_);
  // Stops at the first unfinished picture: if B is done before A, nothing moves until A is done,
  // and then both go.
  while (!waiting_.empty() && waiting_.front()->rowsDone.Reached(Progress::kComplete)) {
    pool_.QueueOutput(waiting_.front());
    waiting_.erase(waiting_.begin());
  }
}

Mpeg4Decoder::Mpeg4Decoder(const Mpeg4OpenRecord& record)
    : pool_(record.common, static_cast<int>(record.common.extraPictures + record.threads + kOwnPictures)),
      output_(pool_),
      decider_(record.common),
      requestedScale_(mpeg4dsp::Scale::Of(record.common.scaleMode)),
      frameRate_(kDefaultFrameRate),
      vol_(Mpeg4MakeDefaultVol(record.width, record.height, record.timeIncrementResolution)),
      volFromOpen_(vol_.has_value()) {
  // With 0 or 1 threads there are no workers, and the caller's thread decodes.
  if (record.threads > 1) workers_.emplace(static_cast<int>(std::min(record.threads, kMaxWorkers)));
}

Mpeg4Decoder::~Mpeg4Decoder() {
  FlushReferences();
  pool_.WarnOfOutstandingFrames();
}

bool Mpeg4Decoder::DispatchStartCode(ByteSpan unit, const MediaTimestamp& timestamp) {
  BitReader bits(unit);
  const int code = static_cast<int>(bits.Read(8));
  if (code == kVopCode) return DispatchVop(bits, timestamp);
  if (IsVolCode(code)) {
    const auto vol = Mpeg4ParseVol(bits);
    if (vol) unservedLayer_ = vol->unserved;
    if (vol && !vol->unserved) ConfigureVol(*vol);
  } else if (code == kGovCode) {
    if (const auto seconds = Mpeg4ParseGov(bits)) clock_.SetSeconds(*seconds);
  } else if (code == kVoCode) {
    if (const auto vo = Mpeg4ParseVo(bits)) vo_ = *vo;
  } else if (code == kVosCode) {
    if (const auto profileAndLevel = Mpeg4ParseVos(bits)) profileAndLevel_ = profileAndLevel;
  }
  return true;
}

void Mpeg4Decoder::SetFrameRate(FrameRate rate) { frameRate_ = FrameRateOrDefault(rate); }

void Mpeg4Decoder::FlushReferences() {
  WaitForWorkers();
  // Already passed to the output when it became the forward reference, so only the backward one is
  // appended.
  forward_ = {};
  output_.Append(std::exchange(backward_, {}));
}

void Mpeg4Decoder::FlushOutput() {
  WaitForWorkers();
  pool_.FlushOutput();
}

void Mpeg4Decoder::ConfigureVol(const Mpeg4VolHeader& vol) {
  // The exchange stands first so that it always runs: the first header in the stream replaces a
  // layer made at Open, even an equal one.
  const bool newLayer = std::exchange(volFromOpen_, false) || !vol_ || vol_->layer != vol.layer;
  if (newLayer) {
    FlushReferences();
    clock_.ForgetFramePeriod();
    if (NeedsPlainDecoding(vol.layer)) workers_.reset();
  }
  // A header that is merely repeated leaves alone the rate that the host has set since.
  if (vol.ticksPerVop != 0 && (newLayer || vol.ticksPerVop != vol_->ticksPerVop)) {
    frameRate_ = {vol.layer.ticksPerSecond, vol.ticksPerVop};
  }
  vol_ = vol;
}

bool Mpeg4Decoder::DispatchVop(BitReader bits, const MediaTimestamp& timestamp) {
  const PictureRef picture = TakeFreePicture();
  if (!picture) return false;
  const auto header = vol_ ? Mpeg4ParseVopHeader(bits, vol_->layer) : std::nullopt;
  refused_ |= (!vol_ && unservedLayer_) || (header && header->unserved);
  if (!header || header->unserved) return true;

  // The unit comes again after a failed allocation, so the clock moves only at the end.
  VopClock clock = clock_;
  const VopTiming timing = clock.Advance(*header, vol_->layer.ticksPerSecond, timestamp);
  if (header->coded && Admit(header->type, timestamp)) {
    // ChooseScale may flush the references, so this must precede the reading of `backward_` below.
    picture->Allocate(vol_->layer, ChooseScale(header->type), header->type);
    if (header->type == VopType::kB) {
      Start({vol_->layer, *header, timing, bits, picture, forward_, backward_});
      output_.Append(picture);
    } else {
      Start({vol_->layer, *header, timing, bits, picture, backward_});
      // Start needs the old backward picture as its reference, so the exchange follows it. For I0
      // P3 B1 B2 P6, P3 releases I0, B1 and B2 go straight out, and P6 releases P3, which gives 0,
      // 1, 2, 3.
      forward_ = std::exchange(backward_, picture);
      output_.Append(forward_);
    }
  }
  clock_ = clock;
  lastType_ = header->type;
  return true;
}

// Stays at most one VOP ahead of the workers, and waits for more of them if the host could do nothing to make room.
PictureRef Mpeg4Decoder::TakeFreePicture() {
  // With 3 workers this waits for at most 3 unfinished VOPs, then 2, 1 and 0, until a picture is
  // free or the host has one to take. Without workers the loop is skipped.
  for (int unfinished = workers_ ? workers_->workers() : -1; unfinished >= 0; --unfinished) {
    workers_->WaitUntilAtMost(unfinished);
    if (pool_.GetFramePoolCount() > 0 || pool_.GetQueuedOutputCount() > 0) break;
  }
  return pool_.PopFree();
}

// Whether the host wants the VOP and its references are there.
bool Mpeg4Decoder::Admit(VopType type, const MediaTimestamp& timestamp) {
  if (decider_.Ask(ClassOf(type), timestamp).skip) {
    // Later VOPs would predict from the picture that is now missing. A skipped B-VOP is no
    // reference, so nothing is lost with it.
    if (type != VopType::kB) FlushReferences();
    return false;
  }
  return type == VopType::kI || (type == VopType::kB ? forward_ : backward_);
}

mpeg4dsp::Scale Mpeg4Decoder::ChooseScale(VopType type) {
  // Admit has made sure of a backward picture here. Prediction needs both at one scale, so only an
  // I-VOP can change it.
  if (type != VopType::kI) return backward_->scale;
  const mpeg4dsp::Scale scale = NeedsPlainDecoding(vol_->layer) ? mpeg4dsp::Scale() : requestedScale_;
  if (backward_ && backward_->scale != scale) FlushReferences();
  return scale;
}

PictureDescription Mpeg4Decoder::Describe(const Vop& vop) const {
  return {
      .type = vop.header.type,
      .width = vop.layer.width >> vop.picture->scale.x,
      .height = vop.layer.height >> vop.picture->scale.y,
      .aspectX = vol_->pixelWidth * vop.layer.width,
      .aspectY = vol_->pixelHeight * vop.layer.height,
      .topFieldFirst = vop.header.topFieldFirst,
      .colour = vo_,
      .timestamp = vop.timing.timestamp,
      .streamTime = vop.timing.streamTime,
      .frameRate = frameRate_,
  };
}

void Mpeg4Decoder::Start(Vop vop) {
  vop.picture->description = Describe(vop);
  if (!workers_) return DecodeVop(vop);

  // The unit's bytes are the caller's and may change before the worker runs, so the picture keeps
  // a copy. The new reader then resumes behind the header, which has been parsed already.
  const int64_t position = vop.bits.Position();
  vop.picture->codedData.assign(vop.bits.data().begin(), vop.bits.data().end());
  vop.bits = BitReader(vop.picture->codedData);
  vop.bits.Seek(position);
  workers_->Submit([this, vop = std::move(vop)](int /*worker*/) {
    DecodeVop(vop);
    output_.QueueComplete();
  });
}

void Mpeg4Decoder::WaitForWorkers() {
  if (workers_) workers_->WaitUntilIdle();
}

}  // namespace quobrin::mpeg4
