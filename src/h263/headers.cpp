/*
 * Reads the header in front of each picture and leaves the bit reader at the first macroblock. The
 * third byte of the start code selects the Sorenson or the H.263 syntax, and the H.263 path
 * branches again when the extended picture type is present. Results go into a record that lives as
 * long as the stream, since an extended header may rely on modes and sizes sent earlier. Damaged
 * syntax and unsupported modes get different status codes, which the decoder treats differently.
 */
#include "h263/headers.h"

#include <iterator>
#include <numeric>

#include "common/platform.h"

namespace quobrin::h263 {
namespace {

// The 22 bits end inside the third byte, whose last two bits already belong to the temporal
// reference. That is why every value from 0x80 to 0x83 starts an H.263 picture.
constexpr int kStartCodeBits = 22;
constexpr int kTemporalReferenceBits = 8;

enum SourceFormat { kForbiddenFormat = 0, kCustomFormat = 6, kExtendedPtype = 7 };
// Codes without a fixed size have empty entries. An extended header can still select one, and
// `H263Decoder::ApplyHeader` then turns the picture away because a side is 0.
constexpr Size kH263SourceFormatTable[8] = {{}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}, {}, {}};
constexpr Size kCifPixelAspect = {12, 11};

int ReadInt(BitReader& bits, int count) { return static_cast<int>(bits.Read(count)); }

// The braces matter: they fix the order of evaluation from left to right, so the width is read
// before the height. Function arguments would not promise that.
Size ReadSize(BitReader& bits, int bitsPerSide) { return {ReadInt(bits, bitsPerSide), ReadInt(bits, bitsPerSide)}; }

Status RefuseMode() {
  DebugPrint("Decoding mode not support \n");
  return DEC_E_NOT_SUPPORTED;
}

void SetStandardFormat(H263PictureHeader& header, int format) {
  header.size = kH263SourceFormatTable[format];
  header.pixelAspect = kCifPixelAspect;
}

// OPPTYPE after the source format. False for wrong fixed bits.
bool ParseOptionalModes(OptionalModes& modes, BitReader& bits) {
  // Replaces the whole record, so modes sent earlier end here and the frame rate returns to the
  // default until a custom clock is read.
  modes = {.customClock = bits.ReadFlag()};
  if (bits.ReadFlag()) modes.options.vectorRange = VectorRange::kUnlimited;
  modes.unsupported = bits.Read(2) != 0;  // Arithmetic coding and advanced prediction.
  modes.options.advancedIntra = bits.ReadFlag();
  bits.Skip(1);                            // The deblocking filter, without which the picture can still be read.
  modes.unsupported |= bits.Read(3) != 0;  // Slices, reference picture selection and independent segments.
  modes.options.alternativeInterVlc = bits.ReadFlag();
  modes.options.modifiedQuantisation = bits.ReadFlag();
  return bits.Read(4) == 0b1000;
}

// MPPTYPE.
Status ParseMandatoryModes(H263PictureHeader& header, BitReader& bits) {
  constexpr int kLastPictureTypeCode = 5;
  const int typeCode = ReadInt(bits, 3);
  const bool resampled = bits.Read(2) != 0;  // The reference, or the update.
  header.type = static_cast<PictureType>(typeCode);
  // A copy, so that the rounding type of this picture does not enter the modes kept for later
  // headers.
  header.options = header.modes.options;
  header.options.roundingType = ReadInt(bits, 1);
  // Checked before the modes, so a damaged header counts as bad data and not as unsupported. By
  // then `type` may hold a code that is no picture type.
  if (typeCode > kLastPictureTypeCode || bits.Read(3) != 0b001) return DEC_E_BAD_BITSTREAM;
  // `unsupported` may stem from an earlier header, so pictures that send no modes of their own are
  // refused as well.
  return header.modes.unsupported || resampled || !IsDecoded(header.type) ? RefuseMode() : S_OK;
}

// CPFMT and EPAR.
bool ParseCustomFormat(H263PictureHeader& header, BitReader& bits) {
  constexpr Size kAspects[] = {{}, {1, 1}, kCifPixelAspect, {10, 11}, {16, 11}, {40, 33}};  // H.263 table 5.
  constexpr uint32_t kExtendedAspect = 15;
  const uint32_t aspect = bits.Read(4);
  if (aspect != kExtendedAspect && (aspect == 0 || aspect >= std::size(kAspects))) return false;
  // The width is coded less one and the height is not: codes 87 and 72 give 4 * 88 = 352 by 4 * 72
  // = 288. A height code of 0 leaves an empty size.
  const int width = 4 * (ReadInt(bits, 9) + 1);
  if (!bits.ReadFlag()) return false;
  header.size = {width, 4 * ReadInt(bits, 9)};
  // An extended aspect lies behind the height, so it cannot be read earlier, together with its
  // code.
  header.pixelAspect = aspect == kExtendedAspect ? ReadSize(bits, 8) : kAspects[aspect];
  return true;
}

// CPCFC.
FrameRate ReadCustomClock(BitReader& bits) {
  constexpr uint32_t kTicksPerSecond = 1'800'000;
  const uint32_t conversion = bits.ReadFlag() ? 1001 : 1000;
  const uint32_t period = conversion * bits.Read(7);
  const uint32_t common = std::gcd(kTicksPerSecond, period);
  return {kTicksPerSecond / common, period / common};
}

// H.263 5.1.4 to 5.1.19.
Status H263ParsePlusHeader(H263PictureHeader& header, BitReader& bits) {
  OptionalModes& modes = header.modes;
  header.plusType = true;
  const bool updatesModes = bits.Read(3) != 0;  // UFEP.
  // Without an update the forbidden code stands for no format, so neither branch below touches the
  // size and aspect kept from before.
  const int format = updatesModes ? ReadInt(bits, 3) : kForbiddenFormat;
  if (updatesModes && !ParseOptionalModes(modes, bits)) return DEC_E_BAD_BITSTREAM;
  if (const Status status = ParseMandatoryModes(header, bits); Failed(status)) return status;
  if (bits.ReadFlag()) {  // CPM.
    DebugPrint("Picture Sub-Bitstream not support \n");
    return DEC_E_NOT_SUPPORTED;
  }

  if (format == kCustomFormat) {
    if (!ParseCustomFormat(header, bits)) return DEC_E_BAD_BITSTREAM;
  } else if (updatesModes) {
    SetStandardFormat(header, format);
  }
  if (updatesModes && modes.customClock) modes.frameRate = ReadCustomClock(bits);
  // These bits are present in each picture while a custom clock is in force, even if the clock
  // came with an earlier header. Forgetting that clock would shift every field behind them.
  if (modes.customClock) bits.Skip(2);                                                                // ETR.
  if (updatesModes && modes.options.vectorRange == VectorRange::kUnlimited) bits.ReadUnary(true, 2);  // UUI.
  header.quantiser = ReadInt(bits, 5);
  return S_OK;
}

// H.263 5.1.3.
Status H263ParseHeader(H263PictureHeader& header, BitReader& bits) {
  if (bits.Read(2) != 0b10) return DEC_E_BAD_BITSTREAM;
  bits.Skip(3);  // Split screen, document camera and freeze release.
  const int format = ReadInt(bits, 3);
  if (format == kForbiddenFormat) return DEC_E_BAD_BITSTREAM;
  if (format == kExtendedPtype) return H263ParsePlusHeader(header, bits);

  header.plusType = false;
  SetStandardFormat(header, format);
  // The cast relies on `PictureType` using the numbers of the bitstream.
  header.type = static_cast<PictureType>(bits.Read(1));
  // Clears the options a preceding extended header set. Those in `header.modes` survive for the
  // next one.
  header.options = {.vectorRange = bits.ReadFlag() ? VectorRange::kExtended : VectorRange::kBaseline};
  const bool arithmeticCoding = bits.ReadFlag();
  bits.Skip(1);  // Advanced prediction: its four vectors are decoded, but not overlapped.
  const bool pbFrame = bits.ReadFlag();
  if (arithmeticCoding || pbFrame) return RefuseMode();
  header.quantiser = ReadInt(bits, 5);
  return bits.ReadFlag() ? DEC_E_BAD_BITSTREAM : S_OK;  // CPM.
}

Status SorensonParseHeader(H263PictureHeader& header, BitReader& bits) {
  // Codes 0 and 1 carry the size in the stream, with 8 or 16 bits a side, so their entries are
  // placeholders. Code 7 lies past the table and is refused.
  constexpr Size kSizes[] = {{}, {}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
  const uint32_t sizeCode = bits.Read(3);
  if (sizeCode >= std::size(kSizes)) return DEC_E_BAD_BITSTREAM;
  header.plusType = false;
  header.size = sizeCode == 0 ? ReadSize(bits, 8) : sizeCode == 1 ? ReadSize(bits, 16) : kSizes[sizeCode];
  header.pixelAspect = {1, 1};
  header.type = static_cast<PictureType>(bits.Read(2));
  header.options = {.sorensonEscapes = true};
  bits.Skip(1);  // A hint that a post filter would help.
  header.quantiser = ReadInt(bits, 5);
  return S_OK;
}

}  // namespace

Status ParsePictureHeader(H263PictureHeader& header, BitReader& bits) {
  bits.Skip(kStartCodeBits + kTemporalReferenceBits);
  // `IsSorenson` looks at the third byte, so it needs the data from the start code on, not from
  // the current position.
  const Status status = IsSorenson(bits.data()) ? SorensonParseHeader(header, bits) : H263ParseHeader(header, bits);
  if (Failed(status)) return status;
  while (bits.ReadFlag()) bits.Skip(8);  // PEI and PSUPP, which end with the data at the latest.
  // The parsers read without testing for the end. This one test catches a header cut short, though
  // its values are in the record by then.
  return bits.Overrun() ? DEC_E_BAD_BITSTREAM : S_OK;
}

}  // namespace quobrin::h263
