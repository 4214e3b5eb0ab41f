/*
 * Decodes the samples of a WMV3 P picture, which are predicted from the forward reference with one
 * vector per macroblock or one per luma block. For each macroblock it predicts and stores the
 * vectors, predicts the samples, adds the residual and marks the edges for the loop filter. The
 * stored vectors link the macroblocks: they are predictors, tell which neighbours are intra, and
 * decide which edges are filtered. So the order must be raster order, and skipped and intra
 * macroblocks must leave their entries behind too.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "wmv/wmv3/inter_layer.h"
#include "wmv/wmv3/pictures.h"

namespace quobrin::wmv {
namespace {

using BlockVectors = std::array<MotionVector, kLumaBlocks>;

// The mean of the two middle values, cut toward zero: 1, 4, 6 and 20 give (31 - 20 - 1) / 2 = 5.
int Median4(int a, int b, int c, int d) {
  return (a + b + c + d - std::max({a, b, c, d}) - std::min({a, b, c, d})) / 2;
}

// The vector from which chroma derives its own; intra unless at least two luma blocks are inter.
MotionVector FourMvChromaCandidate(const BlockVectors& vectors) {
  BlockVectors v;
  switch (std::remove_copy(vectors.begin(), vectors.end(), v.begin(), kIntraVector) - v.begin()) {
    case 4:
      return MotionVector(Median4(v[0].x(), v[1].x(), v[2].x(), v[3].x()),
                          Median4(v[0].y(), v[1].y(), v[2].y(), v[3].y()));
    case 3:
      return Median3(v[0], v[1], v[2]);
    case 2:
      return MotionVector((v[0].x() + v[1].x()) / 2, (v[0].y() + v[1].y()) / 2);
    default:
      return kIntraVector;
  }
}

// A product, because whether vectors differ is not predictable.
constexpr CellMap IfDifferent(MotionVector a, MotionVector b, CellMap cells) { return cells * (a != b); }

// The workspace keeps the luma vectors as they were coded, and a chroma vector per macroblock as it was used.
class PPictureLayer final : public InterLayer {
 public:
  PPictureLayer(const PictureJob& job, const BitReader& bits)
      : InterLayer(job, bits),
        blocksPerRow_(2 * mbCols_),
        oneMvBounds_(VectorBounds::Touching(header_.geometry, VectorBounds::kMacroblock, VectorBounds::kMacroblock)),
        fourMvBounds_(VectorBounds::Touching(header_.geometry, VectorBounds::kMacroblock, VectorBounds::kBlock)),
        chromaBounds_(VectorBounds::Adjoining(header_.geometry, VectorBounds::kBlock)) {}

 private:
  void DecodeRow(int mbY) override {
    for (MacroblockPosition mb{0, mbY}; mb.x < mbCols_; ++mb.x) {
      const bool fourMv = header_.fourMv.Read(bits(), IndexOf(mb));
      const bool skipped = header_.skipped.Read(bits(), IndexOf(mb));
      const ResidualCells cells = fourMv ? DecodeFourMv(mb, skipped) : DecodeOneMv(mb, skipped);
      if (deblocks_) BuildPEdgeMasks(mb, cells);
    }
  }

  // The vectors lie in one raster of blocks, so own[-1] and own[-blocksPerRow_] reach neighbours
  // across macroblock borders too. With 20 macroblocks to a row, block 3 of the macroblock at (3,
  // 2) is at 5 * 40 + 7 = 207.
  MotionVector* VectorOf(MacroblockPosition mb, int block) {
    return &work_.blockMv[(2 * mb.y + (block >> 1)) * blocksPerRow_ + 2 * mb.x + (block & 1)];
  }

  ResidualCells DecodeOneMv(MacroblockPosition mb, bool skipped) {
    // A skipped macroblock still predicts its vector, for which PredictVector may read a bit.
    const MvData data = skipped ? MvData() : DecodeMvData();
    const MotionVector mv = data.intra ? kIntraVector : AddDifferential(PredictVector<true>(mb, 0), data.differential);
    MotionVector* const own = VectorOf(mb, 0);
    // All four blocks get the vector, so later predictions need not know whether this macroblock
    // was split.
    std::fill_n(own, 2, mv);
    std::fill_n(own + blocksPerRow_, 2, mv);

    if (!data.intra) PredictLuma(Blend::kPut, job_.forward, mb, lumaBounds_.PullBack(mv, mb));
    FinishPVectors(mb, mv);
    if (!data.intra && !data.hasCoefficients) return {};
    return DecodeBlocks(mb, DecodeOneMvTail(mb, data));
  }

  // The luma bits of CBPCY announce BLKMVDATA, which in turn tells whether the block has coefficients.
  ResidualCells DecodeFourMv(MacroblockPosition mb, bool skipped) {
    const unsigned cbpcy = skipped ? 0 : header_.cbpTable->Read(bits());
    MacroblockInfo info = pictureDefaults_;
    // The luma bits are left out here and set again in the loop, from what each BLKMVDATA says.
    info.pattern = cbpcy & kChromaBlockBits;
    bool hasIntraNeighbour = false;
    BlockVectors vectors;
    for (int block = 0; block < kLumaBlocks; ++block) {
      const MvData data = (cbpcy & BlockBit(block)) != 0 ? DecodeMvData() : MvData();
      info.pattern |= data.hasCoefficients * BlockBit(block);
      // Each vector is stored at once, since the next blocks of the same macroblock predict from
      // it.
      MotionVector* const own = VectorOf(mb, block);
      if (data.intra) {
        vectors[block] = *own = kIntraVector;
        info.intraBlocks |= BlockBit(block);
        hasIntraNeighbour |= HasIntraNeighbour(mb.Block(block), own, blocksPerRow_);
      } else {
        vectors[block] = *own = AddDifferential(PredictVector<false>(mb, block), data.differential);
        PredictLumaBlock(mb.Block(block), lumaBounds_.PullBack(vectors[block], mb));
      }
    }

    const MotionVector candidate = FourMvChromaCandidate(vectors);
    FinishPVectors(mb, candidate);
    if (candidate == kIntraVector) {
      info.intraBlocks |= kChromaBlockBits;
      hasIntraNeighbour |= HasIntraNeighbour(mb.Block(kCbBlock), &work_.mbMv[IndexOf(mb)], mbCols_);
    }
    if ((info.pattern | info.intraBlocks) == 0) return {};

    DecodeMbQuant(mb, info);
    // The flag is in the stream only if an intra block has an intra block to its left or above it.
    // Without one there is nothing to predict from, and reading a bit here would shift all that
    // follows.
    info.acPred = hasIntraNeighbour && bits().ReadFlag();
    if (info.pattern != 0) ReadTableIndex(info);
    if ((info.pattern & ~info.intraBlocks) != 0) ReadTtmb(info);
    return DecodeBlocks(mb, info);
  }

  static bool HasIntraNeighbour(BlockPosition block, const MotionVector* own, int rowLength) {
    return (block.x > 0 && own[-1] == kIntraVector) || (block.y > 0 && own[-rowLength] == kIntraVector);
  }

  // Where the third candidate lies, from the one above.
  template <bool kOneMv>
  int DiagonalOffset(int mbX, int block) const {
    if (kOneMv) return OneMvDiagonal(mbX, 2);
    // Blocks 2 and 3 find theirs inside the macroblock, in blocks 1 and 0. Block 1 looks to the
    // upper right, except in the last column.
    const bool lastColumn = mbX == mbCols_ - 1;
    // In the first column, early encoders step back to the end of the block row before.
    const int offsets[kLumaBlocks] = {mbX > 0 || job_.sequence.earlyVariant ? -1 : 1, lastColumn ? -1 : 1, 1, -1};
    // A step back from the first column stays inside the array, because PredictVector returns
    // earlier for blocks 0 and 1 of the top row.
    return offsets[block];
  }

  // Reads HYBRIDPRED where the median is far from a neighbour.
  template <bool kOneMv>
  QUOBRIN_ALWAYS_INLINE MotionVector PredictVector(MacroblockPosition mb, int block) {
    constexpr int kHybridThreshold = 32;
    const VectorBounds& bounds = kOneMv ? oneMvBounds_ : fourMvBounds_;
    const MotionVector* const own = VectorOf(mb, block);
    const bool hasLeft = mb.x > 0 || (block & 1) != 0;
    const MotionVector left = hasLeft ? ZeroIfIntra(own[-1]) : MotionVector();
    if (mb.y == 0 && block < 2) return bounds.PullBack(left, mb, block);

    const MotionVector top = ZeroIfIntra(own[-blocksPerRow_]);
    const MotionVector diagonal = ZeroIfIntra(own[DiagonalOffset<kOneMv>(mb.x, block) - blocksPerRow_]);
    const MotionVector predicted = bounds.PullBack(Median3(top, diagonal, left), mb, block);

    const auto distance = [&](MotionVector mv) {
      return std::abs(predicted.x() - mv.x()) + std::abs(predicted.y() - mv.y());
    };
    // If left is (40, 0) and the other two are zero, the median is zero and 40 away from left, so
    // a flag follows: 1 takes top, 0 takes left. That neighbour is returned as it is, not pulled
    // back.
    if (!hasLeft || std::max(distance(left), distance(top)) <= kHybridThreshold) return predicted;
    return bits().ReadFlag() ? top : left;
  }

  void PredictLumaBlock(BlockPosition block, MotionVector mv) {
    const ptrdiff_t stride = job_.current[kY].stride;
    const SubPel position = FractionOf(mv, fractionMask_, 8);
    // The shift rounds down, so that the fraction counts forward: -3 is sample -1 and one quarter.
    const uint8_t* const src = job_.forward[kY].At(8 * block.x + (mv.x() >> 2), 8 * block.y + (mv.y() >> 2));
    motion_.McBicubic8x8(position)(block.In(job_.current), stride, src, stride, position);
  }

  // Derives, stores and applies the chroma vector, and keeps the one for direct mode.
  QUOBRIN_ALWAYS_INLINE void FinishPVectors(MacroblockPosition mb, MotionVector candidate) {
    // This comes before the intra case returns, because B pictures may read the entry of an intra
    // macroblock too. It holds the luma candidate, not the chroma vector derived below.
    if (job_.sequence.maxBFrames > 0) {
      work_.directVectors[IndexOf(mb)] = chromaBounds_.PullBack(ZeroIfIntra(candidate), mb);
    }
    if (candidate == kIntraVector) {
      work_.mbMv[IndexOf(mb)] = kIntraVector;
      return;
    }
    const MotionVector chroma = chromaBounds_.PullBack(ChromaVector(candidate, job_.sequence.fastUvMc), mb);
    work_.mbMv[IndexOf(mb)] = chroma;
    PredictChroma(Blend::kPut, job_.forward, mb, chroma, fractionMask_);
  }

  // An edge is filtered where the cell on either side is coded, and between blocks that move differently.
  void BuildPEdgeMasks(MacroblockPosition mb, const ResidualCells& cells) {
    const int index = IndexOf(mb);
    // The macroblocks to the right and below read these cells for their own borders.
    work_.patterns[index] = cells.coded;
    work_.loopFilter[index] = {.top = TopEdgeMask(mb, cells), .left = LeftEdgeMask(mb, cells)};
  }

  CellMap TopEdgeMask(MacroblockPosition mb, const ResidualCells& cells) {
    constexpr CellMap kLumaBorder = TopCellsOf(0) | TopCellsOf(1);
    constexpr CellMap kChromaBorder = TopCellsOf(kCbBlock) | TopCellsOf(kCrBlock);
    const MotionVector* const upper = VectorOf(mb, 0);
    const MotionVector* const lower = upper + blocksPerRow_;

    // A coded cell marks the edge below it too. The border cells are cleared, as their upper
    // neighbours belong to the macroblock above.
    const CellMap belowCoded = MovedDown(cells.coded, 1) & ~(kLumaBorder | kChromaBorder);
    // Edges inside a block count only where its transform was split. If block 0 is 8x4 with just
    // the top half coded, the coded cells 0x03 and those below them, 0x30, both pass and give
    // 0x33.
    CellMap mask = (cells.coded | belowCoded) & (kTopCells | cells.belowSplit);
    // Intra blocks hold kIntraVector, so a border between intra and inter counts as a difference
    // in motion.
    mask |= IfDifferent(lower[0], upper[0], TopCellsOf(2)) | IfDifferent(lower[1], upper[1], TopCellsOf(3));
    if (mb.y == 0) return mask;

    const MotionVector* const above = upper - blocksPerRow_;
    const MotionVector* const chroma = &work_.mbMv[IndexOf(mb)];
    const CellMap codedAbove = work_.patterns[IndexOf(mb) - mbCols_];
    mask |= (MovedUp(codedAbove, 3) & kLumaBorder) | (MovedUp(codedAbove, 1) & kChromaBorder);
    mask |= IfDifferent(upper[0], above[0], TopCellsOf(0)) | IfDifferent(upper[1], above[1], TopCellsOf(1));
    return mask | IfDifferent(chroma[0], chroma[-mbCols_], kChromaBorder);
  }

  CellMap LeftEdgeMask(MacroblockPosition mb, const ResidualCells& cells) {
    constexpr CellMap kLumaBorder = LeftCellsOf(0) | LeftCellsOf(2);
    constexpr CellMap kChromaBorder = LeftCellsOf(kCbBlock) | LeftCellsOf(kCrBlock);
    const MotionVector* const upper = VectorOf(mb, 0);
    const MotionVector* const lower = upper + blocksPerRow_;

    const CellMap rightOfCoded = MovedRight(cells.coded, 1) & ~(kLumaBorder | kChromaBorder);
    CellMap mask = (cells.coded | rightOfCoded) & (kLeftCells | cells.rightOfSplit);
    mask |= IfDifferent(upper[1], upper[0], LeftCellsOf(1)) | IfDifferent(lower[1], lower[0], LeftCellsOf(3));
    if (mb.x == 0) return mask;

    const MotionVector* const chroma = &work_.mbMv[IndexOf(mb)];
    const CellMap codedBefore = work_.patterns[IndexOf(mb) - 1];
    // As in TopEdgeMask, but by columns: the last cells of the macroblock before are three luma
    // cells or one chroma cell from its left side, and are moved there to meet this border.
    mask |= (MovedLeft(codedBefore, 3) & kLumaBorder) | (MovedLeft(codedBefore, 1) & kChromaBorder);
    mask |= IfDifferent(upper[0], upper[-1], LeftCellsOf(0)) | IfDifferent(lower[0], lower[-1], LeftCellsOf(2));
    return mask | IfDifferent(chroma[0], chroma[-1], kChromaBorder);
  }

  const int blocksPerRow_;
  const VectorBounds oneMvBounds_;
  const VectorBounds fourMvBounds_;
  const VectorBounds chromaBounds_;
};

}  // namespace

bool DecodeWmv3PPicture(const PictureJob& job, BitReader& bits) { return PPictureLayer(job, bits).DecodePicture(bits); }

}  // namespace quobrin::wmv
