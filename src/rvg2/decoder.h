// One packet's life: the host's decision, the two passes, the references, and the order and times of output.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "common/host_callbacks.h"
#include "rvg2/deblock.h"
#include "rvg2/frame_manager.h"
#include "rvg2/output_order.h"
#include "rvg2/picture_parser.h"
#include "rvg2/reconstruction.h"

namespace quobrin::rvg2 {

class Rvg2Core {
 public:
  Rvg2Core(const OpenRecord& record, Rvg2OpenParams params);

  // A packet that cannot be decoded, or that finds no free picture, leaves no trace.
  void DecodePacket(const Rvg2Packet& packet);

  // Drops every picture that the host has not fetched, and waits for an intra picture.
  void Flush();

  // Whether pictures were dropped since the last call because they use what the decoder lacks.
  bool TakeRefusal() { return std::exchange(refused_, false); }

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

  const Rvg2OpenParams params_;
  FrameDecider decider_;
  OutputStage output_;
  Rvg2FrameManager frames_;
  OutputOrder order_;
  Deblocker deblocker_;
  SegmentMap segments_;
  Rvg2CoefficientPool coefficients_;
  PlaneBuffer bPart_;  // Of a PB frame.

  PictureFormat format_;
  Awaited awaited_ = Awaited::kNothing;
  Rvg2EffortFlags effort_;
  PictureType latestType_ = PictureType::kI;
  bool latestDecoded_ = false;  // The latest packet gave a picture.
  bool refused_ = false;
  bool anyB_ = false;  // A stream's first B picture is shown however damaged it is.
};

}  // namespace quobrin::rvg2
