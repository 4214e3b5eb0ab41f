// Writes small RealVideo 8 and 9 streams, for which no encoder is public. The tests choose types, quantisers and
// vectors; modes and coefficients are random bits, cut where the decoder's own readers say that they end.
#pragma once

#include <functional>
#include <vector>

#include "quobrin/realvideo.h"
#include "rv89/headers.h"
#include "rv89/macroblock.h"
#include "support/clip.h"
#include "support/kernels.h"

namespace quobrin::test {

struct Macroblock {
  rv89::MbType type;
  std::vector<int> differences;  // Of the vectors' components; missing ones are 0.
  bool hasResidual = false;      // Intra macroblocks always have.
  int qp = 0;                    // 0 for no change.
  bool anyMode = false;          // Also 16x16 intra modes that need a missing neighbour, as no valid stream has.
};

struct PictureRecipe {
  rv89::PictureType type;
  int timestamp = 0;
  // By the macroblock's number. Without it, all are random.
  std::function<Macroblock(int)> macroblocks;
  int qp = 16;
  bool noDeblocking = false;
  int vlcShift = 0;
  rv89::PictureSize size;  // Without it, the stream's.
  std::vector<int> sliceStarts = {0};
};

// Smaller pictures are decoded within the call even when there are workers.
inline constexpr rv89::PictureSize kSizeForWorkers = {176, 160};

// A packet as the example host reads it, taken apart.
struct SegmentedPacket {
  explicit SegmentedPacket(const Packet& packet);
  SegmentedPacket() = default;
  Packet Joined() const;

  std::vector<RealVideoSegment> segments;
  Bytes payload;
  int64_t milliseconds = 0;
};

class StreamWriter {
 public:
  // RealVideo 8 streams can change to `otherSize`.
  explicit StreamWriter(bool isRv8, rv89::PictureSize size = {64, 48}, rv89::Framing framing = rv89::Framing::kPackets,
                        rv89::PictureSize otherSize = {});

  // The packet's time is 1000 ms more than its timestamp.
  StreamWriter& Add(PictureRecipe recipe);

  // Of any type that the picture allows. Its differences are multiples of `step`, up to `maxSteps` times.
  Macroblock RandomMacroblock(rv89::PictureType type, int step = 1, int maxSteps = 9);

  Clip clip;
  Random random;

 private:
  rv89::Rv89Profile profile_;
};

}  // namespace quobrin::test
