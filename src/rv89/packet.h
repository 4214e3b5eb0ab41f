// Finds the picture header and the slices in a packet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rv89/headers.h"

namespace quobrin::rv89 {

inline constexpr uint32_t kMaxSegments = 128;

// Bit positions count from the start of the packet.
struct Slice {
  int firstMb;
  int endMb;  // Where the next slice begins; the data may end before that.
  int qp;
  int64_t firstBit;  // Just after the header.
  int64_t endBit;
};

// The slices follow each other in raster order and lie within the picture. There may be gaps, and even no slice.
struct CodedPicture {
  PictureHeader header;
  std::vector<Slice> slices;
};

// A segment that the host calls valid but that opens no further slice of this picture continues the one before it.
Rv89Status ParseSegments(ByteSpan packet, std::span<const RealVideoSegment> segments, const Rv89Profile& profile,
                         const SizeHistory& sizes, CodedPicture& picture);

Rv89Status ParseStartCodes(ByteSpan packet, const Rv89Profile& profile, CodedPicture& picture);

// Tells the host which of its segments cannot hold a slice.
void InvalidateSegments(ByteSpan packet, std::span<RealVideoSegment> segments, const Rv89Profile& profile);

}  // namespace quobrin::rv89
