/*
 * Turns descriptions of MPEG-4 layers and VOPs into bits, and makes up uniform and random VOPs.
 * Vol keeps the layer's settings, which later calls use to choose partitioning, code tables and
 * the width of macroblock numbers, so a layer must be written before its VOPs. Vop writes a start
 * code and then, for each packet, a header, the macroblocks and stuffing. Fields are mostly
 * written as they are given, which lets a test describe unusual streams but leaves it to the
 * description to be consistent.
 */
#include "stream_writer.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "common/h263_codes.h"

namespace quobrin::test {
namespace {

using Kind = MacroblockSyntax::Kind;

constexpr int kTicksPerSecond = 25;
// Ticks run from 0 to 24 and so fit in five bits.
constexpr int kTimeBits = 5;

// The first block ends up in the highest of six bits: luma in the upper four, chroma in the lower
// two. With blocks 0 and 5 filled the pattern is 100001, which gives 1000 for luma and 01 for
// chroma.
int PatternOf(const MacroblockSyntax& macroblock) {
  int pattern = 0;
  for (const auto& block : macroblock.blocks) pattern = pattern << 1 | !block.empty();
  return pattern;
}

MacroblockSyntax RandomMacroblock(VopType type, Random& random) {
  MacroblockSyntax macroblock = {.kind = type == VopType::kI ? Kind::kIntra : static_cast<Kind>(random.Between(0, 3))};
  // Only an S-VOP has the bit that selects global motion.
  if (macroblock.kind == Kind::kGlobal && type != VopType::kS) macroblock.kind = Kind::kInter;
  macroblock.stuffed = random.OneIn(3);
  if (macroblock.kind == Kind::kNotCoded) return macroblock;
  macroblock.acPrediction = random.OneIn(2);
  macroblock.vectorDifference = {random.Between(-12, 12), random.Between(-12, 12)};
  for (int& dc : macroblock.dc) dc = random.Between(-6, 6);
  for (auto& block : macroblock.blocks) {
    for (int count = random.Between(0, 4); count > 0; --count) {
      // At most four coefficients with runs up to 14 take 4 * 15 = 60 positions, so they fit a
      // block even when its DC is coded apart.
      block.push_back({random.Between(0, random.OneIn(3) ? 14 : 2), NegateIf(random.OneIn(2), random.Between(1, 4))});
    }
  }
  return macroblock;
}

}  // namespace

VopSyntax UniformVop(VopType type, int time, Kind kind) {
  // Six macroblocks fill the default picture of 48x32.
  return {type, time, {{.macroblocks = std::vector(6, MacroblockSyntax{type == VopType::kI ? Kind::kIntra : kind})}}};
}

VopSyntax RandomVop(VopType type, int time, Random& random) {
  // The quantisers straddle the one from which the DC has no code of its own.
  constexpr int kDcVlcLimit = 13;
  VopSyntax vop = {.type = type, .time = time, .dcThreshold = 1, .roundDown = random.OneIn(2)};
  // A cut from 1 to 5 leaves each packet with at least one macroblock.
  const int cut = random.Between(1, 5);
  for (const auto& [first, end] : {std::pair{0, cut}, {cut, 6}}) {
    PacketSyntax packet = {first, random.Between(kDcVlcLimit - 2, kDcVlcLimit + 1), random.OneIn(2)};
    int quantiser = packet.quantiser;
    bool anyCoded = false;
    for (int i = first; i < end; ++i) {
      MacroblockSyntax& macroblock = packet.macroblocks.emplace_back(RandomMacroblock(type, random));
      if (macroblock.kind == Kind::kNotCoded) continue;
      // The form of the DC depends on the quantiser before this macroblock's own change. At 12
      // with a dquant of 2, this DC still has its own code, while the next coded macroblock, at
      // 14, has none.
      macroblock.dcByVlc = quantiser < kDcVlcLimit;
      // The first coded macroblock of a packet gets no change, so the packet's quantiser holds for
      // it either way. At most four changes follow, which keeps the quantiser between 11 - 8 = 3
      // and 14 + 8 = 22.
      macroblock.dquant = std::exchange(anyCoded, true) ? random.Between(-2, 2) : 0;
      quantiser += macroblock.dquant;
    }
    vop.packets.push_back(packet);
  }
  return vop;
}

StreamWriter& StreamWriter::Unit(int startCode, std::string_view bits) {
  out_.Put(0x100 | startCode, 32).Put(bits);
  // Stuffing is a zero and then ones up to the byte boundary, so output that is already aligned
  // still gains a whole byte, 0x7F.
  Stuffing();
  return *this;
}

StreamWriter& StreamWriter::Vol(const VolSyntax& vol) {
  vol_ = vol;
  // The layer declares version 2 of the syntax, which is why the sprite field below has two bits
  // and why the newpred and reduced resolution flags are present.
  out_.Put(0x120, 32).Put("0 00010001 1 0010 001").Put(vol.aspect, 4).Put("1 01 0").PutFlag(vol.bitRate != 0);
  if (vol.bitRate != 0) {
    // The rate is split into two halves of 15 bits: 40000 becomes 1 and 7232. The third field
    // begins the buffer size, which must follow whenever a rate is given.
    for (const int field : {vol.bitRate >> 15, vol.bitRate, 1}) out_.Put(field, 15).Put("1");
    out_.Put(1, 14).Put("1").Put(1, 15).Put("1");
  }
  out_.Put(vol.shape, 2).Put("1").Put(kTicksPerSecond, 16).Put("1").PutFlag(vol.ticksPerVop != 0);
  if (vol.ticksPerVop != 0) out_.Put(vol.ticksPerVop, kTimeBits);
  out_.Put("1").Put(vol.width, 13).Put("1").Put(vol.height, 13).Put("1 0 1").Put(vol.sprite, 2);
  if (vol.sprite == 2) out_.Put(vol.warpingPoints, 6).Put(vol.warpingAccuracy, 2).Put("0");
  out_.Put("0").PutFlag(!vol.intraWeights.empty());
  if (!vol.intraWeights.empty()) {
    out_.Put("1");
    // No terminator is added, so a list of fewer than 64 weights must itself end with the zero
    // that stops the matrix.
    for (const int weight : vol.intraWeights) out_.Put(weight, 8);
    out_.Put("0");
  }
  // The reversible flag exists only in a partitioned layer; otherwise it is written with a width
  // of zero.
  out_.Put("0").Put(vol.complexity).Put("0").PutFlag(vol.partitioned).Put(vol.reversible, vol.partitioned);
  out_.Put(vol.newpred ? "1 00 0" : "0").PutFlag(vol.reducedResolution).PutFlag(vol.scalable);
  Stuffing();
  return *this;
}

StreamWriter& StreamWriter::Vop(const VopSyntax& vop) {
  // The "0" says that no second has passed since the last time base, so a stream moves to a later
  // second by means of a GOV.
  out_.Put(0x1B6, 32).Put(static_cast<int>(vop.type), 2).Put("0 1").Put(vop.time, kTimeBits).Put("1");
  out_.PutFlag(!vop.packets.empty());
  if (vop.packets.empty()) Stuffing();
  for (const PacketSyntax& packet : vop.packets) {
    PacketHeader(vop, packet);
    // B-VOPs are never partitioned, even in a layer that allows it.
    vol_.partitioned&& vop.type != VopType::kB ? Partitions(vop.type, packet) : Macroblocks(vop.type, packet);
    // Brings the next packet's resync marker, or the next start code, to a byte boundary.
    Stuffing();
  }
  return *this;
}

void StreamWriter::Differential(std::span<const VlcCode> sizeCodes, int value) {
  const int size = static_cast<int>(std::bit_width<unsigned>(std::abs(value)));
  // A negative value is written less one, in its low bits: -5 has size 3, and -6 leaves 010.
  out_.PutCode(sizeCodes, size).Put(value < 0 ? value - 1 : value, size);
}

void StreamWriter::Trajectory(const VopSyntax& vop) {
  for (const auto& [x, y] : vop.trajectory) {
    for (const int component : {x, y}) {
      Differential(mpeg4::kDmvLengthCodes, component);
      out_.Put("1");
    }
  }
}

// Every f_code is 1.
void StreamWriter::PacketHeader(const VopSyntax& vop, const PacketSyntax& packet) {
  const char* const fCodes = vop.type == VopType::kI ? "" : vop.type == VopType::kB ? "001 001" : "001";
  // The first packet is known by its address, so the caller must pass a reference into vop.packets
  // and not a copy. Its header is the rest of the VOP header, without a resync marker.
  if (&packet == &vop.packets.front()) {
    if (vop.type == VopType::kP || vop.type == VopType::kS) out_.PutFlag(vop.roundDown);
    out_.Put(vop.afterRounding).Put(vop.dcThreshold, 3);
    Trajectory(vop);
    out_.Put(packet.quantiser, 5).Put(fCodes);
    return;
  }
  const unsigned count = DivideRoundingUp(vol_.width, 16) * DivideRoundingUp(vol_.height, 16);
  // The marker is zeros and a final one, and its length depends on the f_code and the VOP type.
  // The macroblock number has just enough bits for the last one: six macroblocks give bit_width(5)
  // = 3.
  out_.Put(1, vop.type == VopType::kB ? 18 : 17)
      .Put(packet.firstMacroblock, static_cast<int>(std::bit_width(count - 1)));
  out_.Put(packet.quantiser, 5).PutFlag(packet.extension);
  if (!packet.extension) return;
  // The extension repeats the VOP header's time, type and motion fields, so that the packet can be
  // decoded if that header is lost.
  out_.Put("0 1").Put(vop.time, kTimeBits).Put("1").Put(static_cast<int>(vop.type), 2).Put(vop.dcThreshold, 3);
  Trajectory(vop);
  out_.Put(fCodes);
}

void StreamWriter::Macroblocks(VopType type, const PacketSyntax& packet) {
  for (const MacroblockSyntax& macroblock : packet.macroblocks) {
    Type(type, macroblock);
    Pattern(macroblock);
    Dquant(macroblock);
    Vector(macroblock);
    for (int block = 0; block < 6; ++block) {
      Dc(macroblock, block);
      Block(macroblock, block);
    }
  }
}

// Writes the fields of Macroblocks in another order, in three passes. An I-VOP puts types,
// quantiser changes and DCs before the marker, other VOPs types and vectors. The patterns come
// next, with the quantiser changes and DCs if these are still due, and the coefficients come last.
void StreamWriter::Partitions(VopType type, const PacketSyntax& packet) {
  const auto quantiserAndDc = [&](const MacroblockSyntax& macroblock) {
    Dquant(macroblock);
    for (int block = 0; block < 6; ++block) Dc(macroblock, block);
  };
  for (const MacroblockSyntax& macroblock : packet.macroblocks) {
    Type(type, macroblock);
    type == VopType::kI ? quantiserAndDc(macroblock) : Vector(macroblock);
  }
  // The DC marker has 19 bits and the motion marker 17; a decoder finds the end of the first
  // partition by them.
  out_.Put(type == VopType::kI ? "110 1011 0000 0000 0001" : "1 1111 0000 0000 0001");
  for (const MacroblockSyntax& macroblock : packet.macroblocks) {
    Pattern(macroblock);
    if (type != VopType::kI) quantiserAndDc(macroblock);
  }
  for (const MacroblockSyntax& macroblock : packet.macroblocks) {
    for (int block = 0; block < 6; ++block) Block(macroblock, block);
  }
}

// The bit that says "not coded" says "direct" in a B-VOP.
void StreamWriter::Type(VopType type, const MacroblockSyntax& macroblock) {
  // The stuffing code has nine bits. Outside an I-VOP a zero "not coded" bit comes before it,
  // which makes ten.
  if (macroblock.stuffed) out_.Put(1, type == VopType::kI ? 9 : 10);
  if (type != VopType::kI) out_.PutFlag(macroblock.kind == Kind::kNotCoded);
  if (macroblock.kind == Kind::kNotCoded) return;
  // The type after the plain one is the same with a quantiser change, so this must agree with
  // Dquant, which writes nothing for zero.
  const int mbType = (macroblock.kind == Kind::kIntra ? Mcbpc::kIntra : Mcbpc::kInter) + (macroblock.dquant != 0);
  const int code = Mcbpc::Pack(mbType, PatternOf(macroblock) & 3);
  type == VopType::kI ? out_.PutCode(kMcbpcIntraCodes, code) : out_.PutCode(kMcbpcInterCodes, code);
  if (type == VopType::kS && macroblock.kind != Kind::kIntra) out_.PutFlag(macroblock.kind == Kind::kGlobal);
}

void StreamWriter::Pattern(const MacroblockSyntax& macroblock) {
  if (macroblock.kind == Kind::kNotCoded) return;
  const bool intra = macroblock.kind == Kind::kIntra;
  // Luma patterns are inverted for macroblocks that are not intra: 1000 is sent as 0111. The AC
  // prediction flag has no bits there.
  out_.Put(macroblock.acPrediction, intra).PutCode(kCbpyCodes, (PatternOf(macroblock) >> 2) ^ (intra ? 0 : 15));
}

void StreamWriter::Dquant(const MacroblockSyntax& macroblock) {
  // The first bit is the sign and the second the size: 1 is "10", 2 is "11", -1 is "00" and -2 is
  // "01".
  if (macroblock.dquant != 0) out_.PutFlag(macroblock.dquant > 0).PutFlag(std::abs(macroblock.dquant) == 2);
}

void StreamWriter::Vector(const MacroblockSyntax& macroblock) {
  if (macroblock.kind != Kind::kInter) return;
  // With an f_code of 1 a difference has no residual bits after its code.
  for (const int difference : macroblock.vectorDifference) out_.PutCode(kMvdCodes, difference);
}

void StreamWriter::Dc(const MacroblockSyntax& macroblock, int block) {
  // Without a code of its own, the DC is sent as the first coefficient of the block, so
  // blocks[block] must then include it.
  if (macroblock.kind != Kind::kIntra || !macroblock.dcByVlc) return;
  Differential(block < 4 ? mpeg4::kLumaDcSizeCodes : mpeg4::kChromaDcSizeCodes, macroblock.dc[block]);
}

void StreamWriter::Block(const MacroblockSyntax& macroblock, int block) {
  using Codes = std::span<const VlcCode>;
  const bool intra = macroblock.kind == Kind::kIntra;
  const Codes codes = vol_.reversible ? Codes(intra ? mpeg4::kReversibleIntraCodes : mpeg4::kReversibleInterCodes)
                                      : Codes(intra ? mpeg4::kIntraTcoefCodes : kTcoefCodes);
  for (const Coefficient& coefficient : macroblock.blocks[block]) {
    const auto [run, level] = coefficient;
    // The last coefficient is recognised by its address, so the loop must go over references.
    const bool last = &coefficient == &macroblock.blocks[block].back();
    const int value = RunLevel::Pack(run, std::abs(level), last);
    // A combination missing from the table is escaped. The reversible escape holds the magnitude
    // in 11 bits with the sign at the end, the other a signed level in 12 bits.
    if (std::any_of(codes.begin(), codes.end(), [&](const VlcCode& code) { return code.value == value; })) {
      out_.PutCode(codes, value).PutFlag(level < 0);
    } else if (vol_.reversible) {
      out_.Put("0000 1").PutFlag(last).Put(run, 6).Put("1").Put(std::abs(level), 11).Put("1 0000").PutFlag(level < 0);
    } else {
      out_.Put("0000011 11").PutFlag(last).Put(run, 6).Put("1").Put(level, 12).Put("1");
    }
  }
}

}  // namespace quobrin::test
