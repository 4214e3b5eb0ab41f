/*
 * Reads the differentials, quantizers and transform choices of WMV3's P and B macroblocks, and
 * turns their coefficients into samples. A picture layer gets its vectors by DecodeMvData, makes
 * the prediction, fills a MacroblockInfo and hands it to DecodeBlocks, which adds the residual to
 * the prediction already in the picture. All of this draws on one bit reader, so the order of the
 * calls is the order of the syntax. The returned cells tell a P picture which edges to filter.
 */
#include "wmv/wmv3/inter_layer.h"

#include <bit>
#include <utility>

namespace quobrin::wmv {
namespace {

// By MVRANGE.
constexpr int kMvBitsX[] = {9, 10, 12, 13};
constexpr int kMvBitsY[] = {8, 9, 10, 11};

// By TTBLK. Sub-block patterns have the first sub-block in their highest bit; 0 leaves the pattern to be read.
constexpr struct {
  TransformType type;
  unsigned subblocks;
} kTransformBySymbol[] = {{kTransform8x8, 0}, {kTransform8x4, 1}, {kTransform8x4, 2}, {kTransform8x4, 3},
                          {kTransform4x8, 1}, {kTransform4x8, 2}, {kTransform4x8, 3}, {kTransform4x4, 0}};

// Where a sub-block's coefficients start, and the 4x4 cells of block 0 it covers: bits 0 and 1
// above, 4 and 5 below.
struct Subblock {
  uint8_t firstCoef;
  uint8_t cells;
};

// By transform type and by bit of the pattern.
constexpr Subblock kSubblocks[kTransformTypeCount][4] = {
    {},
    {{CoefIndex(0, 4), 0x30}, {CoefIndex(0, 0), 0x03}},
    {{CoefIndex(4, 0), 0x22}, {CoefIndex(0, 0), 0x11}},
    {{CoefIndex(4, 4), 0x20}, {CoefIndex(0, 4), 0x10}, {CoefIndex(4, 0), 0x02}, {CoefIndex(0, 0), 0x01}},
};
constexpr CellMap kLowerCells = 0x30;
constexpr CellMap kRightCells = 0x22;

}  // namespace

InterLayer::InterLayer(const PictureJob& job, const BitReader& bits)
    : MacroblockLayer(job, bits),
      fractionMask_((header_.type == PictureType::kB ? job.speed.fractionalB : job.speed.fractionalP) ? kFractionMask
                                                                                                      : 0),
      lumaBounds_(VectorBounds::Adjoining(header_.geometry, VectorBounds::kMacroblock)),
      halfPelShift_(header_.mvMode == MvMode::kHalfPel || header_.mvMode == MvMode::kHalfPelBilinear),
      mvBitsX_(kMvBitsX[header_.mvRange]),
      mvBitsY_(kMvBitsY[header_.mvRange]),
      transformTables_(kTransformTableSet[(header_.pquant >= kMediumQuant) + (header_.pquant >= kCoarseQuant)]) {}

// The last bit is the sign. Half-sample pictures have one bit less in the largest class.
QUOBRIN_ALWAYS_INLINE int InterLayer::ReadMvComponent(int sizeClass) {
  // The classes join without gaps: class 1 covers the magnitudes 1 and 2, class 2 covers 3 to 6,
  // class 3 covers 7 to 14. In class 2 the bits 101 give a minus sign and 3 + 2, so -5. Class 0
  // takes no bits.
  static constexpr uint8_t kBits[2][kMvSizeClasses] = {{0, 2, 3, 4, 5, 8}, {0, 2, 3, 4, 5, 7}};
  const auto code = static_cast<int>(bits().Read(kBits[halfPelShift_][sizeClass]));
  return NegateIf((code & 1) != 0, (1 << sizeClass) - 1 + (code >> 1));
}

MvData InterLayer::DecodeMvData() {
  const int value = header_.mvTable->Read(bits());
  const bool hasCoefficients = value >= kMvDataCoefficients;
  // A value of 50 has coefficients and the index 13, thus class 1 for x and class 2 for y.
  const unsigned index = value - kMvDataCoefficients * hasCoefficients;
  if (index == kMvDataIntra) return {.intra = true, .hasCoefficients = hasCoefficients};

  // The escape takes the index that would be the largest class in both components. Its fields are
  // not sign-extended here, because AddDifferential wraps the sum: with 9 bits, 0 + 511 becomes
  // -1.
  const bool escape = index == kMvDataEscape;
  const int x = escape ? bits().Read(mvBitsX_ - halfPelShift_) : ReadMvComponent(index % kMvSizeClasses);
  const int y = escape ? bits().Read(mvBitsY_ - halfPelShift_) : ReadMvComponent(index / kMvSizeClasses);
  return {.differential = MotionVector(x << halfPelShift_, y << halfPelShift_), .hasCoefficients = hasCoefficients};
}

void InterLayer::DecodeMbQuant(MacroblockPosition mb, MacroblockInfo& info) {
  const QuantVariation& dq = header_.dq;
  if (!dq.varies) return;

  int quant = dq.altPquant;
  // Where edges are marked, the position alone decides and no bit is read; a corner macroblock
  // needs just one of its edges marked. An early return keeps the picture's quantizer.
  if (dq.edges != 0) {
    const int touched = (mb.x == 0) * QuantVariation::kLeft | (mb.y == 0) * QuantVariation::kTop |
                        (mb.x == mbCols_ - 1) * QuantVariation::kRight |
                        (mb.y == mbRows_ - 1) * QuantVariation::kBottom;
    if ((touched & dq.edges) == 0) return;
  } else if (!dq.biLevel) {
    quant = ReadQuantDiff(bits(), header_.pquant);
  } else if (!bits().ReadFlag()) {
    return;
  }
  if (quant < 1 || quant > kMaxQuant) return reader_.Fail();
  // A macroblock's own quantizer has no half step, even if the picture's has one.
  info.quant = Wmv3Quant(quant, false, header_.uniformQuant);
}

void InterLayer::ReadTtmb(MacroblockInfo& info) {
  if (!header_.perMbTransform) return;
  // Symbol 10 is 8 + 2: 8x4 for the whole macroblock, with the top half coded in the first coded
  // inter block. Later blocks then read their own patterns.
  const int symbol = transformTables_.ttmb.Read(bits());
  info.blockLevelTransform = symbol < kTtmbWholeMacroblock;
  info.transformType = kTransformBySymbol[symbol % kTtmbWholeMacroblock].type;
  info.firstSubblocks = kTransformBySymbol[symbol % kTtmbWholeMacroblock].subblocks;
}

MacroblockInfo InterLayer::DecodeOneMvTail(MacroblockPosition mb, const MvData& data) {
  MacroblockInfo info = pictureDefaults_;
  if (data.intra) {
    info.intraBlocks = kAllBlockBits;
    // The quantizer is read once on either path, but in another place: before the AC prediction
    // flag if no coefficients follow, and after CBPCY if they do.
    if (!data.hasCoefficients) DecodeMbQuant(mb, info);
    info.acPred = bits().ReadFlag();
  }
  if (data.hasCoefficients) {
    info.pattern = header_.cbpTable->Read(bits());
    DecodeMbQuant(mb, info);
    ReadTableIndex(info);
    if (!data.intra) ReadTtmb(info);
  }
  return info;
}

// SUBBLKPAT.
QUOBRIN_ALWAYS_INLINE unsigned InterLayer::ReadSubblockPattern(TransformType type) {
  constexpr unsigned kBothHalves = 3;
  if (type == kTransform4x4) return transformTables_.subblkpat.Read(bits());
  const int code = ReadTernary(bits());
  return code == 0 ? kBothHalves : code;
}

// Returns the coded cells, as those of block 0.
QUOBRIN_ALWAYS_INLINE CellMap InterLayer::DecodeWmv3InterBlock(BlockPosition block, TransformType type,
                                                               unsigned subblocks, const MacroblockInfo& info) {
  uint8_t* const dst = block.In(job_.current);
  const ptrdiff_t stride = job_.current[block.plane].stride;
  const Scan& scan = kInterScans[type];
  if (type == kTransform8x8) {
    const bool onlyDc = reader_.DecodeInterCoeffs(info.tableIndex, scan, 64, info.quant, coefs_.values) == 1;
    if (onlyDc) {
      // Taking the value out also clears it, as coefs_ serves the next block too and the full
      // transform is not run.
      transforms_.addDc(dst, stride, Vc1TransformOfDc(std::exchange(coefs_.values[0], 0)));
    } else {
      transforms_.vc1Transform[kTransform8x8](dst, stride, coefs_);
    }
    return kBlockCells;
  }

  CellMap cells = 0;
  const int count = type == kTransform4x4 ? 16 : 32;
  // The highest bit goes first, in stream order. The 4x4 pattern 1010 has the top left and bottom
  // left quarters and yields the cells 0x01 | 0x10. The sub-blocks gather in coefs_ and are
  // transformed together.
  for (unsigned rest = subblocks != 0 ? subblocks : ReadSubblockPattern(type); rest != 0;) {
    const int bit = std::bit_width(rest) - 1;
    rest ^= 1U << bit;
    const Subblock subblock = kSubblocks[type][bit];
    reader_.DecodeInterCoeffs(info.tableIndex, scan, count, info.quant, coefs_.values + subblock.firstCoef);
    cells |= subblock.cells;
  }
  transforms_.vc1Transform[type](dst, stride, coefs_);
  return cells;
}

ResidualCells InterLayer::DecodeBlocks(MacroblockPosition mb, const MacroblockInfo& info) {
  ResidualCells cells;
  TransformType type = info.transformType;
  unsigned subblocks = info.firstSubblocks;
  bool readsTtblk = false;
  for (unsigned rest = info.pattern | info.intraBlocks; rest != 0;) {
    const int block = TakeFirstBlock(rest);
    const int firstCell = kFirstCell[block];
    if ((info.intraBlocks & BlockBit(block)) != 0) {
      DecodeIntraBlock(mb, block, info, work_.intra.SelectIntraPredictor(mb.Block(block), info.quant));
      cells.coded |= CellsOf(block);
      continue;
    }

    if (readsTtblk) {
      const auto& transform = kTransformBySymbol[transformTables_.ttblk.Read(bits())];
      type = transform.type;
      // Early encoders send SUBBLKPAT although TTBLK has told the halves.
      if (!job_.sequence.earlyVariant) subblocks = transform.subblocks;
    }
    cells.coded |= DecodeWmv3InterBlock(mb.Block(block), type, subblocks, info) << firstCell;
    cells.belowSplit |= (HeightOf(type) == 4) * kLowerCells << firstCell;
    cells.rightOfSplit |= (WidthOf(type) == 4) * kRightCells << firstCell;
    // What TTMB told about the halves holds for the first inter block alone; a later one reads
    // TTBLK or SUBBLKPAT.
    subblocks = 0;
    readsTtblk = info.blockLevelTransform;
  }
  return cells;
}

}  // namespace quobrin::wmv
