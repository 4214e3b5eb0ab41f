/*
 * Turns a picture's header fields into the order counts of its two fields. H264ComputePoc first
 * brings the frame number state up to date, then hands over to one of three helpers chosen by the
 * sequence's count type; FromLsb alone also reads and changes members. The members carry over from
 * picture to picture, so calls must follow decoding order. An IDR picture clears them before its
 * count is made, a `resets` picture after it.
 */
#include "h264/picture_order.h"

#include <numeric>

namespace quobrin::h264 {
namespace {

// Counts wrap in a hostile stream.
FieldOrder MakeOrder(int64_t top, int64_t bottom) {
  return {{static_cast<int32_t>(top), static_cast<int32_t>(bottom)}};
}

// Type 1: a cycle of expected steps, with corrections.
FieldOrder FromCycle(const H264Sps& sps, const PictureIdentity& picture, uint32_t frameCount) {
  const std::vector<int32_t>& steps = sps.offsetForRefFrame;
  if (!picture.reference && frameCount > 0) --frameCount;
  uint32_t expected = picture.reference ? 0 : sps.offsetForNonRefPic;
  if (frameCount > 0 && !steps.empty()) {
    const auto cycleLength = static_cast<uint32_t>(steps.size());
    const auto sumOfFirst = [&](uint32_t count) {
      return static_cast<uint32_t>(std::accumulate(steps.begin(), steps.begin() + count, int64_t{0}));
    };
    // With steps {2, 4} and a `frameCount` of 4, one full cycle gives 6 and the first two steps of
    // the next give 6, so 12. A negative sum wraps in unsigned arithmetic, and the cast in
    // MakeOrder brings it back.
    expected +=
        (frameCount - 1) / cycleLength * sumOfFirst(cycleLength) + sumOfFirst((frameCount - 1) % cycleLength + 1);
  }
  const int64_t top = int64_t{expected} + picture.deltaPoc[0];
  return MakeOrder(top, top + sps.offsetForTopToBottomField + picture.deltaPoc[1]);
}

// Type 2: output order is decoding order.
FieldOrder FromFrameCount(const PictureIdentity& picture, uint32_t frameCount) {
  const int64_t count = picture.idr ? 0 : 2 * int64_t{frameCount} - !picture.reference;
  return MakeOrder(count, count);
}

}  // namespace

FieldOrder H264PocState::H264ComputePoc(const H264Sps& sps, const PictureIdentity& picture, bool resets) {
  if (picture.idr) *this = H264PocState();
  // A smaller number means that it has wrapped: with a maximum of 16, going from 15 to 0 makes
  // `frameCount` 16.
  if (picture.frameNum < previousFrameNum_) frameNumOffset_ += sps.maxFrameNum();
  previousFrameNum_ = picture.frameNum;

  const uint32_t frameCount = frameNumOffset_ + picture.frameNum;
  const FieldOrder order = sps.pocType == 0   ? FromLsb(sps, picture)
                           : sps.pocType == 1 ? FromCycle(sps, picture, frameCount)
                                              : FromFrameCount(picture, frameCount);
  if (resets) {
    *this = H264PocState();
    // Counts of 10 and 8 become 2 and 0, so the next picture measures its low bits from 2. After a
    // field it measures them from 0.
    if (picture.structure == kFrame) previousLsb_ = order.Rebased(kFrame).Of(kTopField);
  }
  return order;
}

// Type 0: the low bits are coded, and the count moves as little as they allow.
FieldOrder H264PocState::FromLsb(const H264Sps& sps, const PictureIdentity& picture) {
  const int64_t period = int64_t{1} << sps.log2MaxPocLsb;
  const int64_t step = picture.pocLsb - previousLsb_;
  // With a period of 16, low bits that go from 14 to 2 make a step of -12, so the high part rises
  // by 16. From 2 to 14 it falls by 16.
  const int64_t msb = previousMsb_ + (step <= -period / 2 ? period : step > period / 2 ? -period : 0);
  if (picture.reference) {
    previousMsb_ = msb;
    previousLsb_ = picture.pocLsb;
  }
  return MakeOrder(msb + picture.pocLsb, msb + picture.pocLsb + picture.deltaPocBottom);
}

}  // namespace quobrin::h264
