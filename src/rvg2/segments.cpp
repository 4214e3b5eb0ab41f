/*
 * Maps which bit ranges of a packet arrived intact and finds the next place to resume after
 * damage. Attach has to run first for each packet: it builds one list from the host's table and,
 * where the packet ends in a usable trailer, another from that. Validity queries and
 * resynchronisation prefer the trailer's list, while the reader's current segment follows the
 * host's.
 */
#include "rvg2/segments.h"

#include <algorithm>
#include <cstring>

namespace quobrin::rvg2 {
namespace {

// An entry of the trailer's table. With kPlusTrailerTag it ends after the offset.
struct TrailerEntry {
  static constexpr uint32_t kLost = 1;
  static constexpr size_t kPlusSize = 8;

  uint32_t flags;
  uint32_t bitOffset;
  uint8_t mode;
  uint8_t unused9;
  uint8_t macroblockAddress;
  uint8_t unused11[5];
};

static_assert(sizeof(Rvg2SegmentTrailer) == 24 && sizeof(TrailerEntry) == 16);

// Between the table and a trailer with kPlusTrailerTag.
constexpr size_t kPlusExtraBytes = 4;

}  // namespace

void SegmentMap::SegmentList::Reset(int64_t dataEnd) {
  segments.clear();
  end = dataEnd;
}

// Each new segment cuts the one before it short: with an end of 800, beginnings 0 and 320 give 0
// to 320 and 320 to 800. The search in At relies on the ascending order kept here.
void SegmentMap::SegmentList::Append(int64_t begin, bool valid, bool startsSlice) {
  if (begin >= end || (!segments.empty() && begin < segments.back().begin)) return;
  if (!segments.empty()) segments.back().end = begin;
  segments.push_back({begin, end, valid, startsSlice});
}

SegmentMap::Segment SegmentMap::SegmentList::At(int64_t position) const {
  const auto next = std::upper_bound(segments.begin(), segments.end(), position,
                                     [](int64_t at, const Segment& segment) { return at < segment.begin; });
  return next == segments.begin() || position >= end ? Segment() : next[-1];
}

void SegmentMap::Attach(ByteSpan packet, std::span<const RealVideoSegment> table) {
  current_ = {};
  hasTable_ = !table.empty();
  hostSegments_.Reset(static_cast<int64_t>(packet.size()) * 8);
  for (const RealVideoSegment& entry : table) hostSegments_.Append(int64_t{entry.offset} * 8, entry.valid != 0, true);
  FindTrailer(packet);
}

void SegmentMap::FindTrailer(ByteSpan packet) {
  trailer_.reset();
  Rvg2SegmentTrailer trailer;
  if (packet.size() % 4 != 0 || packet.size() <= sizeof trailer) return;
  const size_t trailerStart = packet.size() - sizeof trailer;
  std::memcpy(&trailer, &packet[trailerStart], sizeof trailer);
  const bool plus = trailer.tag == kPlusTrailerTag;
  if (!plus && trailer.tag != kBaselineTrailerTag) return;

  const size_t entrySize = plus ? TrailerEntry::kPlusSize : sizeof(TrailerEntry);
  const size_t tableEnd = trailerStart - (plus ? kPlusExtraBytes : 0);
  // Checked by division, so that a huge count cannot wrap the product below. tableEnd cannot wrap
  // either: the smallest packet accepted has 28 bytes, which leaves 4 before the trailer.
  if (trailer.entryCount > std::min<size_t>(tableEnd / entrySize, kMaxSegments)) return;
  const size_t tableStart = tableEnd - trailer.entryCount * entrySize;

  trailerSlices_.Reset(std::min<int64_t>(trailer.payloadSize, tableStart) * 8);
  for (size_t at = tableStart; at < tableEnd; at += entrySize) {
    // Zeroed first, so that short entries, which lack a mode and an address, count as starting a
    // slice.
    TrailerEntry entry{};
    std::memcpy(&entry, &packet[at], entrySize);
    trailerSlices_.Append(entry.bitOffset, (entry.flags & TrailerEntry::kLost) == 0,
                          entry.mode == 0 && entry.macroblockAddress == 0);
  }
  trailer_ = trailer;
}

void SegmentMap::EnterSegment(BitReader& bits) {
  current_ = hostSegments_.At(bits.Position());
  const int64_t rest = current_.end - bits.Position();
  // Fewer than 8 bits, all zero, are padding: at 315 in a segment that ends at 320, five are
  // skipped and the next segment is entered.
  if (rest > 0 && rest < kPaddingLimit && bits.Peek(static_cast<int>(rest)) == 0) {
    bits.Skip(static_cast<int>(rest));
    current_ = hostSegments_.At(bits.Position());
  }
}

bool SegmentMap::PositionInValidSegment(int64_t position) const {
  // With neither list there is nothing to judge by, and every position passes.
  return (!trailer_ && !hasTable_) || Best().At(position).valid;
}

Resync SegmentMap::SkipToNextSlice(BitReader& bits, int64_t after) const {
  if (!trailer_ && !hasTable_) return Resync::kImpossible;
  const int64_t earliest = std::max(bits.Position(), after + 1);
  for (const Segment& segment : Best().segments) {
    if (segment.begin < earliest || !segment.valid || !segment.startsSlice) continue;
    bits.Seek(segment.begin);
    return Resync::kAtSlice;
  }
  return Resync::kAtEnd;
}

}  // namespace quobrin::rvg2
