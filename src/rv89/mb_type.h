// Macroblock types, with the skip runs and quantiser changes that come with them.
#pragma once

#include <cstdint>

#include "common/bit_reader.h"
#include "rv89/headers.h"
#include "rv89/macroblock.h"

namespace quobrin::rv89 {

// Lives for one slice.
class MbTypeReader {
 public:
  MbTypeReader(bool isRv8, PictureType pictureType, int sliceQp)
      : isRv8_(isRv8), pictureType_(pictureType), qp_(sliceQp) {}

  // Sets the macroblock's type and quantiser. False for a code that the picture does not allow.
  bool Read(BitReader& bits, const MbSite& site);

  // Whether the next macroblock is already known to be skipped, and so needs no bits.
  bool InSkipRun() const { return skipRun_ > 1; }

 private:
  MbType ReadIntraType(BitReader& bits);
  bool ReadRv8(BitReader& bits, MbInfo& mb) const;
  bool ReadRv9(BitReader& bits, const MbSite& site);
  void ReadQuantiserUpdate(BitReader& bits);

  bool isRv8_;
  PictureType pictureType_;
  int qp_;
  uint32_t skipRun_ = 0;  // The skipped macroblocks from the latest one on.
};

}  // namespace quobrin::rv89
