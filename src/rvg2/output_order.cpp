#include "rvg2/output_order.h"

namespace quobrin::rvg2 {

void OutputOrder::MakeWayFor(const Rvg2PictureHeader& next, const Rvg2Packet& packet) {
  if (frames_.newest() && !frames_.RepeatsNewestTr(next)) {
    // No more B pictures can come before the newest reference, so it is its turn.
    const int distance = params_.TrDistance(frames_.newest()->header.tr, next.tr);
    const int64_t time = params_.IsG2() ? newestTime_ : packet.Time() - params_.Milliseconds(distance);
    if (!packet.noOutput) OutputHeld(packet.At(time));
    held_ = firstPicture_ = false;
    shownTrb_ = 0;
  }
  // A picture that replaces one that is still held takes over its time.
  if (!held_) newestTime_ = packet.Time();
  held_ = false;
}

void OutputOrder::OutputReference(const Planes& bPart, const Rvg2Packet& packet) {
  held_ = reordering_ || !packet.noOutput;
  if (packet.noOutput) return;

  const Rvg2Frame& frame = *frames_.newest();
  const Rvg2PictureHeader& header = frame.header;
  if (header.pbFrame && HasPlaceFor(header.trb)) {
    shownTrb_ = header.trb;
    output_.Show(bPart, frame, packet.At(TimeOfB(header.trb)));
  }
  const bool bPicturesMayFollow = reordering_ && !firstPicture_ && !header.pbFrame;
  if (!bPicturesMayFollow) OutputPending(packet);
}

void OutputOrder::OutputB(const Rvg2Frame& frame, int trb, const Rvg2Packet& packet) {
  if (packet.noOutput) return;
  shownTrb_ = trb;
  output_.Show(frame.samples.planes(), frame, packet.At(TimeOfB(trb)), frames_.newest());
}

// Without a free picture it stays held, and leaves before the next reference.
void OutputOrder::OutputHeld(const MediaTimestamp& timestamp) {
  if (!held_) return;
  const Rvg2Frame& frame = *frames_.newest();
  held_ = !output_.Show(frame.samples.planes(), frame, timestamp);
}

}  // namespace quobrin::rvg2
