#include "vp6/headers.h"

namespace quobrin::vp6 {
namespace {

// Five bits of version (8) and two of profile (3, advanced).
constexpr uint32_t kVp62Advanced = 8 << 2 | 3;

constexpr size_t kInterFrameRawBytes = 1;
constexpr size_t kKeyFrameRawBytes = 6;

void ParseFilterInfo(Vp6RangeDecoder& coder, FilterInfo& filter) {
  if (coder.ReadBoolHalf()) {
    filter.luma = LumaFilter::kAdaptive;
    filter.varianceThreshold = coder.ReadLiteral(5);
    filter.maxVectorLength = 2 << coder.ReadLiteral(3);
  } else {
    filter.luma = coder.ReadBoolHalf() ? LumaFilter::kFourTap : LumaFilter::kBilinear;
  }
  filter.selection = coder.ReadLiteral(4);
}

}  // namespace

std::optional<FrameHeader> Vp6ParseFrameHeader(ByteSpan frame, const FrameHeader& previous, Vp6RangeDecoder& coder) {
  FrameHeader header = previous;
  BitReader bits(frame);
  header.inter = bits.ReadFlag();
  header.quantiser = static_cast<int>(bits.Read(6));
  const bool twoPartitions = bits.ReadFlag();
  if (twoPartitions) return std::nullopt;

  if (header.inter) {
    coder = Vp6RangeDecoder(frame, kInterFrameRawBytes);
    header.golden = coder.ReadBoolHalf();
    header.deblock = coder.ReadBoolHalf();
    if (header.deblock) coder.ReadBoolHalf();  // The kind of filter, of which there is only one.
    if (coder.ReadBoolHalf()) ParseFilterInfo(coder, header.filter);
  } else {
    if (bits.Read(7) != kVp62Advanced) return std::nullopt;
    header.golden = true;
    header.interlaced = bits.ReadFlag();
    header.mbRows = static_cast<int>(bits.Read(8));
    header.mbColumns = static_cast<int>(bits.Read(8));
    if (header.mbRows == 0 || header.mbColumns == 0) return std::nullopt;

    // The displayed size and the scaling mode are the host's business.
    coder = Vp6RangeDecoder(frame, kKeyFrameRawBytes);
    coder.ReadLiteral(2);
    ParseFilterInfo(coder, header.filter);
  }
  coder.ReadBoolHalf();  // Huffman coding, which applies to a second partition only.
  return header;
}

}  // namespace quobrin::vp6
