/*
 * Decodes a whole IntraX8 picture into the current planes: luma blocks in raster order, and the
 * chroma of a macroblock after its fourth luma block. The range of the neighbouring samples
 * decides between a flat fill, an implied mode and a mode read from the stream; then come the
 * residual and the deblocking of the top and left edges. A grid of luma summaries carries
 * orientation and AC count to later blocks. The order matters, since a block predicts from samples
 * that are already reconstructed and, with the loop filter on, filtered.
 */
#include "wmv/intrax8/picture.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "wmv/coefficients.h"
#include "wmv/intrax8/codes.h"
#include "wmv/intrax8/prediction.h"

namespace quobrin::wmv {
namespace {

// By the predicted orientation (smooth, vertical, horizontal) and the symbol.
constexpr uint8_t kModeBySymbol[3][kX8Modes] = {{0, 8, 4, 10, 11, 2, 6, 9, 1, 3, 5, 7},
                                                {4, 0, 8, 11, 10, 3, 5, 2, 6, 9, 1, 7},
                                                {8, 0, 4, 10, 11, 1, 7, 2, 6, 9, 3, 5}};

// The higher a luma block's symbol, the less likely its mode was, and the more residual it tends to have.
constexpr int kFirstWeightedSymbol = 3;
constexpr int kFirstSteepSymbol = 5;

// By scan position, in 256ths.
constexpr uint16_t kX8QuantMatrix[64] = {
    256, 256, 256, 256, 256, 256, 259, 262, 265, 269, 272, 275, 278, 282, 285, 288,  //
    292, 295, 299, 303, 306, 310, 314, 317, 321, 325, 329, 333, 337, 341, 345, 349,  //
    353, 358, 362, 366, 371, 375, 379, 384, 389, 393, 398, 403, 408, 413, 417, 422,  //
    428, 433, 438, 443, 448, 454, 459, 465, 470, 476, 482, 488, 493, 499, 505, 511,  //
};

// A prediction's error grows away from the edges, so a DC level implies a ramp: this share of it, in 65536ths, is added
// to one AC coefficient or taken from it.
struct AcShare {
  uint8_t x;
  uint8_t y;
  int16_t weight;
  int8_t sign;
};

// Only odd vertical frequencies of the first column, as this ramp runs straight down; kRampAcross
// is its transpose.
constexpr AcShare kRampDown[] = {{0, 1, 6269, -1}, {0, 3, 708, -1}, {0, 5, 172, -1}, {0, 7, 73, -1}};
constexpr AcShare kRampAcross[] = {{1, 0, 6269, -1}, {3, 0, 708, -1}, {5, 0, 172, -1}, {7, 0, 73, -1}};
constexpr AcShare kRampBoth[] = {
    {1, 0, 3811, -1}, {0, 1, 3811, -1}, {2, 0, 487, -1}, {0, 2, 487, -1}, {3, 0, 506, -1}, {0, 3, 506, -1},
    {4, 0, 135, -1},  {0, 4, 135, -1},  {2, 1, 135, 1},  {3, 1, 135, 1},  {1, 2, 135, 1},  {1, 3, 135, 1},
    {5, 0, 173, -1},  {0, 5, 173, -1},  {6, 0, 61, -1},  {0, 6, 61, -1},  {5, 1, 61, 1},   {1, 5, 61, 1},
    {7, 0, 42, -1},   {0, 7, 42, -1},   {4, 1, 42, 1},   {1, 4, 42, 1},   {4, 4, 42, 1},   {1, 1, 1084, 1},
};

constexpr const Scan& kPlainScan = kInterScans[kTransform8x8];
constexpr const Scan& kHorizontalScan = kWmvIntraScans.horizontal;
constexpr const Scan& kVerticalScan = kWmvIntraScans.vertical;

// Indexed by mode. Modes 1 and 2 have an empty ramp, with which AcCompensation changes nothing.
constexpr struct {
  const Scan& scan;
  std::span<const AcShare> ramp;
} kModeCoding[kX8Modes] = {
    {kPlainScan, kRampBoth},
    {kVerticalScan, {}},
    {kPlainScan, {}},
    {kHorizontalScan, kRampDown},
    {kHorizontalScan, kRampDown},
    {kHorizontalScan, kRampBoth},
    {kPlainScan, kRampBoth},
    {kVerticalScan, kRampBoth},
    {kVerticalScan, kRampAcross},
    {kPlainScan, kRampAcross},
    {kHorizontalScan, kRampAcross},
    {kVerticalScan, kRampDown},
};

// Edges that span less than this make the whole prediction their mean.
constexpr int kFlatRange = 3;

class X8PictureDecoder {
 public:
  // Building the decoder reads one bit, the matrix flag, which precedes the first block.
  X8PictureDecoder(const PictureJob& job, BitReader& bits)
      : job_(job),
        bits_(bits),
        pquant_(job.header.pquant),
        quant_(PictureQuant(Format::kWmv2, job.header)),
        useQuantMatrix_(bits.ReadFlag()),
        codes_(bits, pquant_),
        grid_(job.work.x8Grid) {}

  bool Decode() {
    const Geometry geometry = job_.header.geometry;
    for (int y = 0; y < 2 * geometry.mbRows; ++y) {
      for (int x = 0; x < 2 * geometry.mbCols; ++x) {
        DecodeLuma({kY, x, y});
        // Two odd coordinates mark the fourth luma block: after (3, 1) comes the chroma of
        // macroblock (1, 0).
        if ((x & y & 1) != 0) DecodeChroma({x / 2, y / 2});
      }
      // Tested once a row, so the rest of a row is still decoded after a failure.
      if (failed_ || DataExhausted(bits_)) return false;
    }
    for (const Plane& plane : job_.current) ExtendBorders(plane);
    return true;
  }

 private:
  // The defaults suit chroma; DecodeLuma replaces them.
  struct Block {
    BlockPosition position;
    X8Edges edges;
    int dcQuant;
    int mode = kX8Smooth;
    bool flat = false;
    X8CodeKind dcKind = kX8DcChroma;
    X8CodeKind acKind = kX8AcChroma;
    int runEstimate = 0;   // From this many coefficients on, kX8AcLateLuma replaces kX8AcEarlyLuma.
    bool weighted = true;  // By the quantizer matrix, if the picture uses it.
  };

  // Edges that vary too little to show a direction overrule the predicted orientation.
  Block SetupEdges(BlockPosition position, int dcQuant, int orientation) const {
    Block block = {position, X8Edges(job_.current[position.plane], position.x, position.y), dcQuant};
    const int range = block.edges.Range();
    block.flat = range < kFlatRange;
    // With dcQuant 10, a range of 6 is not flat but still too small for a direction, so the mode
    // stays smooth.
    if (!block.flat && range >= dcQuant) block.mode = orientation;
    return block;
  }

  X8Summary PredictLuma(BlockPosition block) const {
    constexpr int kFirstEstimate = 16;
    // Read before the position is checked, so the grid must accept -1 in both coordinates; what it
    // gives there is not used.
    const X8Summary left = grid_[block.Left()];
    const X8Summary top = grid_[block.Above()];
    const X8Summary corner = grid_[block.Above().Left()];
    if (block.x == 0 && block.y == 0) return {kX8Smooth, kFirstEstimate};
    if (block.y == 0) return {kX8Horizontal, left.acCount};
    if (block.x == 0) return {kX8Vertical, top.acCount};

    // The corner's count joins in at (3, 1) but not at (2, 1), which has a corner too.
    uint8_t estimate = std::min(left.acCount, top.acCount);
    // The format tests the coordinates for a common bit, not each for zero.
    if ((block.x & block.y) != 0) estimate = std::min(estimate, corner.acCount);
    return {static_cast<uint8_t>(PredictOrientation(left.orientation, top.orientation, corner.orientation)), estimate};
  }

  int PredictOrientation(int left, int top, int corner) const {
    // StorePrediction leaves just three orientations, so these three tests narrow the rest down to
    // a single pair.
    if (left == top || left == kX8Horizontal) return left;
    if (top == kX8Vertical) return top;
    if (left == kX8Smooth || top == kX8Smooth) return kX8Smooth;
    // The left block is vertical and the upper one horizontal, so neither points at this one.
    if (pquant_ >= kCoarseQuant || corner == kX8Vertical) return kX8Horizontal;
    return corner == kX8Smooth ? kX8Smooth : kX8Vertical;
  }

  // Chroma stores no summary of its own but follows luma block 0 of its macroblock, which must
  // already be decoded.
  int PredictChroma(MacroblockPosition mb) const {
    if (mb.y == 0) return kX8Horizontal;
    if (mb.x == 0) return kX8Vertical;
    return grid_[mb.Block(0)].orientation;
  }

  void StorePrediction(const Block& block, int acCount) {
    // Oblique and blended modes count as smooth, which keeps mode / kX8Vertical within the three
    // rows of kModeBySymbol.
    const bool straight = block.mode == kX8Vertical || block.mode == kX8Horizontal;
    grid_[block.position] = {static_cast<uint8_t>(straight ? block.mode : kX8Smooth), static_cast<uint8_t>(acCount)};
  }

  void DecodeLuma(BlockPosition position) {
    const X8Summary predicted = PredictLuma(position);
    Block block = SetupEdges(position, pquant_, predicted.orientation);
    int symbol = 0;
    // At quantizer 8, a range of 20 brings a symbol; 12, away from the picture's edges, blends
    // along the predicted direction; 6 was already made smooth by SetupEdges.
    if (block.edges.Range() >= 2 * pquant_) {
      symbol = codes_.DecodeOrient();
      block.mode = kModeBySymbol[block.mode / kX8Vertical][symbol];
    } else if (position.x == 0 || position.y == 0) {
      block.mode = kX8Smooth;
    } else if (block.mode != kX8Smooth) {
      block.mode = block.mode == kX8Vertical ? kX8BlendDown : kX8BlendAcross;
    }
    block.dcKind = predicted.acCount == 0 ? kX8DcSmoothLuma : kX8DcLuma;
    block.acKind = symbol >= kFirstSteepSymbol ? kX8AcSteepLuma : kX8AcEarlyLuma;
    block.runEstimate = predicted.acCount;
    block.weighted = symbol >= kFirstWeightedSymbol;
    StorePrediction(block, DecodeBlock(block));
  }

  void DecodeChroma(MacroblockPosition mb) {
    const int orientation = PredictChroma(mb);
    // Grows faster than the luma quantizer: 4 stays 4, 5 becomes 6 and 20 becomes 22. The AC
    // levels keep the picture's own step.
    const int dcQuant = pquant_ <= 4 ? pquant_ : pquant_ + (pquant_ + 3) / 8;
    for (const int plane : {kCb, kCr}) DecodeBlock(SetupEdges({plane, mb.x, mb.y}, dcQuant, orientation));
  }

  // Returns the number of AC coefficients.
  int DecodeBlock(const Block& block) {
    uint8_t* const dst = block.position.In(job_.current);
    const ptrdiff_t stride = job_.current[block.position.plane].stride;
    const X8Coefficient dc = codes_.DecodeDc(block.dcKind);
    const int acCount = dc.last ? 0 : DecodeAc(block);
    const bool smallDc = std::abs(dc.level) <= 1;
    // Stays true for the fill with a quantised mean, which may differ from the neighbours and so
    // still needs deblocking.
    bool hasCoefficients = true;

    if (block.flat && dc.last && smallDc) {
      // The mean is quantised like the level, so that flat areas stay on the quantizer's steps.
      const int divider = (0x10000 + block.dcQuant / 2) / block.dcQuant;
      // A mean of 101 at dcQuant 10 gives (808 * 6554 + 0x8000) >> 16 = 81, so with level 0 the DC
      // is 810.
      const int level = dc.level + ((block.edges.Mean() * 8 * divider + 0x8000) >> 16);
      FillPlane({dst, stride, 8, 8}, ClipPixel(IdctOfDc(level * block.dcQuant)));
    } else {
      if (block.flat) {
        FillPlane({dst, stride, 8, 8}, static_cast<uint8_t>(block.edges.Mean()));
      } else {
        block.edges.Predict(block.mode, dst, stride);
      }
      hasCoefficients = !dc.last || dc.level != 0;
      // Set after DecodeAc, which writes from scan position 1 on, and before AcCompensation, which
      // reads it.
      coefs_.values[0] = static_cast<int16_t>(dc.level * block.dcQuant);
      if (!smallDc && (block.position.x | block.position.y) != 0) AcCompensation(kModeCoding[block.mode].ramp);
      if (hasCoefficients) transforms_.idct8x8Int16(dst, stride, coefs_);
    }
    // Later blocks take their edges from the planes, so the filter has to run here and not after
    // the picture.
    if (job_.sequence.loopFilter) Deblock(block, hasCoefficients);
    return acCount;
  }

  // A bare prediction leaves no step at the edge that it continues.
  void Deblock(const Block& block, bool hasCoefficients) const {
    uint8_t* const dst = block.position.In(job_.current);
    const ptrdiff_t stride = job_.current[block.position.plane].stride;
    // A bare vertical prediction spares the top edge, a horizontal one the left edge and a smooth
    // one both.
    const auto continues = [&](int mode) {
      return !hasCoefficients && (block.mode == kX8Smooth || block.mode == mode);
    };
    if (block.position.y > 0 && !continues(kX8Vertical)) X8DeblockEdge(dst, stride, 1, pquant_);
    if (block.position.x > 0 && !continues(kX8Horizontal)) X8DeblockEdge(dst, 1, stride, pquant_);
  }

  int DecodeAc(const Block& block) {
    const Scan& scan = kModeCoding[block.mode].scan;
    const bool weighted = useQuantMatrix_ && block.weighted;
    for (int count = 1, position = 0;; ++count) {
      // An estimate of 0 or 1 brings in the late code from the first coefficient.
      const bool late = block.acKind == kX8AcEarlyLuma && count >= block.runEstimate;
      const X8Coefficient coef = codes_.DecodeAc(late ? kX8AcLateLuma : block.acKind);
      position += coef.run + 1;
      // Each coefficient moves on by at least one position, so the loop ends and the count fits
      // the grid's uint8_t.
      if (position >= 64) {
        failed_ = true;
        return 0;
      }
      const int value = coef.level * quant_.step + NegateIf(coef.level < 0, quant_.offset);
      // The weight goes by scan position, not by place in the block: 100 at position 63 becomes
      // 100 * 511 >> 8 = 199.
      coefs_.values[scan[position]] = static_cast<int16_t>(weighted ? value * kX8QuantMatrix[position] >> 8 : value);
      if (coef.last) return count;
    }
  }

  void AcCompensation(std::span<const AcShare> ramp) {
    const int dc = coefs_.values[0];
    for (const AcShare& share : ramp) {
      int16_t& coef = coefs_.values[CoefIndex(share.x, share.y)];
      // A DC of 800 with weight 6269 gives 77, which a sign of -1 takes away.
      coef = static_cast<int16_t>(coef + share.sign * ((dc * share.weight + 0x8000) >> 16));
    }
  }

  const PictureJob& job_;
  const TransformKernels& transforms_ = BestKernels<TransformKernels>();
  BitReader& bits_;
  // Must stay declared above codes_, whose initialiser reads it.
  const int pquant_;
  const QuantEntry quant_;
  const bool useQuantMatrix_;
  X8CodeSet codes_;
  BlockRows<X8Summary>& grid_;
  // Must be all zero when a block starts: DecodeAc writes only the coefficients that it reads, and
  // nothing in this class clears the rest.
  CoefBlock coefs_;
  bool failed_ = false;
};

}  // namespace

bool DecodeX8Picture(const PictureJob& job, BitReader& bits) { return X8PictureDecoder(job, bits).Decode(); }

}  // namespace quobrin::wmv
