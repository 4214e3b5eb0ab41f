// The coefficient blocks of a macroblock (clause 7.3.5.3).
#pragma once

#include "h264/slice/dequant.h"
#include "h264/slice/macroblock.h"

namespace quobrin::h264 {

// `Reader` is H264Cavlc or H264Cabac.
template <typename Reader>
class ResidualParser {
 public:
  // Keeps references to the reader and the macroblock, so both must outlive the parser. The
  // macroblock's state is looked up anew at each call.
  ResidualParser(Reader& reader, Macroblock& mb, const SliceHeader& slice)
      : reader_(reader), mb_(mb), dequant_(*slice.sps, *slice.pps), chromaFormat_(slice.sps->chromaFormat) {}

  // Reads what the macroblock's pattern announces, at its QP.
  void H264DecodeResidual() {
    const H264MbInfo& info = *mb_.info;
    // Luma goes before chroma, as in the bitstream, and also because ParseLuma assigns
    // `codedAreas` while chroma adds its bits to it. The DC block goes before the AC blocks, since
    // its CAVLC context is the neighbours' first count, which ParseLuma overwrites. AC blocks
    // start at coefficient 1, as coefficient 0 comes from the DC transform.
    if (info.Is(H264MbInfo::kIntra16x16)) {
      ParseLumaDc();
      ParseLuma<BlockKind::kLumaAc>(Coding4x4(kY).From(1));
    } else {
      // Without a luma DC block the count must still be set to 0, or the next macroblocks would
      // take an older one as their context.
      NoteDcCount(kY, 0);
      if (info.Is(H264MbInfo::kTransform8x8)) {
        ParseLuma<BlockKind::kLuma8x8>(
            dequant_.Coding8x8(info.Is(H264MbInfo::kIntra), info.qp[kY], mb_.field(), !Reader::kIsCabac));
      } else {
        ParseLuma<BlockKind::kLuma4x4>(Coding4x4(kY));
      }
    }
    // With another chroma format nothing is read here, and the chroma counts stay as they are.
    if (chromaFormat_ == ChromaFormat::k420) ParseChroma<BlockKind::kChromaDc420>();
    if (chromaFormat_ == ChromaFormat::k422) ParseChroma<BlockKind::kChromaDc422>();
  }

 private:
  // The 4x4 blocks of the first quarter, as bits in raster order.
  static constexpr unsigned kQuarterBlocks = 0x33;

  BlockCoding Coding4x4(int component, int qpOffset = 0) const {
    return dequant_.Coding4x4(component, mb_.info->Is(H264MbInfo::kIntra), mb_.info->qp[component] + qpOffset,
                              mb_.field());
  }

  // The edges hold the neighbours' counts until this call and this macroblock's afterwards, for
  // the one to its right and the one below. So call it after the contexts have been read.
  void NoteDcCount(int component, int count) {
    mb_.leftEdge->dcCounts[component] = mb_.topEdge->dcCounts[component] = static_cast<uint8_t>(count);
  }

  // Reads the four blocks of an 8x8 area, whose edges are the two counts at `left` and at `top`. Returns those that
  // have coefficients, as kQuarterBlocks has them.
  template <BlockKind kKind>
  QUOBRIN_ALWAYS_INLINE unsigned ParseArea(uint8_t* left, uint8_t* top, int16_t* coefficients,
                                           const BlockCoding& coding) {
    constexpr bool kLarge = kKind == BlockKind::kLuma8x8;
    const bool field = mb_.field();
    // CABAC reads the area as one block, with no use for the neighbours' counts, hence the zeros.
    // All four blocks are then marked as coded, whatever the block holds.
    if constexpr (kLarge && Reader::kIsCabac) {
      reader_.template ReadBlock<kKind>(0, 0, coefficients, coding, field);
      left[0] = left[1] = top[0] = top[1] = 1;
      return kQuarterBlocks;
    } else {
      constexpr BlockKind kReadAs = kLarge ? BlockKind::kLuma4x4 : kKind;
      unsigned coded = 0;
#pragma GCC unroll 4
      for (int block = 0; block < 4; ++block) {
        const int x = block & 1;
        const int y = block >> 1;
        const int first = Residual::kBlockSize * block;
        // CAVLC splits an 8x8 block into four interleaved 4x4 reads. They share one coefficient
        // array, and the coding shifted by `first` puts each value in its place. Real 4x4 blocks
        // each have their own stretch of the array instead.
        const int count =
            kLarge ? reader_.template ReadBlock<kReadAs>(left[y], top[x], coefficients, coding.From(first), field)
                   : reader_.template ReadBlock<kReadAs>(left[y], top[x], coefficients + first, coding, field);
        // Each count replaces the edge that it was predicted from, so the next blocks see it.
        // Block 1 finds block 0 at left[0], and block 3 finds block 2 at left[1] and block 1 at
        // top[1].
        left[y] = top[x] = static_cast<uint8_t>(count);
        // Blocks 0 to 3 set bits 0, 1, 4 and 5, which together are 0x33.
        coded |= (count != 0) << (4 * y + x);
      }
      // An 8x8 transform spreads any coefficient over the whole area, so one coded part marks all
      // four blocks.
      return kLarge && coded != 0 ? kQuarterBlocks : coded;
    }
  }

  // CAVLC takes the context of the first 4x4 block; CABAC has flags for DC blocks.
  void ParseLumaDc() {
    const auto context = [](const MbEdge* edge) { return Reader::kIsCabac ? edge->dcCounts[kY] : edge->counts[kY][0]; };
    int16_t dc[16] = {};
    const int count = reader_.template ReadBlock<BlockKind::kLumaDc>(
        context(mb_.leftEdge), context(mb_.topEdge), dc, DcCoding(BlockKind::kLumaDc, mb_.field()), mb_.field());
    NoteDcCount(kY, count);
    if (count == 0) return;
    H264InverseLumaDc(dc, Coding4x4(kY), mb_.residual.Area(0));
    // The transform gives every luma block a DC value, so all areas are marked, even where the
    // pattern announces no AC coefficients.
    mb_.residual.dcAreas |= H264MbInfo::kLumaPattern;
  }

  template <BlockKind kKind>
  void ParseLuma(const BlockCoding& coding) {
    const unsigned pattern = mb_.info->pattern;
    unsigned codedBlocks = 0;
    unsigned codedAreas = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const BlockArea area = QuarterArea(quarter);
      uint8_t* const left = &mb_.leftEdge->counts[kY][area.y];
      uint8_t* const top = &mb_.topEdge->counts[kY][area.x];
      if (pattern >> quarter & 1) {
        const unsigned coded = ParseArea<kKind>(left, top, mb_.residual.Area(quarter), coding);
        codedBlocks |= coded << FirstBlockOf(quarter);
        codedAreas |= (coded != 0) << quarter;
      } else {
        // Nothing is read for this quarter, but its counts must become 0, or the neighbours' old
        // ones would pass for its own.
        left[0] = left[1] = top[0] = top[1] = 0;
      }
    }
    mb_.info->codedBlocks = static_cast<uint16_t>(codedBlocks);
    // Areas 0 and 2 with coefficients give 0b101. A quarter that was announced but turned out
    // empty leaves its bit clear.
    mb_.residual.codedAreas = codedAreas;
  }

  template <BlockKind kDcKind>
  QUOBRIN_ALWAYS_INLINE void ParseChromaDc(int component) {
    constexpr bool kTall = kDcKind == BlockKind::kChromaDc422;
    int16_t dc[CoefficientCount(kDcKind)] = {};
    const int count =
        reader_.template ReadBlock<kDcKind>(mb_.leftEdge->dcCounts[component], mb_.topEdge->dcCounts[component], dc,
                                            DcCoding(kDcKind, mb_.field()), mb_.field());
    NoteDcCount(component, count);
    if (count == 0) return;
    const int area = Residual::FirstAreaOf(component);
    if constexpr (kTall) {
      // In 4:2:2 the DC values are scaled at a QP that is 3 higher than that of the AC
      // coefficients.
      H264InverseChromaDc2x4(dc, Coding4x4(component, 3), mb_.residual.Area(area));
    } else {
      H264InverseChromaDc2x2(dc, Coding4x4(component), mb_.residual.Area(area));
    }
    // Eight DC values cover two areas and four cover one, so 4:2:2 marks this area and the next.
    mb_.residual.dcAreas |= (kTall ? 3 : 1) << area;
  }

  template <BlockKind kDcKind>
  void ParseChroma() {
    constexpr int kAreas = CoefficientCount(kDcKind) / 4;
    const int pattern = mb_.info->pattern;
    for (int component = kCb; component <= kCr; ++component) {
      // The chroma part of the pattern stands above the luma bits, so the comparison holds
      // whatever those are. The AC pattern includes DC.
      if (pattern >= H264MbInfo::kChromaDcPattern) {
        ParseChromaDc<kDcKind>(component);
      } else {
        NoteDcCount(component, 0);
      }
    }
    // A second loop, because the bitstream has the DC blocks of both components before the AC
    // blocks of either.
    for (int component = kCb; component <= kCr; ++component) {
      MbEdge::Counts& left = mb_.leftEdge->counts[component];
      MbEdge::Counts& top = mb_.topEdge->counts[component];
      if (pattern < H264MbInfo::kChromaAcPattern) {
        left = top = {};
        continue;
      }
      const BlockCoding coding = Coding4x4(component).From(1);
      for (int i = 0; i < kAreas; ++i) {
        const int area = Residual::FirstAreaOf(component) + i;
        // The second area of 4:2:2 lies below the first: it starts at left[2], and finds in `top`
        // the counts that the first has just left there.
        const unsigned coded = ParseArea<BlockKind::kChromaAc>(&left[2 * i], &top[0], mb_.residual.Area(area), coding);
        mb_.residual.codedAreas |= (coded != 0) << area;
      }
    }
  }

  Reader& reader_;
  Macroblock& mb_;
  DequantTables dequant_;
  ChromaFormat chromaFormat_;
};

}  // namespace quobrin::h264
