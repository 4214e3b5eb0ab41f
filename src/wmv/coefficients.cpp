#include "wmv/coefficients.h"

namespace quobrin::wmv {
namespace {

// From here on escaped levels are short, and so are the codes for their lengths.
constexpr int kMinUnaryLengthQuant = 8;

}  // namespace

CoefficientReader::CoefficientReader(const BitReader& start, Format format, const PictureHeader& header)
    : bits(start),
      format_(format),
      dcTables_(format == Format::kMsMpeg4V2 ? kV2DcSizeTables : msmpeg4::kDcTableSet[header.dcTableIndex]),
      unaryLevelLength_(header.pquant >= kMinUnaryLengthQuant && !header.dq.varies) {
  for (int index = 0; index < 3; ++index) {
    const bool highRate = index == 0 && header.highRate;
    lumaIntraCodingSets_[index] = highRate ? &kHighRateIntraCodingSet : &msmpeg4::kIntraLumaCodingSets[index];
    interCodingSets_[index] = highRate ? &kHighRateInterCodingSet : &msmpeg4::kInterCodingSets[index];
  }
}

int CoefficientReader::DecodeDcDiff(bool luma, int dcStep) {
  int value = ReadChecked(luma ? dcTables_.luma : dcTables_.chroma);
  if (value == 0) return 0;
  if (format_ == Format::kMsMpeg4V2) return DecodeMsMpeg4V2DcDiff(value);

  // WMV3's steps of 4 and 2 add one and two bits of precision.
  const int extraBits = dcStep < kBaseDcStep ? 3 - dcStep / 2 : 0;
  if (value == kEscapeCode) {
    value = static_cast<int>(bits.Read(8 + extraBits));
  } else if (extraBits > 0) {
    value = ((value - 1) << extraBits) + static_cast<int>(bits.Read(extraBits)) + 1;
  }
  return NegateIf(bits.ReadFlag(), value);
}

// As in MPEG-4 Part 2, the lower half of the values of each size are the negative ones.
int CoefficientReader::DecodeMsMpeg4V2DcDiff(int size) {
  const auto value = static_cast<int>(bits.Read(size));
  return value >> (size - 1) != 0 ? value : value - (1 << size) + 1;
}

// Works on a copy of the reader, which the stores to `coefs` cannot force out of its registers.
template <bool kIntra>
QUOBRIN_ALWAYS_INLINE int CoefficientReader::DecodeRunLevels(const AcCodingSet& set, const Scan& scan, int count,
                                                             int step, int offset, int16_t* coefs) {
  const Vlc vlc = set.vlc();
  BitReader local = bits;
  int index = kIntra ? 1 : 0;
  for (;;) {
    SignedEvent coef;
    const int value = vlc.ReadCached(local);
    if (value >= 0) [[likely]] {
      coef = {RunLevel::Unpack(value), local.Peek(1) != 0};
      local.SkipCached(1);
      local.Refill();
    } else {
      local.Refill();
      bits = local;
      if (value == kInvalidCode) break;
      coef = DecodeEscapedCoef(set);
      local = bits;
      local.Refill();
    }

    index += coef.event.run;
    if (index >= count) [[unlikely]] {
      break;
    }
    coefs[scan[index++]] = static_cast<int16_t>(NegateIf(coef.negative, coef.event.level * step + offset));
    // A full inter block of WMV3 needs no end mark, unless it ends in an escape.
    if (coef.event.last || (!kIntra && index == count && value >= 0 && format_ == Format::kWmv3)) {
      bits = local;
      return index;
    }
  }
  Fail();
  return count;
}

void CoefficientReader::DecodeIntraAc(bool luma, int tableIndex, const Scan& scan, CoefBlock& coefs) {
  DecodeRunLevels<true>(*(luma ? lumaIntraCodingSets_ : interCodingSets_)[tableIndex], scan, 64, 1, 0, coefs.values);
}

int CoefficientReader::DecodeInterCoeffs(int tableIndex, const Scan& scan, int count, const QuantEntry& quant,
                                         int16_t* coefs) {
  return DecodeRunLevels<false>(*interCodingSets_[tableIndex], scan, count, quant.step, quant.offset, coefs);
}

SignedEvent CoefficientReader::DecodeEscapedCoef(const AcCodingSet& set) {
  const bool v2 = format_ == Format::kMsMpeg4V2;
  const auto readFixedLength = [&](BitReader& rest) {
    return v2 ? msmpeg4::ReadFixedLengthEvent(rest) : DecodeSizedCoef();
  };
  if (const auto coef = msmpeg4::ReadEscapedEvent(bits, set, v2 ? 0 : 1, readFixedLength)) return *coef;
  Fail();
  return {{.last = true}};
}

// The third escape mode from WMV1 on, whose field lengths each picture chooses.
SignedEvent CoefficientReader::DecodeSizedCoef() {
  RunLevel event{.last = bits.ReadFlag()};
  if (escapeRunBits_ == 0) ReadEscapeLengths();
  event.run = static_cast<int>(bits.Read(escapeRunBits_));
  const bool negative = bits.ReadFlag();
  event.level = static_cast<int>(bits.Read(escapeLevelBits_));
  // A level of zero counts as negative before WMV3, and as positive there.
  return {event, event.level == 0 ? format_ != Format::kWmv3 : negative};
}

// ESCLVLSZ and ESCRUNSZ.
void CoefficientReader::ReadEscapeLengths() {
  escapeLevelBits_ = unaryLevelLength_ ? 2 + bits.ReadUnary(true, 6) : static_cast<int>(bits.Read(3));
  if (escapeLevelBits_ == 0) escapeLevelBits_ = 8 + static_cast<int>(bits.Read(format_ == Format::kWmv3 ? 2 : 1));
  escapeRunBits_ = 3 + static_cast<int>(bits.Read(2));
}

}  // namespace quobrin::wmv
