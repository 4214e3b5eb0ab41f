// Hand-made H.264 streams whose pictures tell where their samples came from: intra macroblocks are flat PCM, and
// skipped ones copy the first picture of their list. Nothing is deblocked.
#pragma once

#include <optional>
#include <vector>

#include "h264/syntax/slice_header.h"
#include "support/bit_writer.h"
#include "support/picture.h"

namespace quobrin::test {

struct SequenceOptions {
  int width = 2;   // In macroblocks.
  int height = 1;  // Of a field, if there are fields.
  int profile = 88;
  int level = 30;
  int references = 3;
  bool fields = false;
  bool gaps = false;
  bool dispersedGroups = false;
  std::optional<int> bufferSize;  // Also gives a VUI with a tick of 20 ms, 4:3 samples, full-range BT.709 and an HRD.
};

struct SliceOptions {
  bool idr = false;
  bool reference = true;
  h264::H264PictureStructure structure = h264::kFrame;
  int frameNum = 0;
  int poc = 2 * frameNum;
  int firstMb = 0;
  int redundantCount = 0;
  int referenceCount = 1;
  std::vector<uint32_t> modifications;  // The ue(v) values of the commands, without the last.
  std::vector<uint32_t> marking;        // Likewise.
  bool noOutputOfPriorPics = false;
};

BitWriter& PutUe(BitWriter& bits, uint32_t value);
BitWriter& PutPcmSamples(BitWriter& bits, int value);

class StreamWriter {
 public:
  explicit StreamWriter(const SequenceOptions& options = {}) { Sequence(options); }

  // Both parameter sets.
  StreamWriter& Sequence(const SequenceOptions& options);
  // One macroblock for each value.
  StreamWriter& Intra(const SliceOptions& options, const std::vector<int>& values);
  StreamWriter& Skipped(const SliceOptions& options, int count = 2);
  StreamWriter& Sei(int type, BitWriter payload);
  StreamWriter& RecoveryPoint(int frameCount);

  BitWriter Header(const SliceOptions& options, h264::SliceType type) const;
  StreamWriter& SliceUnit(const SliceOptions& options, const BitWriter& bits);
  StreamWriter& Unit(h264::NalType type, bool reference, BitWriter bits);

  // One for each NAL unit.
  std::vector<Packet> packets;

 private:
  SequenceOptions sequence_;
};

// For each picture, the first luma sample of each macroblock.
using MbValues = std::vector<std::vector<int>>;
MbValues ValuesOf(const Pictures& pictures);

Bytes Joined(const std::vector<Packet>& packets);

}  // namespace quobrin::test
