// The picture headers of H.263, with and without PLUSPTYPE, and of Sorenson H.263.
#pragma once

#include <cstdint>

#include "common/bit_reader.h"
#include "common/h263_syntax.h"
#include "common/media_time.h"
#include "common/status.h"
#include "h263/picture.h"

namespace quobrin::h263 {

// The third byte of a picture start code. Version 0 of Sorenson's cannot be told from that of H.263.
inline constexpr uint8_t kFirstH263Code = 0x80;
inline constexpr uint8_t kLastH263Code = 0x83;
inline constexpr uint8_t kLastSorensonCode = 0x87;

inline bool IsSorenson(ByteSpan picture) { return picture[2] > kLastH263Code; }

// Width and height stay below this.
inline constexpr int kSideLimit = 4080;

struct Size {
  int width = 0;
  int height = 0;
};

// What the macroblock layer needs to know.
struct CodingOptions {
  bool sorensonEscapes = false;
  VectorRange vectorRange = VectorRange::kBaseline;  // Annex D.
  bool advancedIntra = false;                        // Annex I.
  bool alternativeInterVlc = false;                  // Annex S.
  bool modifiedQuantisation = false;                 // Annex T.
  int roundingType = 0;
};

// OPPTYPE, and the picture clock that comes with it.
struct OptionalModes {
  CodingOptions options;
  bool unsupported = false;
  bool customClock = false;
  FrameRate frameRate = kDefaultFrameRate;
};

// One record serves all the headers of a stream, because a PLUSPTYPE header may leave out the size, the aspect and the
// optional modes, even those of a header that was refused.
struct H263PictureHeader {
  PictureType type = PictureType::kIntra;
  int quantiser = 0;
  Size size;  // May be empty or too large.
  Size pixelAspect;
  CodingOptions options;
  bool plusType = false;
  OptionalModes modes;
};

// Reads from the start code to the first macroblock. Answers S_OK, DEC_E_NOT_SUPPORTED or DEC_E_BAD_BITSTREAM.
Status ParsePictureHeader(H263PictureHeader& header, BitReader& bits);

}  // namespace quobrin::h263
