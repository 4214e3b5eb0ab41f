/*
 * Writes test streams bit by bit. A picture or slice header comes first, WithIntra or With appends
 * the macroblocks to it, and MakePacket joins the finished segments behind their table. The
 * appending functions take the writer by value and return it, so calls nest and a header can be
 * reused for several variants.
 */
#include "rvg2/syntax.h"

#include "common/h263_codes.h"

namespace quobrin::test {
namespace {

constexpr std::string_view kPictureStartCode = "0000 0000 0000 0000 1000 00";

}  // namespace

// The options go before the format in the extra bytes, the reverse of the parameters.
example::StreamHeader RealVideoHeader(uint32_t format, uint32_t options, int width, int height) {
  return {.fourcc = "RV20",
          .width = static_cast<uint32_t>(width),
          .height = static_cast<uint32_t>(height),
          .extraBytes = BitWriter().Put(options, 32).Put(format, 32).bytes()};
}

BitWriter PlusPicture(const PlusHeader& header) {
  // Letters that are not asked for below have no effect. Resampling, for one, is switched on by
  // its bits being given, not by a letter.
  const auto has = [&](char annex) { return header.annexes.find(annex) != std::string_view::npos; };
  BitWriter bits;
  bits.Put(kPictureStartCode).Put(header.tr, 8).Put("10 000 111  001  110 0");
  for (const char annex : std::string_view("DEFIJKNRST")) bits.PutFlag(has(annex));
  bits.Put("1000")
      .Put(header.type, 3)
      .PutFlag(!header.resampling.empty())
      .PutFlag(has('Q'))
      .Put("0 001")
      .PutFlag(has('C'));
  // An aspect code of 15 announces the 16 bits that follow the size. A picture of 64x48 is written
  // as 15 and 12, so both sides must be multiples of 4.
  bits.Put(header.extendedAspect ? 15 : 1, 4).Put(header.width / 4 - 1, 9).Put("1").Put(header.height / 4, 9);
  if (header.extendedAspect) bits.Put(0x0C0B, 16);
  if (has('D')) bits.Put("01");
  if (has('K')) bits.Put("00");
  if (header.type >= kB) bits.Put(header.layer, 4).Put(header.referenceLayer, 4);
  bits.Put(header.resampling).Put(header.quant, 5);
  if (header.type == kImprovedPb) bits.Put(header.trb, 3).Put("00");
  return bits.Put(header.supplement).Put("0");
}

BitWriter BaselinePicture(int tr, std::string_view ptypeFlags, int quant) {
  return BitWriter().Put(kPictureStartCode).Put(tr, 8).Put("10 000 001").Put(ptypeFlags).Put(quant, 5).Put("0");
}

BitWriter G2Slice(const G2Header& header) {
  BitWriter bits;
  bits.Put(header.type, 2).Put("0").Put(header.quant, 5).Put("0").Put(header.tr, 13);
  return bits.Put(header.sizeIndex).Put(header.address, 6).Put("0");
}

BitWriter& PutIntraBlocks(BitWriter& bits, const Image& mosaic, int macroblock) {
  // The corner in chroma samples, doubled for luma. In a picture 64 wide, macroblock 5 has its
  // chroma at (8, 8) and its luma blocks at (16, 16), (24, 16), (16, 24) and (24, 24). One sample
  // stands for each block, so the blocks must be flat.
  const int x = macroblock % (mosaic.width / 16) * 8;
  const int y = macroblock / (mosaic.width / 16) * 8;
  for (int block = 0; block < 4; ++block) bits.Put(mosaic.At(0, 2 * x + block % 2 * 8, 2 * y + block / 2 * 8), 8);
  return bits.Put(mosaic.At(1, x, y), 8).Put(mosaic.At(2, x, y), 8);
}

BitWriter WithIntra(BitWriter bits, const Image& mosaic, int first, int end) {
  for (int address = first; address < (end < 0 ? mosaic.Macroblocks() : end); ++address) {
    // MCBPC and CBPY for an intra macroblock without coefficients, so nothing but the INTRADC
    // codes follows.
    PutIntraBlocks(bits.Put("1 0011"), mosaic, address);
  }
  return bits;
}

BitWriter With(BitWriter bits, const Coded& coded, int first, int end) {
  for (int address = first; address < end; ++address) bits.Put(coded.contains(address) ? coded.at(address) : "1");
  return bits;
}

std::string Mvd(Motion difference) {
  std::string text;
  for (const int component : {difference.x, difference.y}) {
    // The table starts at -32, so a difference of 0 is at index 32. Counting down from the length
    // keeps the leading zeros of a code.
    const VlcCode& code = kMvdCodes[component + 32];
    for (int bit = code.length - 1; bit >= 0; --bit) text += (code.bits >> bit & 1) != 0 ? '1' : '0';
  }
  return text;
}

Packet MakePacket(const std::vector<Segment>& segments, int64_t milliseconds) {
  Bytes packet = {static_cast<uint8_t>(segments.size() - 1)};
  Bytes payload;
  for (const Segment& segment : segments) {
    // The offset is the payload's size before this segment is added. Segments of 10 and 6 bytes
    // get the offsets 0 and 10, each after its valid flag, as little-endian words of 32 bits.
    for (const size_t word : {size_t{segment.valid}, payload.size()}) {
      for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<uint8_t>(word >> shift));
    }
    payload.insert(payload.end(), segment.bytes.begin(), segment.bytes.end());
  }
  if (payload.size() == 8) payload.push_back(0);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return {packet, milliseconds};
}

}  // namespace quobrin::test
