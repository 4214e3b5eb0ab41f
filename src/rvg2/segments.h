// Which parts of a packet arrived intact, and where decoding can resume after damage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/bit_reader.h"
#include "quobrin/realvideo.h"
#include "rvg2/open_params.h"

namespace quobrin::rvg2 {

// The 24 bytes with which a network receiver may close a packet, after a table of the packet's slices.
struct Rvg2SegmentTrailer {
  enum Flag : uint32_t {
    kIntra = 1,
    kPbFrame = 2,
    kAdvancedPrediction = 4,
    kArithmeticCoding = 8,
    kUnrestrictedVectors = 16,
  };

  bool Has(Flag flag) const { return (flags & flag) != 0; }

  uint32_t reserved;
  uint32_t flags;
  uint32_t tag;
  uint32_t payloadSize;
  uint32_t entryCount;
  // With `flags`, these stand in for a lost picture header.
  uint8_t sourceFormat;
  uint8_t tr;
  uint8_t trb;
  uint8_t dbquant;
};

inline constexpr uint32_t kBaselineTrailerTag = QUOBRIN_FOURCC('H', '2', '6', '3');
inline constexpr uint32_t kPlusTrailerTag = QUOBRIN_FOURCC('2', '6', '3', 'P');

// The macroblocks of the largest picture. A longer table is none.
inline constexpr uint32_t kMaxSegments = PictureSize{PictureSize::kMaxWidth, PictureSize::kMaxHeight}.Macroblocks();

enum class Resync { kImpossible, kAtSlice, kAtEnd };

// The segments of one packet, from its trailer or else from the host's table. Positions are in bits.
class SegmentMap {
 public:
  // `table` may be empty. Entries that point outside the packet or backwards are ignored.
  void Attach(ByteSpan packet, std::span<const RealVideoSegment> table);

  const std::optional<Rvg2SegmentTrailer>& trailer() const { return trailer_; }

  // Skips the padding at the end of a segment of the host's, and tells whether what follows has arrived.
  bool CurrentSegmentValid(BitReader& bits) {
    if (!hasTable_) return true;
    if (bits.Position() + kPaddingLimit > current_.end) EnterSegment(bits);
    return current_.valid || trailer_;
  }

  // After CurrentSegmentValid. RealVideo G2 has no start codes: each segment is a slice.
  bool AtSegmentStart(const BitReader& bits) const { return bits.Position() == current_.begin; }

  bool PositionInValidSegment(int64_t position) const;

  // Moves on to the first usable slice that does not begin before the reader's position and begins after `after`.
  Resync SkipToNextSlice(BitReader& bits, int64_t after) const;

 private:
  static constexpr int kPaddingLimit = 8;

  struct Segment {
    int64_t begin = -1;
    int64_t end = 0;
    bool valid = false;
    bool startsSlice = true;
  };

  // Segments in ascending order, the last of which reaches to the end of the data.
  struct SegmentList {
    void Reset(int64_t dataEnd);
    void Append(int64_t begin, bool valid, bool startsSlice);
    Segment At(int64_t position) const;

    std::vector<Segment> segments;
    int64_t end = 0;
  };

  void FindTrailer(ByteSpan packet);
  void EnterSegment(BitReader& bits);
  const SegmentList& Best() const { return trailer_ ? trailerSlices_ : hostSegments_; }

  std::optional<Rvg2SegmentTrailer> trailer_;
  SegmentList trailerSlices_;
  bool hasTable_ = false;
  SegmentList hostSegments_;
  Segment current_;  // Of the host's. The reader only moves forward.
};

}  // namespace quobrin::rvg2
