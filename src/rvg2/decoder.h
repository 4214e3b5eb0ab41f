// One packet's life: the host's decision, the two passes, the references, and the order and times of output.
#pragma once

#include <optional>
#include <span>

#include "common/host_callbacks.h"
#include "rvg2/deblocking.h"
#include "rvg2/frame_manager.h"
#include "rvg2/output.h"
#include "rvg2/picture_parser.h"
#include "rvg2/reconstruction.h"

namespace quobrin::rvg2 {

struct Rvg2Packet {
  // The packet's timestamp with another time. Only the low 32 bits of a time are kept.
  MediaTimestamp At(int64_t milliseconds) const {
    return {.present = timestamp.present,
            .timeScale = timestamp.timeScale,
            .time = static_cast<uint32_t>(std::max<int64_t>(milliseconds, 0))};
  }
  int64_t Time() const { return static_cast<uint32_t>(timestamp.time); }

  ByteSpan data;
  std::span<const RealVideoSegment> segments;  // Empty if the host gave no table.
  MediaTimestamp timestamp;
  bool outputPending;
  bool noOutput;
  bool endOfStream;
};

class Rvg2Core {
 public:
  Rvg2Core(const OpenRecord& record, Rvg2OpenParams params);

  // A packet that cannot be decoded, or that finds no free picture, leaves no trace.
  void DecodePacket(const Rvg2Packet& packet);

  // Drops every picture that the host has not fetched, and waits for an intra picture.
  void Flush();

  OutputStage& output() { return output_; }
  const Rvg2OpenParams& params() const { return params_; }
  PictureType latestType() const { return latestType_; }

 private:
  enum class Awaited { kNothing, kReference, kIntra };

  bool ServeOutputRequest(const Rvg2Packet& packet);
  std::optional<Rvg2PictureHeader> AcceptHeader(BitReader& bits, const Rvg2Packet& packet);
  bool PassesWait(PictureType type);
  bool HostWants(const Rvg2PictureHeader& header, const Rvg2Packet& packet);

  bool DecodeReference(Rvg2PictureHeader header, BitReader bits, const Rvg2Packet& packet);
  bool DecodeB(const Rvg2PictureHeader& header, BitReader bits, const Rvg2Packet& packet);
  std::optional<int> ParsePass(const Rvg2PictureHeader& header, BitReader bits, std::span<const Macroblock> colocated);
  void ReconstructReference(Rvg2Frame& frame, const Rvg2Frame* base, int missing);
  DirectScaler ScalerFor(const Rvg2PictureHeader& header, int trb);

  // In units of TR, this and `trb` count from the older reference.
  int ReferenceDistance();
  bool IsInTurn(int trb);
  int64_t TimeOfB(int trb);

  void MakeWayFor(const Rvg2PictureHeader& next, const Rvg2Packet& packet);
  void ShowBPart(const Rvg2Packet& packet);
  void ShowHeld(const MediaTimestamp& timestamp);

  const Rvg2OpenParams params_;
  FrameDecider decider_;
  OutputStage output_;
  Rvg2FrameManager frames_;
  Deblocker deblocker_;
  SegmentMap segments_;
  Rvg2CoefficientPool coefficients_;
  PlaneBuffer bPart_;  // Of a PB frame.

  PictureFormat format_;
  Awaited awaited_ = Awaited::kNothing;
  Rvg2EffortFlags effort_;
  PictureType latestType_ = PictureType::kI;
  bool latestDecoded_ = false;
  bool anyB_ = false;

  bool reordering_;           // References wait for the next one, because B pictures may come between.
  bool firstPicture_ = true;  // It need not wait.
  bool held_ = false;         // The newest reference is still to be shown.
  int64_t newestTime_ = 0;
  int shownTrb_ = 0;  // How far past the older reference the B pictures have got.
};

}  // namespace quobrin::rvg2
