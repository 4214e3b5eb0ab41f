// The symbols of IntraX8 pictures.
#pragma once

#include <span>

#include "common/bit_reader.h"
#include "common/msmpeg4_codes.h"

namespace quobrin::wmv {

enum X8CodeKind {
  kX8AcSteepLuma,  // Luma whose orientation is far from the predicted one.
  kX8AcChroma,
  kX8AcEarlyLuma,  // Before the neighbours suggest that the block ends.
  kX8AcLateLuma,
  kX8Orient,
  kX8DcSmoothLuma,  // Beside a block without AC coefficients.
  kX8DcLuma,
  kX8DcChroma,
  kX8CodeKinds
};

// The codes among which a picture selects, a power of two in number.
std::span<const msmpeg4::CodeTable> X8CodeChoices(X8CodeKind kind, int pquant);

struct X8Coefficient {
  int run;
  int level;  // With its sign.
  bool last;
};

// Lives for one picture. The first symbol of each kind is preceded by the choice of its code.
class X8CodeSet {
 public:
  X8CodeSet(BitReader& bits, int pquant) : bits_(bits), pquant_(pquant) {}

  int DecodeOrient() { return ReadSymbol(kX8Orient); }
  X8Coefficient DecodeDc(X8CodeKind kind);
  X8Coefficient DecodeAc(X8CodeKind kind);

 private:
  int ReadSymbol(X8CodeKind kind);

  BitReader& bits_;
  const int pquant_;
  const Vlc* selected_[kX8CodeKinds] = {};
};

}  // namespace quobrin::wmv
