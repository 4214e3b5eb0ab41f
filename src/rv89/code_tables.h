// The look-up tables of the residual's codes. A set is expanded when a stream first uses it, once for the process, in
// static memory: asking for one never fails, on whatever thread.
#pragma once

#include <array>

#include "common/vlc.h"

namespace quobrin::rv89 {

inline constexpr int kMaxCodingQp = 30;

struct CbpCodes {
  // Bits 11 to 4: two for each place of a chroma block, 0 for no plane, 1 for one and 3 for both. Bits 3 to 0: the
  // coded 8x8 luma blocks.
  Vlc pattern;
  // By the number of coded 8x8 blocks less one. The value is the BlockMask for the top left 8x8 block.
  std::array<Vlc, 4> subPatterns;
};

// A value has two bits for each level of a 2x2 group. In `first`, three bits follow that tell which other groups are
// coded.
struct BlockCodes {
  Vlc first;
  Vlc second;
  Vlc third;
  Vlc escape;
};

struct CodeSet {
  CbpCodes cbp;
  BlockCodes luma;
  BlockCodes chroma;
};

struct IntraCodeSet : CodeSet {
  // For macroblocks whose luma DC coefficients form a block of their own.
  CbpCodes separateDcCbp;
  BlockCodes separateDcLuma;
  BlockCodes dcBlock;
};

const IntraCodeSet& IntraCodesFor(int codingQp);
const CodeSet& InterCodesFor(int codingQp);

}  // namespace quobrin::rv89
