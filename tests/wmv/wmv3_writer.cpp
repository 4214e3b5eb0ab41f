/*
 * Assembles WMV3 packets bit by bit. The constructor writes the sequence header from the options,
 * and Add consults the same options for each picture, so the fields written match those announced.
 * Pictures are built in bits_ and moved on to clip_, while random_ runs on from picture to
 * picture, so content depends on call order.
 */
#include "wmv3_writer.h"

#include "wmv/tables.h"

namespace quobrin::test {
namespace {

constexpr int kQuant = 9;
// Not the first, which a decoder would fall back to.
constexpr int kTableIndex = 2;
constexpr std::string_view kTableIndexCode = "11";
// In raw mode each macroblock carries its own bit: the single skip bit in P and C, the direct and
// skip bits in B.
constexpr std::string_view kRawBitplane = "0 0000";

}  // namespace

Wmv3Writer::Wmv3Writer(const Wmv3Options& options) : options_(options) {
  BitWriter bits;
  bits.Put("01 00 110 00000").PutFlag(options.loopFilter).Put("0").PutFlag(options.multiRes).Put("1 0 0");
  bits.Put(options.dquant, 2).Put("0").PutFlag(options.perMbTables).PutFlag(options.overlap);
  bits.PutFlag(options.syncMarkers).PutFlag(options.rangeRed).Put(options.bPictures, 3).Put("11 0 1");
  clip_.header.fourcc = "WMV3";
  clip_.header.width = options.width;
  clip_.header.height = options.height;
  clip_.header.extraBytes = bits.bytes();
}

Wmv3Writer& Wmv3Writer::Reduced(bool reduced) {
  reduced_ = reduced;
  return *this;
}

// Needs multiRes for a nonzero value: Add sizes the picture by it regardless, but the header
// carries it only with that option.
Wmv3Writer& Wmv3Writer::Resolution(int resPic) {
  resPic_ = resPic;
  return *this;
}

Wmv3Writer& Wmv3Writer::Add(std::string_view pictures) {
  // Bit 0 of resPic_ halves the width, bit 1 the height. A width of 48 gives 3 macroblocks, or 2
  // when halved.
  const int mbCols = DivideRoundingUp(options_.width, 16 << (resPic_ & 1));
  const int mbRows = DivideRoundingUp(options_.height, 16 << (resPic_ >> 1));
  for (const char type : pictures) {
    bits_ = {};
    if (type != 's') PutHeader(type);
    for (int y = 0; y < mbRows && type != 's'; ++y) {
      if (type != 'B') PutSyncMarker(y);
      for (int x = 0; x < mbCols; ++x) {
        if (type == 'I') PutIntraMacroblock();
        if (type == 'P') PutInterMacroblock(x == 0 && y == 0);
        if (type == 'C') bits_.Put("1");
        if (type == 'B') bits_.Put("1 1");
      }
    }
    if (type == 's') bits_.Put(0, 8);
    // The size is read before the push, so the third packet gets 80.
    clip_.packets.push_back({bits_.bytes(), static_cast<int64_t>(40 * clip_.packets.size())});
  }
  return *this;
}

void Wmv3Writer::PutHeader(char type) {
  bits_.Put(0, 2);
  if (options_.rangeRed) bits_.PutFlag(reduced_);
  if (type == 'I') {
    bits_.Put(options_.bPictures ? "01" : "0").Put(0, 7);
  } else {
    bits_.Put(type == 'B' ? "00 000" : "1");
  }
  bits_.Put(kQuant, 5);
  // A B picture has no such field, so the resolution must not change between it and its anchors.
  if (options_.multiRes && type != 'B') bits_.Put(resPic_, 2);

  if (type != 'I') {
    bits_.Put("1");  // One vector, in quarter samples.
    if (type == 'B') bits_.Put(kRawBitplane);
    bits_.Put(kRawBitplane).Put("00 00");
    if (options_.dquant == 1) bits_.Put("1 00");
    if (options_.dquant != 0) bits_.Put(3, 3);
  }
  if (options_.perMbTables) {
    bits_.Put("1");
  } else {
    bits_.Put(kTableIndexCode).Put(type == 'I' ? kTableIndexCode : "");
  }
  bits_.Put("0");
}

// By turns a short marker, a long one, and none.
void Wmv3Writer::PutSyncMarker(int mbY) {
  if (!options_.syncMarkers || mbY == 0) return;
  // Row 1 gets 0x0000AA and 5 more bytes, row 2 gets 0x0000AB and 11, row 3 just the set flag.
  bits_.PutFlag(mbY % 3 == 0);
  if (mbY % 3 == 0) return;
  const bool isLong = mbY % 3 == 2;
  bits_.AlignWith(false).Put(0xAA + isLong, 24);
  for (int byte = 0; byte < (isLong ? 11 : 5); ++byte) bits_.Put(0x5A, 8);
}

// Only chroma has AC coefficients, because the luma flags would have to be predicted.
void Wmv3Writer::PutIntraMacroblock() {
  const int pattern = random_.Between(0, 3);
  bits_.PutCode(msmpeg4::kIntraCbpTable.codes, pattern).Put("0");
  if (options_.perMbTables && pattern != 0) bits_.Put(kTableIndexCode);
  for (int block = 0; block < 6; ++block) {
    const msmpeg4::DcTables& tables = msmpeg4::kDcTableSet[0];
    bits_.PutCode((block < 4 ? tables.luma : tables.chroma).codes, random_.Between(1, 12)).PutFlag(random_.OneIn(2));
    // Blocks 4 and 5 test bits 1 and 0, so pattern 2 gives only block 4 a coefficient.
    if ((pattern >> (5 - block) & 1) != 0) PutCoefficient(msmpeg4::kInterCodingSets[kTableIndex].table.codes);
  }
}

void Wmv3Writer::PutInterMacroblock(bool first) {
  const int pattern = random_.Between(1, 63);
  // Only the first macroblock codes a vector difference; the others take theirs by prediction.
  bits_.Put("0").PutCode(wmv::kMvDataTableSet[0].codes, wmv::kMvDataCoefficients + first).Put(first ? "00" : "");
  bits_.PutCode(wmv::kCbpcyTableSet[0].codes, pattern);
  if (options_.perMbTables) bits_.Put(kTableIndexCode);
  // Coded blocks are all written alike, so their number is enough.
  for (int blocks = std::popcount(static_cast<unsigned>(pattern)); blocks > 0; --blocks) {
    PutCoefficient(msmpeg4::kInterCodingSets[kTableIndex].table.codes);
  }
}

void Wmv3Writer::PutCoefficient(std::span<const VlcCode> codes) {
  // The true marks the last coefficient, so one code completes the block; the flag is its sign.
  bits_.PutCode(codes, RunLevel::Pack(random_.Between(0, 9), 1, true)).PutFlag(random_.OneIn(2));
}

}  // namespace quobrin::test
