#include "vp8/decoder.h"

#include <algorithm>

#include "common/platform.h"

namespace quobrin::vp8 {
namespace {

constexpr int kMaxPictures = 10;
constexpr uint32_t kMaxThreads = 8;
// The modes, and up to eight partitions of tokens.
constexpr int kMaxFragments = 9;

}  // namespace

Vp8Decoder::Vp8Decoder(const Vp8OpenRecord& record)
    : frames_(record.common, std::clamp(static_cast<int32_t>(record.common.extraPictures), 1, kMaxPictures)),
      decider_(record.common),
      library_({std::min({record.threads, kMaxThreads, static_cast<uint32_t>(ProcessorCount())}), record.width,
                record.height},
               (record.flags & kVp8ErrorConcealment) != 0),
      fragmentMode_((record.flags & kVp8InputFragments) != 0) {}

Outcome Vp8Decoder::Decode(ByteSpan data, const MediaTimestamp& timestamp) {
  if (fragmentMode_ && (!data.empty() || fragmentCount_ > 0)) return AddFragment(data, timestamp);

  // An empty frame stands for a lost one, which shows nothing and leaves the references as they are.
  if (data.empty()) return Started() ? Outcome::kAccepted : Outcome::kFailed;

  const Outcome outcome = BeginFrame(data, timestamp);
  return outcome == Outcome::kAccepted ? DecodeFrame(data, timestamp) : outcome;
}

void Vp8Decoder::DropUntilKey() {
  waitingForKey_ = Started();
  const bool collecting = fragmentCount_ > 0 && fragmentOutcome_ == Outcome::kAccepted;
  if (collecting && !IsKeyFrame(fragments_)) fragmentOutcome_ = Outcome::kSkipped;
}

void Vp8Decoder::Flush() {
  frames_.FlushOutput();
  fragmentCount_ = 0;
  DropUntilKey();
  loopFilter_ = true;
}

Outcome Vp8Decoder::BeginFrame(ByteSpan data, const MediaTimestamp& timestamp) {
  const bool key = IsKeyFrame(data);
  if (waitingForKey_) return key ? Outcome::kAccepted : Outcome::kSkipped;

  const FrameDecision decision = decider_.Ask(key ? kFrameClassKey : kFrameClassReference, timestamp);
  if (!Started()) {
    // There is nothing to catch up with yet, so the answers do not count.
    firstSize_ = ParseKeyFrameSize(data).value_or(FrameSize());
    return Started() ? Outcome::kAccepted : Outcome::kFailed;
  }

  // A skip waits for a key frame, which may be this very one.
  loopFilter_ = decision.level == 0;
  if (decision.skip) DropUntilKey();
  return decision.skip && !key ? Outcome::kSkipped : Outcome::kAccepted;
}

Outcome Vp8Decoder::AddFragment(ByteSpan data, const MediaTimestamp& timestamp) {
  if (data.empty()) {
    fragmentCount_ = 0;
    return fragmentOutcome_ == Outcome::kAccepted ? DecodeFrame(fragments_, timestamp) : fragmentOutcome_;
  }

  if (fragmentCount_ == 0) {
    fragments_.clear();
    fragmentOutcome_ = BeginFrame(data, timestamp);
  }
  if (fragmentCount_ == kMaxFragments) return fragmentOutcome_ = Outcome::kFailed;
  ++fragmentCount_;
  if (fragmentOutcome_ != Outcome::kAccepted) return fragmentOutcome_;

  fragmentOutcome_ = Outcome::kFailed;  // Stays so if the copy throws.
  fragments_.insert(fragments_.end(), data.begin(), data.end());
  return fragmentOutcome_ = Outcome::kAccepted;
}

Outcome Vp8Decoder::DecodeFrame(ByteSpan frame, const MediaTimestamp& timestamp) {
  // After a refused frame, or one that ran out of memory, only a key frame goes on. libvpx gives up its buffers when it
  // cannot allocate them for a key frame of a new size, and would decode the next inter frame into none. And damage is
  // where one thread and libvpx's row threads part ways: the one decodes what it can and marks the frame corrupt, the
  // others refuse the frame, or make other samples of it, refuse all that predict from it, and may spoil even the next
  // key frame with what they kept of it. So without concealment a damaged frame is not shown, nor any before the next
  // key frame, and that one goes to a new libvpx decoder, which all thread counts leave in the same state.
  if (damaged_) {
    library_.Restart();
    damaged_ = false;  // Only now, so that a failed allocation leaves the next key frame to try again.
  }
  waitingForKey_ = true;
  damaged_ = !library_.Decode(frame, loopFilter_) || (!library_.conceals() && library_.Corrupt());
  if (damaged_) return Outcome::kFailed;
  waitingForKey_ = false;
  // Hosts get back the low half of the time, as a signed number.
  if (const vpx_image_t* image = library_.TakeImage()) OnOutputImage(*image, static_cast<int32_t>(timestamp.time));
  return Outcome::kAccepted;
}

void Vp8Decoder::OnOutputImage(const vpx_image_t& image, int64_t time) {
  const Vp8FrameQueue::Ref picture = frames_.PopFree();
  picture->time = time;
  picture->samples.Allocate420({static_cast<int>(image.d_w), static_cast<int>(image.d_h)});
  for (const Component component : {kY, kCb, kCr}) {
    CopyPlane(picture->samples[component], image.planes[component], image.stride[component]);
  }
  frames_.QueueOutput(picture);
}

}  // namespace quobrin::vp8
