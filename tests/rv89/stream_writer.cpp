/*
 * Writes RealVideo 8 and 9 test streams from recipes, with random but decodable contents.
 * StreamWriter::Add completes a recipe, has a PictureWriter write it slice by slice, and packs the
 * slices with their segment table into one packet of the clip. Modes and coefficients are random
 * bits that the decoder's own readers have accepted, so the writer needs no encoder for them.
 * These readers and the neighbours' types carry state from one macroblock to the next, so slices
 * must be written in ascending order. SegmentedPacket takes a packet apart and joins it again, so
 * that tests can alter its table or payload.
 */
#include "stream_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "rv89/intra_modes.h"
#include "rv89/residual.h"
#include "rv89/tables.h"
#include "support/bit_writer.h"

namespace quobrin::test {
namespace {

using namespace rv89;
using enum PictureType;

// Without its leading 1.
void PutMarked(BitWriter& out, uint32_t word) { out.Put(word, std::bit_width(word) - 1); }

// Writes the bits of value + 1 below its leading 1, each after a 0, and closes with a 1. For 4
// that is 5, binary 101, which gives 00 01 1. A 0 gives the closing 1 alone.
void PutInterleaved(BitWriter& out, uint32_t value) {
  for (int bit = std::bit_width(value + 1) - 2; bit >= 0; --bit) out.Put((value + 1) >> bit & 1, 2);
  out.Put("1");
}

// Gives the table's length for a type that is not in it, so callers must pass one that the picture
// type allows.
int IndexOf(std::span<const MbType> types, MbType type) { return std::ranges::find(types, type) - types.begin(); }

class PictureWriter {
 public:
  PictureWriter(const Rv89Profile& profile, const PictureRecipe& recipe, Random& random)
      : profile_(profile), recipe_(recipe), random_(random), info_(recipe.size.MbCount()) {
    header_.type = recipe.type;
    header_.vlcShift = recipe.vlcShift;
    // The recipe is asked once for each macroblock before anything is written, because the skip
    // runs look ahead and a random recipe would answer differently the second time.
    for (int i = 0; i < recipe.size.MbCount(); ++i) macroblocks_.push_back(recipe.macroblocks(i));
  }

  Bytes Slice(int firstMb, int endMb) {
    out_ = {};
    profile_.framing == Framing::kPackets ? PutHeader(firstMb) : PutStartCodeHeader(firstMb);
    // A quantiser update in the slice before may have switched the tables, so they are set again
    // here.
    residual_.SelectCodes(recipe_.qp);
    const int columns = recipe_.size.MbCols();
    for (int mb = firstMb; mb < endMb; ++mb) {
      // RealVideo 9 sends the number of skipped macroblocks at the start of a slice and after each
      // coded one. Two skipped, two coded and one skipped give the runs 2, 0 and 1.
      if (!profile_.isRv8 && recipe_.type != kI && (mb == firstMb || macroblocks_[mb - 1].type != kMbSkip)) {
        int run = 0;
        while (mb + run < endMb && macroblocks_[mb + run].type == kMbSkip) ++run;
        PutInterleaved(out_, run);
      }
      const int x = mb % columns;
      // Neighbours count as missing unless they are in the same slice. With 4 columns and a slice
      // from macroblock 5, macroblock 9 has 5 above it, but no neighbour above left, since 4
      // belongs to the slice before.
      const NeighbourFlags flags = (x == 0 || mb == firstMb ? kLeftMissing : 0) |
                                   (mb - firstMb < columns ? kTopMissing : 0) |
                                   (x + 1 == columns ? kTopRightMissing : 0);
      PutMacroblock(macroblocks_[mb], {&info_[mb], columns, x, mb / columns, flags, x > 0 && mb - firstMb > columns});
    }
    return out_.bytes();
  }

 private:
  // The width follows from the picture's size: 64x48 has 12 macroblocks and takes 6 bits, 176x160
  // has 110 and takes 9.
  void PutFirstMb(int mb) { out_.Put(mb, info_.size() <= 48 ? 6 : info_.size() <= 99 ? 7 : 9); }

  void PutHeader(int firstMb) {
    const int type = recipe_.type == kI ? 0 : static_cast<int>(recipe_.type) + 1;
    if (profile_.isRv8) {
      out_.Put(type, 5).Put(recipe_.qp, 6).PutFlag(recipe_.noDeblocking).Put(recipe_.timestamp, 13);
      out_.PutFlag(recipe_.size != profile_.openSize());
    } else {
      out_.Put(type, 3)
          .Put(recipe_.qp, 5)
          .Put(recipe_.vlcShift, 4)
          .PutFlag(recipe_.noDeblocking)
          .Put(recipe_.timestamp, 13);
      const bool inherits = recipe_.type != kI && recipe_.size == profile_.openSize();
      if (recipe_.type != kI) out_.PutFlag(inherits);
      if (!inherits) out_.Put("111").Put(recipe_.size.width / 4, 8).Put("1111").Put(recipe_.size.height / 4, 8);
    }
    PutFirstMb(firstMb);
    if (profile_.isRv8) out_.Put("0");
  }

  void PutStartCodeHeader(int firstMb) {
    const int shiftBits = profile_.isRv8 ? 0 : 2;
    if (firstMb == 0) {
      profile_.isRv8 ? out_.Put(1, 24) : out_.Put(0x55555555, 32);
      // PutInterleaved adds the 1 back and drops the leading bit, so that 15 bits go out: 8 of
      // timestamp, 5 of quantiser and the final 2. A timestamp above 255 would run into the
      // leading bit.
      PutInterleaved(out_, (1 << 15 | recipe_.timestamp << 7 | recipe_.qp << 2 | 2) - 1);
      PutInterleaved(out_, recipe_.type == kP ? 0 : recipe_.type == kI ? 2 : 3);
      out_.Put(1, 4).Put(recipe_.size.width / 4 - 1, 9).Put("1").Put(recipe_.size.height / 4, 9);
      out_.Put(recipe_.vlcShift, shiftBits);
    } else {
      (profile_.isRv8 ? out_.Put(1, 17) : out_.Put(0x1D1C10, 24)).Put("1");
      PutFirstMb(firstMb);
      out_.Put(recipe_.qp, 5).Put(recipe_.vlcShift, shiftBits).Put("100");
    }
  }

  void PutTypeRv8(const Macroblock& mb) {
    // kMbTypeCount fills an index that no macroblock of a P picture uses here, and keeps the intra
    // types at 4 and 5.
    static constexpr MbType kPTypes[] = {kMbSkip, kMbInter16x16, kMbInter8x8, kMbTypeCount, kMbIntra4x4, kMbIntra16x16};
    static constexpr MbType kBTypes[] = {kMbSkip, kMbDirect, kMbForward, kMbBackward, kMbIntra4x4, kMbIntra16x16};
    if (recipe_.type == kI) return void(out_.PutFlag(mb.type == kMbIntra16x16));
    // An update moves the index up by 5, so inter 16x16 goes from 1 to 6. A skipped macroblock
    // must not have one: it would give 5, which is intra 16x16.
    PutInterleaved(out_, IndexOf(recipe_.type == kP ? kPTypes : kBTypes, mb.type) + (mb.qp != 0 ? 5 : 0));
    if (mb.qp != 0) out_.Put(mb.qp, 5);
  }

  void PutTypeRv9(const Macroblock& mb, const MbSite& site) {
    if (recipe_.type == kI) {
      if (mb.qp == 0) return void(out_.Put(mb.type == kMbIntra16x16 ? "1" : "01"));
      // Eight bits for a quantiser below 64 begin with two zeros, which sets them apart from the
      // type codes 1 and 01.
      out_.Put(mb.qp, 8).PutFlag(mb.type == kMbIntra16x16);
      return residual_.SelectCodes(mb.qp);
    }
    if (mb.type == kMbSkip) return;

    const bool isP = recipe_.type == kP;
    int counts[kMbTypeCount] = {};
    if (site.hasLeft()) ++counts[site.left().type];
    if (site.aboveLeftInSlice) ++counts[site.aboveLeft().type];
    if (site.hasTop()) ++counts[site.above().type];
    if (site.hasTop() && !site.inLastColumn()) ++counts[site.aboveRight().type];
    // Skipped neighbours count as the type they behave like. On a tie max_element takes the first,
    // so the lowest type wins, also when there are no neighbours.
    counts[isP ? kMbInter16x16 : kMbDirect] += std::exchange(counts[kMbSkip], 0);
    const auto dominant = std::ranges::max_element(counts) - counts;
    const auto codes =
        isP ? std::span<const uint8_t>(kPTypeCodes[kPTypeContext[dominant]]) : kBTypeCodes[kBTypeContext[dominant]];
    // The table's last code announces an update. The type's own code follows, and then the
    // quantiser.
    if (mb.qp != 0) PutMarked(out_, codes.back());
    PutMarked(out_, codes[isP ? IndexOf(kPTypeResult, mb.type) : IndexOf(kBTypeResult, mb.type)]);
    if (mb.qp != 0) out_.Put(mb.qp, 6);
  }

  // Draws bits until `read` accepts them, and writes those that it has read.
  template <typename Read>
  void PutRandom(Read read) {
    // Repeats until a draw is accepted, so `read` must be able to succeed on random bits. The bits
    // it left unread are thrown away.
    for (Bytes bytes(512);;) {
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random_.Between(0, 255));
      BitReader bits(bytes);
      if (!read(bits)) continue;
      for (BitReader copy(bytes); copy.Position() < bits.Position();) out_.Put(copy.Read(1), 1);
      return;
    }
  }

  void PutMacroblock(const Macroblock& mb, const MbSite& site) {
    // Set before the early return for skipped macroblocks, because later ones choose their code
    // table by it.
    site.info->type = mb.type;
    profile_.isRv8 ? PutTypeRv8(mb) : PutTypeRv9(mb, site);
    if (mb.type == kMbSkip) return;

    if (IsIntra(mb.type)) {
      PutRandom([&](BitReader& bits) {
        // The trial works on a copy, so a rejected draw leaves the modes of the earlier
        // macroblocks as they were.
        IntraModeReader trial = *modes_;
        if (!trial.Read(bits, site)) return false;
        const bool needsTop = trial.mode(0) & kModeVertical, needsLeft = trial.mode(0) & kModeHorizontal;
        if (!mb.anyMode && mb.type == kMbIntra16x16 && ((needsTop && !site.hasTop()) || (needsLeft && !site.hasLeft())))
          return false;
        modes_.emplace(trial);
        return true;
      });
    } else if (mb.type != kMbDirect) {
      std::vector<int> differences = mb.differences;
      // Two numbers for each vector: four vectors for 8x8, two for the other partitions and for
      // bidirectional macroblocks, otherwise one. Missing numbers become 0 and surplus ones are
      // dropped.
      differences.resize(mb.type == kMbInter8x8 ? 8 : IsPartitioned(mb.type) || mb.type == kMbBidir ? 4 : 2);
      // The mapping alternates signs: 0, 1, -1, 2, -2 become 0, 1, 2, 3, 4.
      for (const int difference : differences)
        PutInterleaved(out_, difference > 0 ? 2 * difference - 1 : -2 * difference);
    }
    PutRandom([&](BitReader& bits) {
      // Without `hasResidual`, an inter macroblock keeps drawing until the coded pattern is empty,
      // so that its output is the bare prediction.
      return (residual_.Read(bits, mb.type, recipe_.qp) == 0 || mb.hasResidual || IsIntra(mb.type)) && !bits.Overrun();
    });
  }

  const Rv89Profile& profile_;
  const PictureRecipe& recipe_;
  Random& random_;
  PictureHeader header_;
  std::vector<Macroblock> macroblocks_;
  std::vector<MbInfo> info_;
  std::optional<IntraModeReader> modes_{profile_.isRv8};
  Residual residual_{profile_.isRv8, header_};
  BitWriter out_;
};

}  // namespace

// The first byte is the number of segments less one, then come the table as it lies in memory and
// the payload. The packet must hold at least the count and the full table.
SegmentedPacket::SegmentedPacket(const Packet& packet)
    : segments(packet.bytes[0] + 1), milliseconds(packet.milliseconds) {
  const size_t tableSize = segments.size() * sizeof(RealVideoSegment);
  std::memcpy(segments.data(), &packet.bytes[1], tableSize);
  payload.assign(packet.bytes.begin() + 1 + tableSize, packet.bytes.end());
}

Packet SegmentedPacket::Joined() const {
  const size_t tableSize = segments.size() * sizeof(RealVideoSegment);
  // The fill value matters for the first byte alone, as the two copies below overwrite the rest.
  // An empty table would store 255, which reads back as 256 segments.
  Bytes bytes(1 + tableSize + payload.size(), static_cast<uint8_t>(segments.size() - 1));
  std::memcpy(&bytes[1], segments.data(), tableSize);
  std::ranges::copy(payload, bytes.begin() + 1 + tableSize);
  return {bytes, milliseconds};
}

StreamWriter::StreamWriter(bool isRv8, PictureSize size, Framing framing, PictureSize otherSize)
    : profile_{.isRv8 = isRv8, .framing = framing, .sizes = {size}} {
  clip.header.fourcc = isRv8 ? "RV30" : "RV40";
  clip.header.width = size.width;
  clip.header.height = size.height;
  const uint32_t format = (isRv8 ? 3 : 4) << 28 | (framing == Framing::kStartCodes ? 0x80 : isRv8 ? 2 : 0) << 20;
  BitWriter extra;
  // The first field counts the further sizes, 0 or 1 here. Sizes are in units of four samples, so
  // 196x164 is stored as 49 and 41.
  extra.Put(otherSize.width != 0, 16)
      .Put(0, 16)
      .Put(format, 32)
      .Put(otherSize.width / 4, 8)
      .Put(otherSize.height / 4, 8);
  clip.header.extraBytes = extra.bytes();
}

StreamWriter& StreamWriter::Add(PictureRecipe recipe) {
  if (recipe.size.width == 0) recipe.size = profile_.openSize();
  if (!recipe.macroblocks) recipe.macroblocks = [&](int) { return RandomMacroblock(recipe.type); };
  // The end of the last slice, so that each slice runs up to the next entry.
  recipe.sliceStarts.push_back(recipe.size.MbCount());

  PictureWriter writer(profile_, recipe, random);
  SegmentedPacket packet;
  packet.milliseconds = 1000 + recipe.timestamp;
  for (size_t i = 0; i + 1 < recipe.sliceStarts.size(); ++i) {
    // With start codes the slices mark their own beginnings, so one segment covers the whole
    // picture.
    if (i == 0 || profile_.framing == Framing::kPackets)
      packet.segments.push_back({1, static_cast<uint32_t>(packet.payload.size())});
    std::ranges::copy(writer.Slice(recipe.sliceStarts[i], recipe.sliceStarts[i + 1]),
                      std::back_inserter(packet.payload));
  }
  clip.packets.push_back(packet.Joined());
  return *this;
}

Macroblock StreamWriter::RandomMacroblock(PictureType type, int step, int maxSteps) {
  // Those of I pictures come first, and those of RealVideo 9 alone last.
  static constexpr MbType kPTypes[] = {kMbIntra4x4, kMbIntra16x16, kMbSkip,      kMbSkip,        kMbInter16x16,
                                       kMbInter8x8, kMbInter16x8,  kMbInter8x16, kMbInter16x16Dc};
  static constexpr MbType kBTypes[] = {kMbIntra4x4, kMbIntra16x16, kMbSkip,  kMbDirect, kMbForward,
                                       kMbBackward, kMbBidir,      kMbBidir, kMbSkip};
  Macroblock mb = {(type == kB ? kBTypes : kPTypes)[random.Between(0, type == kI ? 1 : profile_.isRv8 ? 5 : 8)]};
  for (int i = 0; i < 8; ++i) mb.differences.push_back(step * random.Between(-maxSteps, maxSteps));
  mb.hasResidual = true;
  return mb;
}

}  // namespace quobrin::test
