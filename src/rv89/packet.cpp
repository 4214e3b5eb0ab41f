/*
 * Turns a packet into a picture header and a list of slices, located either by the host's segment
 * table or by a search for start codes. In both cases the first header read defines the picture,
 * and AddSlice measures the later ones against it. A slice is open-ended when added, and its end
 * is pulled in once something after it is found.
 */
#include "rv89/packet.h"

#include <algorithm>

namespace quobrin::rv89 {
namespace {

bool CanHoldSlice(ByteSpan packet, const RealVideoSegment& segment, const Rv89Profile& profile) {
  return segment.offset < packet.size() && (packet[segment.offset] & profile.fourccClass) == 0;
}

BitReader ReaderAt(ByteSpan packet, size_t offset) {
  BitReader bits(packet);
  bits.Seek(int64_t{8} * offset);
  return bits;
}

void EndLastSlice(CodedPicture& picture, size_t offset) {
  if (!picture.slices.empty()) {
    // The end only ever moves forward in the packet's direction of its start: an invalid segment
    // at byte 100 sets it to bit 800, and a slice found later at byte 150 leaves it there.
    picture.slices.back().endBit = std::min<int64_t>(picture.slices.back().endBit, int64_t{8} * offset);
  }
}

// Adds the slice whose header, from `offset` on, `bits` has just read, if it belongs to the picture and comes in order.
void AddSlice(CodedPicture& picture, const SliceHeader& header, size_t offset, const BitReader& bits) {
  const int mbCount = picture.header.size.MbCount();
  if (static_cast<const PictureIdentity&>(header.picture) != picture.header || header.firstMb >= mbCount) return;
  if (!picture.slices.empty()) {
    // Repeated or backward positions are dropped, which keeps firstMb strictly rising and no slice
    // empty.
    if (header.firstMb <= picture.slices.back().firstMb) return;
    picture.slices.back().endMb = header.firstMb;
    EndLastSlice(picture, offset);
  }
  picture.slices.push_back({header.firstMb, mbCount, header.qp, bits.Position(), bits.Position() + bits.BitsLeft()});
}

}  // namespace

Rv89Status ParseSegments(ByteSpan packet, std::span<const RealVideoSegment> segments, const Rv89Profile& profile,
                         const SizeHistory& sizes, CodedPicture& picture) {
  bool hasHeader = false;
  uint32_t lastOffset = 0;
  for (const RealVideoSegment& segment : segments) {
    if (segment.offset < lastOffset || segment.offset >= packet.size()) continue;
    lastOffset = segment.offset;
    if (!segment.valid) EndLastSlice(picture, segment.offset);
    if (!segment.valid || !CanHoldSlice(packet, segment, profile)) continue;

    BitReader bits = ReaderAt(packet, segment.offset);
    const std::optional<SliceHeader> header = ParseSliceHeader(bits, profile, sizes);
    if (!hasHeader) {
      // The first segment that can hold a slice has to parse, as nothing else supplies the picture
      // header. Later failures are merely passed over.
      if (!header) break;
      picture.header = header->picture;
      hasHeader = true;
    }
    if (header) AddSlice(picture, *header, segment.offset, bits);
  }
  return hasHeader ? Rv89Status::kOk : Rv89Status::kFailed;
}

Rv89Status ParseStartCodes(ByteSpan packet, const Rv89Profile& profile, CodedPicture& picture) {
  BitReader bits(packet);
  SliceHeader first;
  if (const Rv89Status status = ParsePictureHeaderStartCode(bits, profile, first); status != Rv89Status::kOk) {
    return status;
  }
  // AddSlice compares with this header and takes the macroblock count from it, so it must be set
  // first.
  picture.header = first.picture;
  AddSlice(picture, first, 0, bits);

  // Like segments, slices begin at whole bytes.
  for (size_t offset = static_cast<size_t>(bits.Position() / 8) + 1; offset < packet.size(); ++offset) {
    bits = ReaderAt(packet, offset);
    if (const auto header = ParseSliceHeaderStartCode(bits, profile, picture.header)) {
      AddSlice(picture, *header, offset, bits);
    }
  }
  return Rv89Status::kOk;
}

void InvalidateSegments(ByteSpan packet, std::span<RealVideoSegment> segments, const Rv89Profile& profile) {
  for (RealVideoSegment& segment : segments) {
    if (!CanHoldSlice(packet, segment, profile)) segment.valid = 0;
  }
}

}  // namespace quobrin::rv89
