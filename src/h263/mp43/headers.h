// The picture header of MS-MPEG4 version 3, and the trailer of its intra pictures.
#pragma once

#include "common/bit_reader.h"
#include "h263/picture.h"

namespace quobrin::h263 {

struct Mp43PictureHeader {
  PictureType type = PictureType::kIntra;
  int quantiser = 1;
  bool skipBits = false;  // Whether each macroblock of an inter picture begins with one.
  int intraLumaTable = 0;
  int interTable = 0;  // Intra chroma blocks use it too.
  int dcTable = 0;
  int vectorTable = 0;

  // These pass from one picture to the next.
  int sliceRows = 0;  // 0 for a single slice.
  bool noRounding = false;
  bool flipFlopRounding = false;
};

// Any bits make a header.
Mp43PictureHeader Mp43ParsePictureHeader(BitReader& bits, const Mp43PictureHeader& previous, int mbRows);

// Follows the macroblocks of an intra picture. Encoders may cut it short, or leave it out.
void Mp43ParseExtHeader(BitReader& bits, Mp43PictureHeader& header);

}  // namespace quobrin::h263
