/*
 * Builds a picture header from a copy of the previous one, so that the slice height of an intra
 * picture holds for the inter pictures after it.
 */
#include "h263/mp43/headers.h"

#include <algorithm>

namespace quobrin::h263 {
namespace {

int Decode012(BitReader& bits) { return bits.ReadUnary(false, 2); }

int ReadSliceRows(BitReader& bits, int mbRows) {
  constexpr int kCodeOfNoSlices = 22;
  // Code 24 means two slices, so 18 rows give 9 to a slice. Codes up to 22, or more slices than
  // rows, give 0.
  const int slices = static_cast<int>(bits.Read(5)) - kCodeOfNoSlices;
  return slices > 0 ? mbRows / slices : 0;
}

}  // namespace

Mp43PictureHeader Mp43ParsePictureHeader(BitReader& bits, const Mp43PictureHeader& previous, int mbRows) {
  Mp43PictureHeader header = previous;
  header.type = static_cast<PictureType>(bits.Read(2));
  header.quantiser = std::max(static_cast<int>(bits.Read(5)), 1);
  // With the flip-flop on, the inter pictures after an intra one get false, true, false and so on;
  // without it they stay false.
  header.noRounding = header.type == PictureType::kIntra || (previous.flipFlopRounding && !previous.noRounding);
  if (header.type == PictureType::kIntra) {
    header.sliceRows = ReadSliceRows(bits, mbRows);
    header.interTable = Decode012(bits);
    header.intraLumaTable = Decode012(bits);
    header.dcTable = bits.ReadFlag();
  } else if (header.type == PictureType::kInter) {
    header.skipBits = bits.ReadFlag();
    header.intraLumaTable = header.interTable = Decode012(bits);
    header.dcTable = bits.ReadFlag();
    header.vectorTable = bits.ReadFlag();
  }
  return header;
}

void Mp43ParseExtHeader(BitReader& bits, Mp43PictureHeader& header) {
  bits.Skip(16);  // The frame rate and the bit rate.
  header.flipFlopRounding = bits.ReadFlag();
}

}  // namespace quobrin::h263
