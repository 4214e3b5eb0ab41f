/*
 * Turns the bits of one macroblock after another into a Macroblock record and a run of dequantised
 * coefficients. Parse reads the type, then ParseCoded takes the fields in bitstream order: intra
 * direction, MODB, pattern, quantiser, vectors and blocks, the P part's before the B part's. No
 * field marks its own start, so a step that is moved or left out misreads what follows. From one
 * macroblock to the next the parser carries the reader's position and quant_, which a DQUANT
 * changes for later macroblocks too. After a false return the record may be half filled and the
 * coefficient pointer advanced.
 */
#include "rvg2/macroblock_parser.h"

#include <bit>
#include <iterator>

#include "rvg2/residual.h"

namespace quobrin::rvg2 {
namespace {

using enum MacroblockType::Field;

constexpr int kAllBlocks = 0b111111;

// Gives the MCBPC codes of I and P pictures the same kind of value as those of the other pictures.
template <size_t kCount>
constexpr std::array<VlcCode, kCount> AsMacroblockTypes(const VlcCode (&codes)[kCount]) {
  std::array<VlcCode, kCount> types = std::to_array(codes);
  for (VlcCode& code : types) {
    if (code.value == kStuffingCode) continue;
    const Mcbpc mcbpc = Mcbpc::Unpack(code.value);
    const Mode mode = mcbpc.IsIntra() ? Mode::kIntra : mcbpc.HasFourVectors() ? Mode::kForward4v : Mode::kForward;
    // Texture is set for each type, so these macroblocks never take ParseCoded's early return for
    // empty fields.
    const int fields = kTexture | (mcbpc.HasDquant() ? kDquant : 0) | (mcbpc.IsIntra() ? 0 : kForwardMvd);
    code.value = static_cast<int16_t>(MacroblockType::Pack(mode, fields, mcbpc.chromaPattern));
  }
  return types;
}

constexpr auto kIntraTypes = AsMacroblockTypes(kMcbpcIntraCodes);
constexpr auto kInterTypes = AsMacroblockTypes(kMcbpcInterCodes);

// By PictureType.
constexpr Vlc kTypeCodes[] = {kVlcFor<kIntraTypes, 6>,           kVlcFor<kInterTypes, 8>,
                              kVlcFor<kInterTypes, 8>,           kVlcFor<macroblock_types::kB, 7>,
                              kVlcFor<macroblock_types::kEi, 8>, kVlcFor<macroblock_types::kEp, 8>};

// What ReadType answers for a set COD, beside the packed types and kInvalidCode.
constexpr int kNotCoded = -1;

constexpr bool IsCoded(int pattern, int block) { return (pattern >> (kBlocksPerMacroblock - 1 - block) & 1) != 0; }

// Patterns have block 0 in bit 5; MacroblockPart::codedBlocks has it in bit 0.
constexpr auto kBlocksOfPattern = [] {
  // With the bits reversed, ParseBlocks finds the next block by countr_zero: pattern 0b110001 has
  // blocks 0, 1 and 5 and becomes 0b100011.
  std::array<uint8_t, 1 << kBlocksPerMacroblock> blocks{};
  for (int pattern = 0; pattern <= kAllBlocks; ++pattern) {
    for (int block = 0; block < kBlocksPerMacroblock; ++block) blocks[pattern] |= IsCoded(pattern, block) << block;
  }
  return blocks;
}();

const PlacedScan& ScanFor(IntraDirection direction) {
  if (direction == IntraDirection::kDcOnly) return kPlaced<kZigzagScan>;
  return direction == IntraDirection::kVertical ? kPlaced<kAlternateHorizontalScan> : kPlaced<kAlternateVerticalScan>;
}

}  // namespace

// Keeps references to the reader and the picture header, so both must outlive the parser.
MacroblockParser::MacroblockParser(BitReader& bits, const Rvg2PictureHeader& picture)
    : bits_(bits), picture_(picture), range_(VectorRangeOf(picture.options, picture.plusType)), quant_(picture.quant) {}

// A macroblock that is not coded is left as it came. For a coded one the end of the data is
// checked once, after its last block, so whatever was made from bits beyond the end still gives
// false.
bool MacroblockParser::Parse(Macroblock& macroblock, const Neighbours& near, Rvg2CoefficientEntry*& coefficients) {
  const int type = ReadType();
  if (type == kNotCoded) return true;
  return type != kInvalidCode && ParseCoded(MacroblockType::Unpack(type), macroblock, near, coefficients) &&
         !bits_.Overrun();
}

QUOBRIN_ALWAYS_INLINE int MacroblockParser::ReadType() {
  int type;
  do {
    if (picture_.type != PictureType::kI && bits_.ReadFlag()) return kNotCoded;
    type = kTypeCodes[static_cast<int>(picture_.type)].Read(bits_);
  } while (type == kStuffingCode);
  return type;
}

QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ParseCoded(MacroblockType type, Macroblock& macroblock,
                                                        const Neighbours& near, Rvg2CoefficientEntry*& out) {
  const bool bPicture = picture_.type == PictureType::kB;
  MacroblockPart& part = bPicture ? macroblock.b : macroblock.p;
  part.mode = type.mode;
  if (type.fields == 0) return true;  // Counts as not coded.

  Header header{type};
  const bool advancedIntra = type.mode == Mode::kIntra && picture_.options.advancedIntra;
  if (advancedIntra) macroblock.direction = static_cast<IntraDirection>(bits_.ReadUnary(false, 2));
  // Has to come before the vectors: ParsePVectors looks at the B part's mode to see whether an
  // intra macroblock carries one.
  if (picture_.pbFrame) ParseModb(header, macroblock);
  if (type.Has(kTexture) && !ParsePattern(header)) return false;
  // A quantiser of 0 is refused even without a DQUANT, since 0 in the record means not coded.
  // ParseDquant stores the 0 of a failed read, so a later macroblock without a DQUANT fails too
  // unless SetQuant comes first.
  if ((type.Has(kDquant) && !ParseDquant()) || quant_ == 0) return false;
  macroblock.quant = static_cast<uint8_t>(quant_);

  if (!(bPicture ? ParseBVectors(header, macroblock, near) : ParsePVectors(header, macroblock, near))) return false;
  if (header.mvdb && !ParseMvdb(macroblock, near)) return false;

  const bool parsed = advancedIntra ? ParseAdvancedIntraBlocks(header.pattern, macroblock.direction, part, out)
                      : type.mode == Mode::kIntra ? ParseIntraBlocks(header.pattern, part, out)
                                                  : ParseInterBlocks(header.pattern, quant_, part, out);
  if (!parsed || header.bPattern == 0) return parsed;
  // The B part's quantiser is 5/4 to 8/4 of the P part's for a dbquant of 0 to 3: quant 10 with
  // dbquant 1 gives 6 * 10 / 4 = 15. The limit is needed because quant 31 with dbquant 3 would
  // give 62.
  const int bQuant = std::min((5 + picture_.dbquant) * quant_ / 4, kMaxQuant);
  return ParseInterBlocks(header.bPattern, bQuant, macroblock.b, out);
}

// The unary code is limited to the table's last index. CBPB follows at once, but MVDB comes after
// the P part's vectors, so header.mvdb just notes that it is due.
void MacroblockParser::ParseModb(Header& header, Macroblock& macroblock) {
  const std::span<const Modb> table =
      picture_.type == PictureType::kImprovedPb ? std::span<const Modb>(kImprovedModb) : kModb;
  const Modb& modb = table[bits_.ReadUnary(false, static_cast<int>(table.size()) - 1)];
  macroblock.b.mode = modb.mode;
  header.mvdb = modb.mvdb;
  if (modb.cbpb) header.bPattern = static_cast<int>(bits_.Read(kBlocksPerMacroblock));
}

QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ParsePattern(Header& header) {
  const MacroblockType& type = header.type;
  const int cbpc = type.Has(kSeparateCbpc) ? kVlcFor<kCbpcCodes, 3>.Read(bits_) : type.cbpc;
  const int cbpy = kVlcFor<kCbpyCodes, 6>.Read(bits_);
  if (cbpy == kInvalidCode) return false;

  // Where most blocks are likely to be coded, CBPY has its intra meaning.
  const bool likeIntra = type.mode == Mode::kIntra || type.mode == Mode::kUpward ||
                         (type.mode == Mode::kBidirectional && picture_.type == PictureType::kEp) ||
                         (picture_.options.alternativeInterVlc && cbpc == 3);
  // With a cbpy of 3 and a cbpc of 1, an inter macroblock gets 12 << 2 | 1 = 0b110001, which is
  // blocks 0, 1 and 5. With likeIntra the same codes give 0b001101, blocks 2, 3 and 5.
  header.pattern = (likeIntra ? cbpy : 15 - cbpy) << 2 | cbpc;
  return true;
}

bool MacroblockParser::ParseDquant() {
  quant_ = ReadDquant(bits_, quant_, picture_.options.modifiedQuantisation);
  return quant_ != 0;
}

QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ReadDifference(Vector& difference) {
  return range_ == VectorRange::kUnlimited ? ReadUnrestrictedMvd(bits_, difference) : ReadMvd(bits_, difference);
}

// The predictor is passed by value, so it may be the target itself, as in ParsePVectors. On
// failure the target is untouched.
QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ParseVector(Vector predictor, Vector& vector) {
  Vector difference;
  if (!ReadDifference(difference)) return false;
  vector = AddDifference(predictor, difference, range_);
  return true;
}

QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ParsePVectors(const Header& header, Macroblock& macroblock,
                                                           const Neighbours& near) {
  // An intra macroblock of a PB frame carries a vector if its B part needs one (H.263 G.2 and M.2.1).
  if (!header.type.Has(kForwardMvd) && !(picture_.pbFrame && macroblock.b.mode == Mode::kDirect)) return true;

  Rvg2MacroblockVectors& vectors = macroblock.vectors;
  Vector first;
  if (!ParseVector(PredictBlockVector(near, vectors, 0), first)) return false;
  // One vector still fills all four places, because PredictBlockVector reads single blocks of the
  // neighbours whatever their mode.
  vectors.fill(first);
  if (header.type.mode != Mode::kForward4v) return true;

  const bool fourDifferences = picture_.options.advancedPrediction || picture_.options.deblocking;
  // Each prediction needs the vectors stored before it: block 3 takes the median of blocks 2, 0
  // and 1. Without either option no further differences are read, and the predictions serve as the
  // vectors.
  for (int block = 1; block < kLumaBlocks; ++block) {
    vectors[block] = PredictBlockVector(near, vectors, block);
    if (fourDifferences && !ParseVector(vectors[block], vectors[block])) return false;
  }
  return true;
}

bool MacroblockParser::ParseBVectors(const Header& header, Macroblock& macroblock, const Neighbours& near) {
  const auto parse = [&](MacroblockType::Field field, Vector Macroblock::*direction) {
    return !header.type.Has(field) || ParseVector(PredictBVector(near, direction), macroblock.*direction);
  };
  return parse(kForwardMvd, &Macroblock::bForward) && parse(kBackwardMvd, &Macroblock::bBackward);
}

// The left bForward predicts only between two forward modes, as in direct mode it holds a
// correction. Otherwise the difference read is itself the vector or the correction.
bool MacroblockParser::ParseMvdb(Macroblock& macroblock, const Neighbours& near) {
  const bool predicted = macroblock.b.mode == Mode::kForward && near.left && near.left->b.mode == Mode::kForward;
  return predicted ? ParseVector(near.left->bForward, macroblock.bForward) : ReadDifference(macroblock.bForward);
}

int MacroblockParser::BlockQuant(int quant, int block) const {
  return picture_.options.modifiedQuantisation && block >= kLumaBlocks ? kModifiedChromaQuant[quant] : quant;
}

// Calls `parseBlock` for each block of the pattern, with copies of the reader and of `out` that can stay in registers.
// A block reader begins with a refill and need not end with one: the reader is refilled once on the way back.
template <typename ParseBlock>
QUOBRIN_ALWAYS_INLINE bool MacroblockParser::ParseBlocks(int pattern, MacroblockPart& part, Rvg2CoefficientEntry*& out,
                                                         ParseBlock parseBlock) {
  BitReader bits = bits_;
  Rvg2CoefficientEntry* end = out;
  BlockResult result = BlockResult::kOk;
  const unsigned blocks = kBlocksOfPattern[pattern];
  unsigned rest = blocks;
  // The bit of a failing block is cleared before the loop ends, so that block counts as coded,
  // with the entries it got. With blocks 0, 1 and 4, a failure in block 1 leaves rest at 0b010000
  // and marks 0b000011.
  for (; rest != 0 && result == BlockResult::kOk; rest &= rest - 1) {
    const int block = std::countr_zero(rest);
    const Rvg2CoefficientEntry* const begin = end;
    result = parseBlock(bits, block, end);
    part.counts[block] = static_cast<uint8_t>(end - begin);
  }
  part.codedBlocks |= static_cast<uint8_t>(blocks ^ rest);  // Up to the one that failed, if any.
  bits.Refill();
  bits_ = bits;
  out = end;
  return result == BlockResult::kOk;
}

// Each block has an eight-bit DC whatever the pattern says, so all six are visited. The pattern
// decides only about the other coefficients, which start at scan index 1.
bool MacroblockParser::ParseIntraBlocks(int pattern, MacroblockPart& part, Rvg2CoefficientEntry*& out) {
  return ParseBlocks(kAllBlocks, part, out, [&](BitReader& bits, int block, Rvg2CoefficientEntry*& end) {
    bits.Refill();
    const uint32_t dc = bits.ReadCached(8);
    if (dc == 128) return BlockResult::kBadCode;
    *end++ = {IntraDcCoefficient(dc), 0};
    if (dc == 0 || !IsCoded(pattern, block)) return BlockResult::kOk;
    return Rvg2DecodeTcoef(bits, kFastTcoef, kPlaced<kZigzagScan>, 1,
                           TabledDequantiser::Ordinary(BlockQuant(quant_, block)), end);
  });
}

// Here the DC is coded like the other coefficients, so decoding starts at index 0 and a block
// outside the pattern takes no bits.
bool MacroblockParser::ParseAdvancedIntraBlocks(int pattern, IntraDirection direction, MacroblockPart& part,
                                                Rvg2CoefficientEntry*& out) {
  const PlacedScan& scan = ScanFor(direction);
  return ParseBlocks(pattern, part, out, [&](BitReader& bits, int block, Rvg2CoefficientEntry*& end) {
    return Rvg2DecodeTcoef(bits, kFastIntraTcoef, scan, 0, TabledDequantiser::AdvancedIntra(BlockQuant(quant_, block)),
                           end);
  });
}

bool MacroblockParser::ParseInterBlocks(int pattern, int quant, MacroblockPart& part, Rvg2CoefficientEntry*& out) {
  const TabledDequantiser luma = TabledDequantiser::Ordinary(quant);
  const TabledDequantiser chroma = TabledDequantiser::Ordinary(BlockQuant(quant, kLumaBlocks));
  return ParseBlocks(pattern, part, out, [&](BitReader& bits, int block, Rvg2CoefficientEntry*& end) {
    const TabledDequantiser& dequantiser = block < kLumaBlocks ? luma : chroma;
    const int64_t start = bits.Position();
    Rvg2CoefficientEntry* const begin = end;
    const BlockResult result = Rvg2DecodeTcoef(bits, kFastTcoef, kPlaced<kZigzagScan>, 0, dequantiser, end);
    if (result != BlockResult::kTooLong || !picture_.options.alternativeInterVlc) return result;

    // H.263 S.2: overflowing the block is how an encoder says that it used the intra codes.
    bits.Seek(start);
    // Drops the entries of the first attempt, or the block would hold both readings.
    end = begin;
    return Rvg2DecodeTcoef(bits, kFastIntraTcoef, kPlaced<kZigzagScan>, 0, dequantiser, end);
  });
}

}  // namespace quobrin::rvg2
