/*
 * Decodes a packet whose macroblocks are spread over three parts, in three passes. The first two
 * passes collect a record per macroblock in the picture's partitions array, and the third builds
 * the samples from these records and the texture bits. The builder moves only in the third pass,
 * so an error in an earlier one leaves it at the packet's first macroblock.
 */
#include "mpeg4/partitions.h"

#include <bit>
#include <span>

#include "common/start_code.h"
#include "mpeg4/macroblock.h"

namespace quobrin::mpeg4 {
namespace {

struct Marker {
  uint32_t bits;
  int length;
};

constexpr Marker kDcMarker = {0x6B001, 19};
constexpr Marker kMotionMarker = {0x1F001, 17};

// In bits: where a packet's data ends, and where the next packet begins after the stuffing.
struct PacketEnd {
  int64_t data;
  int64_t next;
};

PacketEnd Mpeg4MeasureVideoPacket(const BitReader& bits) {
  const ByteSpan data = bits.data();
  // Rounds up to a whole byte, so that bit position 17 starts the search at byte 3.
  const size_t start = std::min(static_cast<size_t>((bits.Position() + 7) / 8), data.size());
  const size_t end = start + FindZeroPair(data.subspan(start), 0, UINT8_MAX);
  // Stuffing is a zero bit and then ones up to the byte's end. A last byte of 0x37 ends in three
  // ones, so 4 bits are stuffing; if end is 12, the data stops at bit 92 and the next packet
  // begins at 96. The limit of 8 is for a byte of all ones.
  const int stuffing = std::min(std::countr_one(data[end - 1]) + 1, 8);
  return {8 * static_cast<int64_t>(end) - stuffing, 8 * static_cast<int64_t>(end)};
}

class PartitionedPacket {
 public:
  explicit PartitionedPacket(VopState& state)
      : state_(state), macroblocks_(state), intraVop_(state.vop.header.type == VopType::kI) {}

  void Decode() {
    if (!ReadFirstPartition() || !ReadSecondPartition()) return;
    if (!state_.vop.layer.reversibleVlc) return ReadTexture(8 * static_cast<int64_t>(state_.bits.data().size()));
    // Knowing the packet's end confines an error in the texture to this packet.
    const PacketEnd end = Mpeg4MeasureVideoPacket(state_.bits);
    ReadTexture(end.data);
    // Done even if the texture failed, so reading resumes behind this packet.
    state_.bits.Seek(end.next);
  }

 private:
  bool ReadFirstPartition() {
    const Marker marker = intraVop_ ? kDcMarker : kMotionMarker;
    AlignedBuffer<Mpeg4PartitionRecord>& all = state_.vop.picture->partitions;
    const Position first = state_.builder.position();
    Position position = first;
    while (state_.bits.Peek(marker.length) != marker.bits) {
      Mpeg4PartitionRecord record = {};
      const Outcome outcome = macroblocks_.ReadType(record.header);
      // Stuffing gets no record, and the marker is looked for again at the same position.
      if (outcome == Outcome::kStuffing) continue;
      // The bound has to be tested before ReadMotion, which indexes the picture's arrays with this
      // position.
      if (outcome == Outcome::kFailed || static_cast<size_t>(position.index) == all.size()) return false;
      if (!macroblocks_.ReadMotion(record.header.prediction, position)) return false;
      if (intraVop_ && !ReadQuantiserAndDc(record)) return false;
      all[position.index] = record;
      position.Advance(state_.builder.columns());
    }
    state_.bits.Skip(marker.length);
    records_ = {all.data() + first.index, all.data() + position.index};
    return true;
  }

  bool ReadSecondPartition() {
    for (Mpeg4PartitionRecord& record : records_) {
      if (!record.header.coded) continue;
      // In an I-VOP the quantiser and the DC values came with the first partition; in others they
      // follow each pattern here.
      if (!macroblocks_.ReadPattern(record.header) || (!intraVop_ && !ReadQuantiserAndDc(record))) return false;
    }
    return true;
  }

  bool ReadQuantiserAndDc(Mpeg4PartitionRecord& record) {
    macroblocks_.ReadQuantiser(record.header);
    // Without codes of their own the DC values stay 0 in the record.
    if (record.header.prediction != Prediction::kIntra || !record.header.dcByVlc) return true;
    for (int block = 0; block < kBlocksPerMacroblock; ++block) {
      if (!ReadDcDifferential(state_.bits, block, record.dc[block])) return false;
    }
    return true;
  }

  void ReadTexture(int64_t end) {
    for (const Mpeg4PartitionRecord& record : records_) {
      // A macroblock that read past the end counts as lost although it was built, so the builder
      // stays on it.
      if (!macroblocks_.Reconstruct(record.header, &record.dc) || state_.bits.Position() > end) return;
      state_.builder.Advance();
    }
  }

  VopState& state_;
  MacroblockDecoder macroblocks_;
  const bool intraVop_;
  std::span<Mpeg4PartitionRecord> records_;
};

}  // namespace

void DecodePartitionedPacket(VopState& state) { PartitionedPacket(state).Decode(); }

}  // namespace quobrin::mpeg4
