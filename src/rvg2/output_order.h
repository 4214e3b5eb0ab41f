// Which picture is shown when, and with what time.
#pragma once

#include "rvg2/frame_manager.h"
#include "rvg2/output.h"
#include "rvg2/packet.h"

namespace quobrin::rvg2 {

// In a stream with B pictures the newest reference is held back until the next one arrives, and the B pictures before
// it are shown meanwhile. `trb` is a B picture's distance from the older reference, in units of TR.
class OutputOrder {
 public:
  OutputOrder(const Rvg2OpenParams& params, Rvg2FrameManager& frames, OutputStage& output)
      : params_(params), frames_(frames), output_(output), reordering_(params.reordering) {}

  bool reordering() const { return reordering_; }
  void ExpectBPictures() { reordering_ = true; }

  // Once the backward reference or a later B picture is shown, it is too late.
  bool HasPlaceFor(int trb) const { return held_ && trb > shownTrb_ && trb < ReferenceDistance(); }
  int ReferenceDistance() const { return params_.TrDistance(frames_.older()->header.tr, frames_.newest()->header.tr); }

  // These two go before and after the reconstruction of a new reference. `bPart` counts only in a PB frame.
  void MakeWayFor(const Rvg2PictureHeader& next, const Rvg2Packet& packet);
  void OutputReference(const Planes& bPart, const Rvg2Packet& packet);

  void OutputB(const Rvg2Frame& frame, int trb, const Rvg2Packet& packet);

  // These release the held reference, if there is one.
  void OutputPending(const Rvg2Packet& packet) { OutputHeld(packet.At(newestTime_)); }
  void OutputAtEnd(const Rvg2Packet& packet) { OutputHeld(packet.At(newestTime_ + 1)); }

  void DropHeld() { held_ = false; }

 private:
  void OutputHeld(const MediaTimestamp& timestamp);
  int64_t TimeOfB(int trb) const { return newestTime_ - params_.Milliseconds(ReferenceDistance() - trb); }

  const Rvg2OpenParams& params_;
  Rvg2FrameManager& frames_;
  OutputStage& output_;

  bool reordering_;
  bool firstPicture_ = true;  // No B picture comes before it, so it need not wait.
  bool held_ = false;         // The newest reference is still to be shown.
  int64_t newestTime_ = 0;
  int shownTrb_ = 0;  // Of the latest B picture since the newest reference.
};

}  // namespace quobrin::rvg2
