// Writes small H.263 and Sorenson pictures.
#pragma once

#include "common/h263_codes.h"
#include "support/bit_writer.h"

namespace quobrin::test {

// The bits of OPPTYPE after the source format.
enum Mode {
  kUnlimitedVectors = 1 << 9,
  kAdvancedIntra = 1 << 6,
  kSlices = 1 << 4,
  kAlternativeVlc = 1 << 1,
  kModifiedQuant = 1,
};

enum class Syntax { kPlus, kSorenson, kSubQcif };

// kPlus writes sizes in units of 4, so use multiples of 4 there. kSubQcif writes no size, but
// MacroblockCount still reads one, so set 128 by 96. Of `modes`, it writes only kUnlimitedVectors,
// and kSorenson writes none.
struct Header {
  Syntax syntax = Syntax::kPlus;
  int type = 0;
  int width = 16;
  int height = 16;
  int quantiser = 4;
  int modes = 0;
};

// The 17 bits are 16 zeros and a one. The 5 bits after them tell the syntaxes apart: 0 for H.263,
// 1 for Sorenson.
inline BitWriter StartPicture(bool sorenson = false) { return BitWriter().Put(1, 17).Put(sorenson, 5).Put(0, 8); }

inline BitWriter PutHeader(const Header& header) {
  BitWriter out = StartPicture(header.syntax == Syntax::kSorenson);
  const bool unlimited = (header.modes & kUnlimitedVectors) != 0;
  if (header.syntax == Syntax::kSorenson) {
    out.Put("001").Put(header.width, 16).Put(header.height, 16).Put(header.type, 2).Put("1").Put(header.quantiser, 5);
  } else if (header.syntax == Syntax::kSubQcif) {
    out.Put("10 000 001").Put(header.type, 1).PutFlag(unlimited).Put("000").Put(header.quantiser, 5).Put("0");
  } else {
    out.Put("10 000 111 001 110").Put(header.modes, 11).Put("1000").Put(header.type, 3).Put("000 001 0");
    out.Put("0010").Put(header.width / 4 - 1, 9).Put("1").Put(header.height / 4, 9);
    out.Put(unlimited ? "01" : "").Put(header.quantiser, 5);
  }
  return out.Put("0");
}

inline int MacroblockCount(const Header& header) { return (header.width + 15) / 16 * ((header.height + 15) / 16); }

// Flat blocks: grey, or each of another shade.
inline BitWriter IntraPicture(Header header, bool grey = true) {
  header.type = 0;
  BitWriter out = PutHeader(header);
  for (int block = 0; block < 6 * MacroblockCount(header); ++block) {
    // "1 0011" is an intra macroblock without AC codes, written before the first of its six
    // blocks. The DC code 255 means 128, which is grey. The other shades are odd numbers from 1 to
    // 253, such as 75 for block 1, so they miss the codes 0 and 128, which are not allowed.
    out.Put(block % 6 == 0 ? "1 0011" : "").Put(grey ? 255 : block * 37 % 127 * 2 + 1, 8);
  }
  return out;
}

inline BitWriter SkippedPicture(Header header, int type = 1) {
  header.type = type;
  BitWriter out = PutHeader(header);
  for (int count = MacroblockCount(header); count > 0; --count) out.Put("1");
  return out;
}

// With `aligned` false the start code follows at whatever bit the macroblocks ended on.
inline void PutGobHeader(BitWriter& out, int row, int quantiser, bool aligned) {
  if (aligned) out.AlignWith(false);
  out.Put(1, 17).Put(row, 5).Put("00").Put(quantiser, 5);
}

inline Clip ClipOf(std::initializer_list<BitWriter> pictures) {
  Clip clip;
  for (const BitWriter& picture : pictures) clip.packets.push_back({picture.bytes()});
  return clip;
}

}  // namespace quobrin::test
