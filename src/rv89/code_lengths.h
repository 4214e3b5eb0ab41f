// The residual's 179 prefix codes, kept as code lengths.
//
// The codes are canonical: shorter words come first, and words of one length follow the order of their symbols. A
// string has a character per symbol: its length from '1' to 'G' (16), or '0' for a symbol without a code.
#pragma once

namespace quobrin::rv89 {

struct CbpLengths {
  // A symbol is four chroma digits of base 3 (no plane, one, both), then a bit per 8x8 luma block.
  const char* pattern;
  // By the number of coded 8x8 blocks less one. A symbol is a bit per 4x4 block.
  const char* subPatterns[4];
};

// A symbol gives the levels of a 2x2 group of coefficients: a digit of base 4, then three of base 3. In the first code
// of a block a bit follows for each of the other three groups.
struct BlockLengths {
  const char* first;
  const char* second;
  const char* third;
};

struct SetLengths {
  CbpLengths cbp;
  BlockLengths luma;
  BlockLengths chroma;
  const char* escape;
};

struct IntraSetLengths {
  SetLengths common;
  CbpLengths separateDcCbp;
  const char* separateDcFirst;
  const char* dcBlockFirst;
};

inline constexpr int kIntraSetCount = 5;
inline constexpr int kInterSetCount = 7;

extern const IntraSetLengths kIntraSetLengths[kIntraSetCount];
extern const SetLengths kInterSetLengths[kInterSetCount];

}  // namespace quobrin::rv89
