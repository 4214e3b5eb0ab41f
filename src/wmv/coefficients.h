// The bits of one picture's macroblocks, and the coefficients among them.
#pragma once

#include <cstdint>

#include "common/bit_reader.h"
#include "wmv/headers.h"
#include "wmv/quantizer.h"

namespace quobrin::wmv {

// Encoders may leave out trailing zeros, so a picture fails only when it reads well beyond its data.
inline bool DataExhausted(const BitReader& bits) {
  constexpr int kSlackBits = 64;
  return bits.BitsLeft() <= -kSlackBits;
}

// A damaged picture is dropped whole, so an error is only noted here, and reading on is safe until the row ends.
class CoefficientReader {
 public:
  CoefficientReader(const BitReader& start, Format format, const PictureHeader& header);

  void Fail() { failed_ = true; }
  bool Failed() const { return failed_ || DataExhausted(bits); }

  // For a table that has invalid codes: 0 for those.
  int ReadChecked(const Vlc& table) {
    const int value = table.Read(bits);
    if (value != kInvalidCode) [[likely]] {
      return value;
    }
    Fail();
    return 0;
  }

  int DecodeDcDiff(bool luma, int dcStep);

  // Stores the AC levels of an intra block as they are.
  void DecodeIntraAc(bool luma, int tableIndex, const Scan& scan, CoefBlock& coefs);

  // Stores the dequantised coefficients of the (sub-)block of `count` samples that begins at `coefs`. Returns how far
  // they reach in the scan.
  int DecodeInterCoeffs(int tableIndex, const Scan& scan, int count, const QuantEntry& quant, int16_t* coefs);

  BitReader bits;

 private:
  template <bool kIntra>
  int DecodeRunLevels(const AcCodingSet& set, const Scan& scan, int count, int step, int offset, int16_t* coefs);
  int DecodeMsMpeg4V2DcDiff(int size);
  SignedEvent DecodeEscapedCoef(const AcCodingSet& set);
  SignedEvent DecodeSizedCoef();
  void ReadEscapeLengths();

  const Format format_;
  const DcTables& dcTables_;
  const AcCodingSet* lumaIntraCodingSets_[3];
  const AcCodingSet* interCodingSets_[3];
  const bool unaryLevelLength_;
  int escapeLevelBits_ = 0;  // Both come with the picture's first fixed-length escape.
  int escapeRunBits_ = 0;
  bool failed_ = false;
};

}  // namespace quobrin::wmv
