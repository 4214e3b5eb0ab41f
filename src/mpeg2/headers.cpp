/*
 * Turns the bits after a start code into header structs, and keeps the set that is in force.
 * Headers::Parse picks the parser by start code, and extensions go on to a second choice by their
 * 4-bit id. The parsers read straight through and leave the check for missing data to IfSound at
 * the end. The rates and durations are worked out on demand from what is stored, with MPEG-1
 * values where no extension came.
 */
#include "mpeg2/headers.h"

#include <numeric>

#include "common/media_time.h"
#include "common/scans.h"

namespace quobrin::mpeg2 {
namespace {

enum ExtensionId { kSequenceExtension = 1, kDisplayExtension = 2, kQuantMatrixExtension = 3, kCodingExtension = 8 };

constexpr uint8_t kDefaultNonIntraWeight = 16;
// 2800 lines are 175 macroblock rows, as many as there are slice codes from 0x01 to 0xAF.
constexpr int kMaxHeightWithoutRowExtension = 2800;

// Overrun is asked only after the last read, so a parser needs no check at each field. One that
// ran short loses the whole header, not just its tail.
template <typename Header>
std::optional<Header> IfSound(const Header& header, bool valid, const BitReader& bits) {
  return valid && !bits.Overrun() ? std::optional(header) : std::nullopt;
}

// Replaces the matrices that the stream loads.
void LoadMatrices(BitReader& bits, QuantMatrices& matrices) {
  for (QuantMatrix* matrix : {&matrices.intra, &matrices.nonIntra}) {
    // A matrix whose flag is clear keeps what the caller put there.
    if (!bits.ReadFlag()) continue;
    // Weights arrive in zigzag order even if the picture uses the alternate scan, and are stored
    // by their place in the block.
    for (const uint8_t position : kZigzagScan) (*matrix)[position] = static_cast<uint8_t>(bits.Read(8));
  }
}

std::optional<SequenceExtension> Mpeg2ParseSequenceExtension(BitReader& bits) {
  SequenceExtension extension;
  extension.profileAndLevel = bits.Read(8);
  extension.progressive = bits.ReadFlag();
  extension.chromaFormat = bits.Read(2);
  extension.sizeExtended = bits.Read(2 + 2) != 0;
  extension.bitRateExtension = bits.Read(12);
  const bool marker = bits.ReadFlag();
  bits.Skip(8 + 1);  // vbv_buffer_size_extension, low_delay.
  extension.frameRateExtensionN = bits.Read(2);
  extension.frameRateExtensionD = bits.Read(5);
  return IfSound(extension, marker, bits);
}

std::optional<SequenceDisplayExtension> Mpeg2ParseSequenceDisplayExtension(BitReader& bits) {
  SequenceDisplayExtension display;
  bits.Skip(3);  // video_format.
  if (bits.ReadFlag()) {
    bits.Skip(8 + 8);  // colour_primaries, transfer_characteristics.
    display.matrixCoefficients = bits.Read(8);
  }
  display.width = bits.Read(14);
  const bool marker = bits.ReadFlag();
  display.height = bits.Read(14);
  return IfSound(display, marker, bits);
}

// The chroma matrices that may follow do not apply to 4:2:0.
std::optional<QuantMatrices> Mpeg2ParseQuantMatrixExtension(BitReader& bits, QuantMatrices matrices) {
  // This works on a copy, so a load that is cut short leaves the caller's matrices whole.
  LoadMatrices(bits, matrices);
  return IfSound(matrices, true, bits);
}

std::optional<PictureCodingExtension> Mpeg2ParsePictureCodingExtension(BitReader& bits) {
  PictureCodingExtension coding;
  for (auto& direction : coding.fCode) {
    for (int& fCode : direction) fCode = static_cast<int>(bits.Read(4));
  }
  coding.intraDcPrecision = static_cast<int>(bits.Read(2));
  // The value 0 is reserved and names no Structure, so it makes the extension fail below.
  const uint32_t structure = bits.Read(2);
  coding.structure = static_cast<Structure>(structure);
  coding.topFieldFirst = bits.ReadFlag();
  coding.framePredFrameDct = bits.ReadFlag();
  coding.concealmentVectors = bits.ReadFlag();
  coding.nonLinearScale = bits.ReadFlag();
  coding.intraVlcFormat = bits.ReadFlag();
  coding.alternateScan = bits.ReadFlag();
  coding.repeatFirstField = bits.ReadFlag();
  bits.Skip(1);  // chroma_420_type.
  coding.progressiveFrame = bits.ReadFlag();
  return IfSound(coding, structure != 0, bits);
}

std::optional<GopHeader> Mpeg2ParseGopHeader(BitReader& bits) {
  GopHeader gop;
  gop.timeCode = bits.Read(25);
  gop.closed = bits.ReadFlag();
  return IfSound(gop, true, bits);
}

}  // namespace

std::optional<SequenceHeader> Mpeg2ParseSequenceHeader(BitReader& bits) {
  SequenceHeader sequence;
  sequence.width = static_cast<int>(bits.Read(12));
  sequence.height = static_cast<int>(bits.Read(12));
  sequence.aspectRatioCode = bits.Read(4);
  sequence.frameRateCode = bits.Read(4);
  sequence.bitRateValue = bits.Read(18);
  const bool marker = bits.ReadFlag();
  bits.Skip(10 + 1);  // vbv_buffer_size_value, constrained_parameters_flag.
  // The defaults must be in place before LoadMatrices, which changes only the matrices that the
  // stream carries.
  sequence.matrices.intra = kMpeg2DefaultIntraMatrix;
  sequence.matrices.nonIntra.fill(kDefaultNonIntraWeight);
  LoadMatrices(bits, sequence.matrices);
  return IfSound(sequence, marker && sequence.width != 0 && sequence.height != 0, bits);
}

std::optional<PictureHeader> Mpeg2ParsePictureHeader(BitReader& bits) {
  PictureHeader picture = {};
  picture.temporalReference = bits.Read(10);
  picture.type = static_cast<PictureType>(bits.Read(3));
  // Three bits can also hold 0 and 4 to 7, which the decoder does not take. 4 is the D picture
  // that Mpeg2IsDPicture looks for.
  if (picture.type < PictureType::kI || picture.type > PictureType::kB) return std::nullopt;
  bits.Skip(16);  // vbv_delay.
  const int directions = picture.type == PictureType::kB ? 2 : picture.type == PictureType::kP ? 1 : 0;
  for (int direction = 0; direction < directions; ++direction) {
    picture.fullPel[direction] = bits.ReadFlag();
    picture.fCode[direction] = static_cast<int>(bits.Read(3));
  }
  return IfSound(picture, true, bits);
}

// Takes the reader by value, so the caller can still parse the same header from its start.
bool Mpeg2IsDPicture(BitReader bits) {
  constexpr uint32_t kDPicture = 4;
  bits.Skip(10);  // temporal_reference.
  return bits.Read(3) == kDPicture;
}

std::optional<SliceHeader> Mpeg2ParseSliceHeader(BitReader& bits, int code, bool isMpeg2, int pictureHeight) {
  SliceHeader slice;
  slice.row = code - kFirstSliceCode;
  // The three extra bits count steps of 128 rows. In a picture of more than 2800 lines, code 0x01
  // with the bits 001 gives row 128. They come before the quantiser, so a wrong height would shift
  // all later fields.
  if (isMpeg2 && pictureHeight > kMaxHeightWithoutRowExtension) slice.row += static_cast<int>(bits.Read(3) << 7);
  slice.quantiserCode = static_cast<int>(bits.Read(5));
  while (bits.ReadFlag()) bits.Skip(8);  // MPEG-2's intra_slice fields have the shape of extra information too.
  // Increments count from 1 and columns from 0. An escape and then 2 gives 33 + 2 - 1 = 34, while
  // an invalid code gives -1, which is refused below.
  slice.column = Mpeg2ReadMbAddressIncrement(bits, isMpeg2) - 1;
  return IfSound(slice, slice.column >= 0, bits);
}

void Headers::Parse(int code, BitReader& bits, const MediaTimestamp& timestamp) {
  switch (code) {
    case kPictureCode:
      // A broken header clears the picture rather than leaving the last one in force.
      picture = Mpeg2ParsePictureHeader(bits);
      if (picture) picture->timestamp = timestamp;
      break;
    // Everything is dropped before parsing, so even a broken sequence header ends the old state.
    // The stream then counts as MPEG-1 until a sequence extension follows.
    case kSequenceCode:
      *this = Headers();
      sequence = Mpeg2ParseSequenceHeader(bits);
      // Later matrix extensions change this copy, and the sequence header keeps its own.
      if (sequence) matrices = sequence->matrices;
      break;
    case kExtensionCode:
      Mpeg2ParseExtension(bits);
      break;
    case kGopCode:
      gop = Mpeg2ParseGopHeader(bits);
      break;
  }
}

// The copyright, picture display and scalable extensions have no bearing on the pictures.
void Headers::Mpeg2ParseExtension(BitReader& bits) {
  switch (bits.Read(4)) {
    case kSequenceExtension:
      // A broken sequence or display extension leaves the earlier one in force.
      if (const auto parsed = Mpeg2ParseSequenceExtension(bits)) extension = parsed;
      break;
    case kDisplayExtension:
      if (const auto parsed = Mpeg2ParseSequenceDisplayExtension(bits)) display = parsed;
      break;
    case kQuantMatrixExtension:
      matrices = Mpeg2ParseQuantMatrixExtension(bits, matrices).value_or(matrices);
      break;
    case kCodingExtension:
      // Unlike the two above, a broken coding extension clears the old value, which belonged to
      // another picture or field.
      coding = Mpeg2ParsePictureCodingExtension(bits);
      break;
  }
}

uint32_t Headers::BitRate() const {
  constexpr uint32_t kUnit = 400;
  // The extension supplies the bits above the 18 of the header, so the two never overlap. A value
  // of 10000 with no extension gives 4,000,000 bits per second.
  return ((extension ? extension->bitRateExtension << 18 : 0) | sequence->bitRateValue) * kUnit;
}

FrameRate Headers::Mpeg2FrameRate() const {
  const FrameRate coded = sequence ? kMpeg2FrameRateTable[sequence->frameRateCode] : FrameRate{};
  if (coded.numerator == 0) return kDefaultFrameRate;
  // The extension stores each factor less one. A coded rate of 30/1 with N = 1 and D = 2 becomes
  // 60/3, then 20/1. The products are held in 64 bits and reduced before they are narrowed.
  const uint64_t numerator = uint64_t{coded.numerator} * ((extension ? extension->frameRateExtensionN : 0) + 1);
  const uint64_t denominator = uint64_t{coded.denominator} * ((extension ? extension->frameRateExtensionD : 0) + 1);
  const uint64_t common = std::gcd(numerator, denominator);
  return {static_cast<uint32_t>(numerator / common), static_cast<uint32_t>(denominator / common)};
}

uint32_t Headers::Mpeg2PictureDuration() const {
  if (!extension || !coding) return 2;
  // A progressive sequence repeats whole frames, so the flags give one, two or three showings of 2
  // fields each. This is tested before the structure, which then has no say.
  if (extension->progressive) return !coding->repeatFirstField ? 2 : coding->topFieldFirst ? 6 : 4;
  if (coding->structure != Structure::kFrame) return 1;
  // In an interlaced sequence only the first field is repeated, which adds one field.
  return coding->repeatFirstField ? 3 : 2;
}

}  // namespace quobrin::mpeg2
