/*
 * Turns the bits of one picture into samples, a macroblock at a time. `PictureBuilder` walks the
 * rows and calls back here, where the type and the coded pattern are read first, then either a
 * vector and a residual or the levels of intra blocks, predicted from their neighbours. Tables and
 * quantiser are fixed for the whole picture. The layer reads from its own copy of the bit reader,
 * which goes back to the caller at the end.
 */
#include "h263/mp43/macroblock.h"

#include <algorithm>
#include <cstdlib>

#include "common/h263_syntax.h"
#include "h263/intra_block.h"
#include "h263/mp43/residual.h"
#include "h263/picture_builder.h"

namespace quobrin::h263 {
namespace {

// What the intra blocks of one plane have in common.
struct IntraCoding {
  // The grey level stands in for the DC of an unavailable neighbour. It is divided to the nearest
  // level: a scaler of 8 adds 4 first.
  IntraCoding(const Vlc& dc, const msmpeg4::AcCodingSet& ac, int scaler)
      : dcCodes(dc), acCodes(ac), dcScaler(scaler), greyDcLevel((mpeg4dsp::kGreyDc + scaler / 2) / scaler) {}

  Vlc dcCodes;
  const msmpeg4::AcCodingSet& acCodes;
  int dcScaler;
  int greyDcLevel;
};

class MacroblockLayer {
 public:
  MacroblockLayer(const PictureJob& job, const Mp43PictureHeader& header, const BitReader& bits)
      : builder_(job, mpeg4dsp::FillMpeg4FamilyDspSlots(job.picture.scale, false), header.noRounding),
        bits_(bits),
        header_(header),
        dequantiser_(Dequantiser::Ordinary(header.quantiser)),
        interCodes_(msmpeg4::kInterCodingSets[header.interTable]),
        vectorCodes_(msmpeg4::kMvTableSet[header.vectorTable]),
        luma_(msmpeg4::kDcTableSet[header.dcTable].luma, msmpeg4::kIntraLumaCodingSets[header.intraLumaTable],
              mpeg4dsp::DcScaler(header.quantiser, 0)),
        chroma_(msmpeg4::kDcTableSet[header.dcTable].chroma, interCodes_,
                mpeg4dsp::DcScaler(header.quantiser, kLumaBlocks)) {}

  // `patterns` holds the current row up to the current macroblock, and from there on the row above.
  bool DecodeIPicture(std::span<uint8_t> patterns) {
    // The first row must see zeros above it, not the patterns of an earlier picture.
    std::ranges::fill(patterns, 0);
    BlockSet above = 0;
    const auto decodeMacroblock = [&] {
      if (bits_.Overrun()) return false;
      const int column = builder_.position().column;
      const BlockSet left = column > 0 ? patterns[column - 1] : 0;
      const BlockSet aboveLeft = column > 0 ? above : 0;
      // Saved before this column is overwritten, because the next column needs it as its
      // above-left. At column 5, `patterns[4]` already belongs to this row, and the old
      // `patterns[4]` survives only in `above`.
      above = patterns[column];
      const BlockSet pattern = msmpeg4::PredictIntraCbp(msmpeg4::kIntraCbpTable.Read(bits_), left, aboveLeft, above);
      patterns[column] = static_cast<uint8_t>(pattern);
      return DecodeIntraMb(pattern);
    };
    return builder_.Build([this] { StartRow(); }, decodeMacroblock);
  }

  [[gnu::flatten]] bool DecodePPicture() {
    return builder_.Build([this] { StartRow(); }, [this] { return DecodePPictureMb(); });
  }

  const BitReader& bits() const { return bits_; }

 private:
  void StartRow() {
    // With 9 rows to a slice, prediction from above is cut at rows 0, 9, 18. Testing for 0 first
    // also keeps the remainder from dividing by zero.
    if (header_.sliceRows != 0 && builder_.position().row % header_.sliceRows == 0) builder_.StartSegment();
  }

  // Every run of bits begins a code for the type and one for the vector.
  bool DecodePPictureMb() {
    if (bits_.Overrun()) return false;
    bits_.Refill();
    if (header_.skipBits && bits_.ReadCached(1) != 0) {
      builder_.Copy();
      return true;
    }
    const int type = msmpeg4::kPMbTable.ReadCached(bits_);
    bits_.Refill();
    // One code carries both the coded pattern, in its low bits, and the flag that tells inter from
    // intra.
    const BlockSet pattern = type & mpeg4dsp::kAllBlocks;
    return (type & msmpeg4::kInterMacroblock) != 0 ? DecodeInterMb(pattern) : DecodeIntraMb(pattern);
  }

  bool DecodeInterMb(BlockSet pattern) {
    const MotionVector predicted = builder_.PredictMv(0);
    const msmpeg4::VectorDifference difference = msmpeg4::ReadVectorDifference(bits_, vectorCodes_);
    // This has to precede `BuildBlocks`, which adds the residual to the predicted samples.
    builder_.MotionCompensate({msmpeg4::AddVectorDifference(predicted.x, difference.x),
                               msmpeg4::AddVectorDifference(predicted.y, difference.y)});

    const Dequantiser dequantiser = dequantiser_;
    const auto readBlock = [&](BitReader& bits, int /*block*/, CoefficientBlock& coefficients) {
      return ReadRunLevels(bits, interCodes_, false, [&](int place, int magnitude, bool negative) {
        coefficients[kZigzagScan[place]] = static_cast<int16_t>(dequantiser.OfMagnitude(magnitude, negative));
      });
    };
    return builder_.BuildBlocks<IdctOutput::kAdd>(bits_, pattern, readBlock);
  }

  [[gnu::noinline, gnu::flatten]] bool DecodeIntraMb(BlockSet pattern) {
    const bool predictsAc = bits_.ReadFlag();
    builder_.StartIntra(header_.quantiser);
    const auto readBlock = [&](BitReader& bits, int block, CoefficientBlock& coefficients) {
      return ReadIntraBlock(bits, block, (pattern & BlockBit(block)) != 0, predictsAc, coefficients);
    };
    // Blocks outside the pattern are read too, since each still has a DC difference; the pattern
    // decides only about AC levels.
    return builder_.BuildBlocks<IdctOutput::kPut>(bits_, mpeg4dsp::kAllBlocks, readBlock);
  }

  // A picture has one quantiser, so the DC is kept and predicted as a level.
  int ReadIntraBlock(BitReader& bits, int block, bool coded, bool predictsAc, CoefficientBlock& coefficients) {
    const IntraCoding& coding = block < kLumaBlocks ? luma_ : chroma_;
    const IntraNeighbourhood::Surroundings around = builder_.neighbourhood().Around(block);
    const int left = around.left.DcOr(coding.greyDcLevel);
    const int corner = around.aboveLeft.DcOr(coding.greyDcLevel);
    const int above = around.above.DcOr(coding.greyDcLevel);
    // The DC follows the direction of least change. With left 60, corner 50 and above 80, the
    // differences are 10 and 30, so it comes from above. A tie also goes to above.
    const bool fromAbove = std::abs(left - corner) <= std::abs(corner - above);
    const int dc = (fromAbove ? above : left) + ReadDcDifference(bits, coding.dcCodes);

    const AcPrediction direction = fromAbove ? AcPrediction::kFromAbove : AcPrediction::kFromLeft;
    IntraEdges& edges = builder_.neighbourhood().StartBlock(block);
    // Without AC prediction the scan is the zigzag, although the DC still uses the direction.
    IntraBlock levels(coefficients, edges, predictsAc ? direction : AcPrediction::kNone,
                      [dequantiser = dequantiser_](int level) { return SaturateToInt16(dequantiser.OfLevel(level)); });
    const auto store = [&](int place, int magnitude, bool negative) {
      levels.SetLevel(place, NegateIf(negative, magnitude));
    };
    if (coded && ReadRunLevels(bits, coding.acCodes, true, store) == kBadBlock) return kBadBlock;
    // Needed for an uncoded block as well: the neighbour's levels may fill its first row or
    // column, and `last()` then covers the whole scan.
    levels.PredictAc(around);
    // Stored after the levels, because a run that leaves the block can wrap to place 0: from place
    // 1, a run of 63 gives 64, masked to 0. The DC must replace what was written there. Neighbours
    // predict from this unscaled level.
    edges.Row(0) = SaturateToInt16(dc);
    coefficients[0] = SaturateToInt16(dc * coding.dcScaler);
    return levels.last();
  }

  PictureBuilder builder_;
  BitReader bits_;
  const Mp43PictureHeader header_;
  const Dequantiser dequantiser_;
  // Must stay declared before `chroma_`, whose initialiser uses it.
  const msmpeg4::AcCodingSet& interCodes_;
  const Vlc vectorCodes_;
  const IntraCoding luma_;
  const IntraCoding chroma_;
};

}  // namespace

bool Mp43DecodeMacroblocks(const PictureJob& job, const Mp43PictureHeader& header, std::span<uint8_t> codedPatterns,
                           BitReader& bits) {
  MacroblockLayer layer(job, header, bits);
  const bool whole = header.type == PictureType::kIntra ? layer.DecodeIPicture(codedPatterns) : layer.DecodePPicture();
  // Handed back even after damage, so the caller's reader stands where decoding stopped.
  bits = layer.bits();
  return whole;
}

}  // namespace quobrin::h263
