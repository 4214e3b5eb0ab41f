/*
 * Turns the bits of picture and slice headers into SliceHeader values. In packets,
 * ParseSliceHeader reads a whole picture header with every slice, and RealVideo 9 may take the
 * size from SizeHistory, which therefore has to be advanced picture by picture. With start codes,
 * ParsePictureHeaderStartCode reads the picture once, and ParseSliceHeaderStartCode builds further
 * slices on its result. Reads are not checked one by one: each entry point tests for an overrun at
 * its end and then reports failure.
 */
#include "rv89/headers.h"

#include <algorithm>
#include <bit>

#include "rv89/codes.h"

#include "common/h263_codes.h"

namespace quobrin::rv89 {
namespace {

constexpr int kQpBits = 5;
constexpr int kTimestampBits = 13;

void ParseType(BitReader& bits, PictureHeader& picture) {
  constexpr PictureType kTypes[4] = {PictureType::kI, PictureType::kI, PictureType::kP, PictureType::kB};
  const uint32_t code = bits.Read(2);
  picture.type = kTypes[code];
  picture.otherIntraCode = code == 1;
}

// A side that is not among the standard ones is a sum of bytes, in units of 4.
int ParseSideUnless(BitReader& bits, int standardSide) {
  if (standardSide != 0) return standardSide;
  int side = 0;
  // A 255 means that another byte follows, unless kSideLimit is already reached: 255 and 10 give 4
  // * 255 + 4 * 10 = 1060.
  for (int byte = 255; byte == 255 && side < kSideLimit; side += 4 * byte) byte = static_cast<int>(bits.Read(8));
  return side;
}

PictureSize ParseRv9Size(BitReader& bits) {
  constexpr int kWidths[8] = {160, 176, 240, 320, 352, 640, 704, 0};
  constexpr int kHeights[6] = {120, 132, 144, 240, 288, 480};
  constexpr int kRareHeights[2][2] = {{180, 360}, {576, 0}};
  const int width = ParseSideUnless(bits, kWidths[bits.Read(3)]);
  const uint32_t code = bits.Read(3);
  // Codes 6 and 7 take one more bit: 6 gives 180 or 360, and 7 gives 576 or, through the 0, a
  // height spelled out in bytes.
  return {width, ParseSideUnless(bits, code < 6 ? kHeights[code] : kRareHeights[code - 6][bits.Read(1)])};
}

std::optional<SliceHeader> ParseSliceHeaderRv9(BitReader& bits, const SizeHistory& sizes) {
  SliceHeader slice;
  PictureHeader& picture = slice.picture;
  if (bits.ReadFlag()) return std::nullopt;
  ParseType(bits, picture);
  slice.qp = bits.Read(kQpBits);
  if (bits.Read(2) != 0) return std::nullopt;
  picture.vlcShift = bits.Read(2);
  picture.noDeblocking = bits.ReadFlag();
  picture.timestamp = bits.Read(kTimestampBits);
  const bool inherits = picture.type != PictureType::kI && bits.ReadFlag();
  picture.size = inherits ? sizes.Inherited(picture.type) : ParseRv9Size(bits);
  // The width of the address field depends on the picture's size, so the size has to be known
  // first.
  slice.firstMb = bits.Read(MacroblockAddressBits(picture.size.MbCount()));
  return slice;
}

std::optional<SliceHeader> ParseSliceHeaderRv8(BitReader& bits, const Rv89Profile& profile) {
  SliceHeader slice;
  PictureHeader& picture = slice.picture;
  if (bits.Read(3) != 0) return std::nullopt;
  ParseType(bits, picture);
  bits.Skip(1);
  slice.qp = bits.Read(kQpBits);
  picture.noDeblocking = bits.ReadFlag();
  picture.timestamp = bits.Read(kTimestampBits);
  // The index takes a bit even when there is no choice.
  picture.sizeIndex = bits.Read(std::bit_width(static_cast<unsigned>(profile.sizeCount - 1) | 1));
  // With three sizes the index has two bits and could be 3, past the last entry.
  if (picture.sizeIndex >= profile.sizeCount) return std::nullopt;
  picture.size = profile.sizes[picture.sizeIndex];
  slice.firstMb = bits.Read(MacroblockAddressBits(picture.size.MbCount()));
  picture.checkBit = bits.ReadFlag();
  return slice;
}

// H.263's custom picture format.
PictureSize ParseCustomSize(BitReader& bits) {
  bits.Skip(4);  // The pixel aspect ratio.
  const int width = 4 * (bits.Read(9) + 1);
  bits.Skip(1);
  // Unlike the width, the height is not stored less one: fields of 43 and 36 give 176x144.
  return {width, static_cast<int>(4 * bits.Read(9))};
}

std::optional<PictureType> ParseTypeStartCode(BitReader& bits) {
  switch (ReadInterleavedCode(bits)) {
    case 0:
      return PictureType::kP;
    case 2:
      return PictureType::kI;
    case 3:
      return PictureType::kB;
    default:
      return std::nullopt;
  }
}

}  // namespace

void SizeHistory::Advance(const PictureHeader& header) {
  if (header.type == PictureType::kI) previous_ = header.size;
  if (header.type == PictureType::kP) previous_ = current_;
  current_ = header.size;
}

std::optional<SliceHeader> ParseSliceHeader(BitReader& bits, const Rv89Profile& profile, const SizeHistory& sizes) {
  const auto slice = profile.isRv8 ? ParseSliceHeaderRv8(bits, profile) : ParseSliceHeaderRv9(bits, sizes);
  return bits.Overrun() ? std::nullopt : slice;
}

Rv89Status ParsePictureHeaderStartCode(BitReader& bits, const Rv89Profile& profile, SliceHeader& header) {
  if (profile.isRv8 ? bits.Read(24) != 1 : bits.Read(32) != 0x55555555) return Rv89Status::kFailed;

  // The value bits of one long code are a row of fields.
  constexpr int kFieldBits = 15;
  const uint32_t code = ReadInterleavedCode(bits);
  if (code == kEndlessCode || (code + 1) >> kFieldBits == 0) return Rv89Status::kFailed;
  // From bit 0 up: a bit that must be 0, the custom size flag, 5 bits of quantiser and 8 of
  // timestamp. For example, 33192 is 1 << 15 plus 424, which holds quantiser 10 and timestamp 3.
  const uint32_t fields = code + 1;
  if (fields & 1) return Rv89Status::kUnsupportedPicture;
  const bool customSize = fields >> 1 & 1;
  header.qp = fields >> 2 & 31;
  header.picture.timestamp = fields >> 7 & 255;

  const std::optional<PictureType> type = ParseTypeStartCode(bits);
  // The header already holds the new quantiser and timestamp here, so its contents count only
  // after kOk.
  if (!type) return Rv89Status::kBadInput;
  header.picture.type = *type;
  header.picture.size = customSize ? ParseCustomSize(bits) : PictureSize{176, 144};
  if (!profile.isRv8) header.picture.vlcShift = bits.Read(2);
  return bits.Overrun() ? Rv89Status::kFailed : Rv89Status::kOk;
}

std::optional<SliceHeader> ParseSliceHeaderStartCode(BitReader& bits, const Rv89Profile& profile,
                                                     const PictureHeader& picture) {
  if ((profile.isRv8 ? bits.Read(17) != 1 : bits.Read(24) != 0x1D1C10) || !bits.ReadFlag()) return std::nullopt;
  SliceHeader slice{picture};
  const int fieldWidth = MacroblockAddressBits(picture.size.MbCount());
  slice.firstMb = bits.Read(fieldWidth);
  if (fieldWidth > 11 && !bits.ReadFlag()) return std::nullopt;
  slice.qp = bits.Read(kQpBits);
  if (!profile.isRv8) bits.Skip(2);  // The picture header's vlcShift holds.
  if (!bits.ReadFlag()) return std::nullopt;
  bits.Skip(2);
  return bits.Overrun() ? std::nullopt : std::optional(slice);
}

}  // namespace quobrin::rv89
