// Writes small WMV3 streams, for the tools that no encoder at hand uses.
#pragma once

#include <string>
#include <string_view>

#include "support/bit_writer.h"
#include "support/clip.h"
#include "support/kernels.h"

namespace quobrin::test {

struct Wmv3Options {
  int width = 48;
  int height = 48;
  bool loopFilter = false;
  bool multiRes = false;
  int dquant = 0;  // Both 1 and 2 give all edges a coarser quantizer.
  bool perMbTables = false;
  bool overlap = false;
  bool syncMarkers = false;
  bool rangeRed = false;
  bool bPictures = false;
};

// What the macroblocks hold depends only on the pictures' types, sizes and order, so streams that differ in their
// options can be compared.
class Wmv3Writer {
 public:
  explicit Wmv3Writer(const Wmv3Options& options = {});

  // One packet per letter, 40 ms apart:
  //   I, P  random content; all vectors of a P picture are a quarter sample to the right
  //   C     a P picture that copies its reference
  //   B     a B picture halfway between its anchors, all in direct mode
  //   s     a skipped frame of one byte
  Wmv3Writer& Add(std::string_view pictures);

  // These hold for the pictures that are added afterwards.
  Wmv3Writer& Reduced(bool reduced);
  Wmv3Writer& Resolution(int resPic);

  const Clip& clip() const { return clip_; }

 private:
  void PutHeader(char type);
  void PutSyncMarker(int mbY);
  void PutIntraMacroblock();
  void PutInterMacroblock(bool first);
  void PutCoefficient(std::span<const VlcCode> codes);

  Wmv3Options options_;
  bool reduced_ = false;
  int resPic_ = 0;
  Random random_;
  BitWriter bits_;
  Clip clip_;
};

}  // namespace quobrin::test
