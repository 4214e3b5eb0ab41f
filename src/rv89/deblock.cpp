#include "rv89/deblock.h"

#include <algorithm>

#include "rv89/dsp/loop_filter.h"
#include "rv89/tables.h"

namespace quobrin::rv89 {
namespace {

// Below, a PerSegment of zeros and ones is a set of segments, and multiplying it gives those segments a value.
constexpr PerSegment kAllSegments = 0x01010101;

// The edges of a macroblock's luma, or of both its chroma planes at once. "Line n" is its n-th row of blocks for a
// horizontal edge and its n-th column for a vertical one; "edge n" comes before line n.
class LumaEdges {
 public:
  static constexpr int kLines = 4;
  static constexpr EdgeKind kMbEdge = kLumaMbEdge;

  LumaEdges(const Planes& planes, int x, int y) : origin_(planes[kY].At(16 * x, 16 * y)), stride_(planes[kY].stride) {}

  static uint32_t Coded(const MbInfo& mb) { return mb.codedMask & kLumaBlocks; }
  static uint32_t Marked(const MbInfo& mb) { return Coded(mb) | mb.edgeMask; }

  // The set of a line's segments whose blocks are in `blocks`.
  static PerSegment Line(EdgeDirection direction, uint32_t blocks, int line) {
    if (direction == kHorizontalEdge) return (blocks >> 4 * line & 15) * 0x204081 & kAllSegments;
    const uint32_t halves = (blocks >> line & 0x11) | (blocks >> line & 0x1100) << 8;
    return (halves | halves << 4) & kAllSegments;
  }

  // The segments of a horizontal edge that lie in one column of blocks.
  static PerSegment InColumn(int column) { return 1 << 8 * column; }

  EdgeHalves Edge(EdgeDirection direction, int edge) const {
    uint8_t* const first = origin_ + 4 * edge * (direction == kVerticalEdge ? 1 : stride_);
    return {first, first + 8 * (direction == kVerticalEdge ? stride_ : 1)};
  }
  ptrdiff_t stride() const { return stride_; }

 private:
  uint8_t* origin_;
  ptrdiff_t stride_;
};

class ChromaEdges {
 public:
  static constexpr int kLines = 2;
  static constexpr EdgeKind kMbEdge = kChromaMbEdge;

  ChromaEdges(const Planes& planes, int x, int y)
      : cb_(planes[kCb].At(8 * x, 8 * y)), cr_(planes[kCr].At(8 * x, 8 * y)), stride_(planes[kCb].stride) {}

  // Cb in the lower half, Cr in the upper.
  static uint32_t Coded(const MbInfo& mb) {
    return (mb.codedMask >> kFirstCbBlock & 15) | mb.codedMask >> kFirstCrBlock << 16;
  }
  static uint32_t Marked(const MbInfo& mb) { return Coded(mb); }

  static PerSegment Line(EdgeDirection direction, uint32_t blocks, int line) {
    if (direction == kHorizontalEdge) return (blocks >> 2 * line & 0x30003) * 0x81 & kAllSegments;
    return (blocks >> line & 0x50005) * 0x41 & kAllSegments;
  }

  static PerSegment InColumn(int column) { return 0x10001 << 8 * column; }

  EdgeHalves Edge(EdgeDirection direction, int edge) const {
    const ptrdiff_t offset = 4 * edge * (direction == kVerticalEdge ? 1 : stride_);
    return {cb_ + offset, cr_ + offset};
  }
  ptrdiff_t stride() const { return stride_; }

 private:
  uint8_t* cb_;
  uint8_t* cr_;
  ptrdiff_t stride_;
};

// What all the macroblocks of a row share.
struct Row {
  const LoopFilterKernels& kernels;
  const Planes& planes;
  const MbInfo* mbInfo;
  int columns;
  int y;
  bool isLast;
  bool mbEdgesOnly;
};

// RealVideo 8: an edge takes the limit of the block after it if that is marked, else of the block before it.
template <typename Edges, EdgeDirection kDirection>
void FilterRowRv8(const Row& row) {
  const auto filter = row.kernels.rv8[kDirection];
  for (int x = 0; x < row.columns; ++x) {
    const MbInfo& mb = row.mbInfo[x];
    const Edges edges(row.planes, x, row.y);
    const uint32_t marks = Edges::Coded(mb);
    const int limit = kRv8DeblockLimit[mb.qp];

    if (kDirection == kVerticalEdge ? x > 0 : row.y > 0) {
      const MbInfo& neighbour = *(&mb - (kDirection == kVerticalEdge ? 1 : row.columns));
      const PerSegment after = Edges::Line(kDirection, marks, 0);
      const PerSegment before = Edges::Line(kDirection, Edges::Coded(neighbour), Edges::kLines - 1) & ~after;
      const PerSegment limits = after * limit + before * kRv8DeblockLimit[neighbour.qp];
      if (limits != 0) filter(edges.Edge(kDirection, 0), edges.stride(), limits);
    }
    if (marks == 0 || limit == 0 || row.mbEdgesOnly) continue;
    for (int edge = 1; edge < Edges::kLines; ++edge) {
      const PerSegment segments = Edges::Line(kDirection, marks, edge - 1) | Edges::Line(kDirection, marks, edge);
      if (segments != 0) filter(edges.Edge(kDirection, edge), edges.stride(), segments * limit);
    }
  }
}

constexpr auto kAlphaLimits = [] {
  std::array<AlphaLimits, kQpCount> limits{};
  for (int qp = 0; qp < kQpCount; ++qp) {
    for (int k = 0; k < 4; ++k) {
      limits[qp][k] = static_cast<int16_t>(DivideRoundingUp(128 * (k + 1), kDeblockAlpha[qp]));
    }
  }
  return limits;
}();

constexpr bool IsStrong(MbType type) { return IsOneOf<kMbIntra4x4, kMbIntra16x16, kMbInter16x16Dc>(type); }

// Whether a B macroblock's neighbour is predicted from other references than itself.
constexpr bool PredictionDiffers(MbType own, MbType neighbour) {
  if (IsOneOf<kMbForward, kMbBackward>(own)) return neighbour != own;
  return IsOneOf<kMbSkip, kMbDirect, kMbBidir>(own) && IsOneOf<kMbForward, kMbBackward>(neighbour);
}

// RealVideo 9: one macroblock's luma or chroma. It filters its left edge, its inner edges and its bottom edge, and its
// top edge only where that takes the macroblock-edge filter.
//
// The format orders the work block by block. Whole edges give the same samples as long as the horizontal ones come
// first, and each block's top edge comes between the vertical edges on its two sides.
template <typename Edges>
class MacroblockFilter {
 public:
  // `bQp` sets the strength between macroblocks whose predictions differ.
  MacroblockFilter(const Row& row, int x, int strongBetaFactor, int bQp)
      : row_(row),
        edges_(row.planes, x, row.y),
        mb_(row.mbInfo[x]),
        x_(x),
        bQp_(bQp),
        coded_(Edges::Coded(mb_)),
        marked_(Edges::Marked(mb_)),
        clip_(ClipOf(mb_)),
        beta_(kDeblockBeta[mb_.qp]),
        strongBeta_(strongBetaFactor * beta_) {}

  QUOBRIN_ALWAYS_INLINE void Filter() const {
    const bool hasInnerEdges = marked_ != 0 && !row_.mbEdgesOnly;
    if (hasInnerEdges) {
      for (int edge = 1; edge < Edges::kLines; ++edge) FilterInnerEdge(kHorizontalEdge, edge);
    }
    if (!row_.isLast && !row_.mbEdgesOnly) FilterBottomEdge(*(&mb_ + row_.columns));

    const MbEdge top = row_.y > 0 ? MbEdgeTo(*(&mb_ - row_.columns), kHorizontalEdge) : MbEdge();
    const MbEdge left = x_ > 0 ? MbEdgeTo(*(&mb_ - 1), kVerticalEdge) : MbEdge();
    if (!row_.mbEdgesOnly) FilterLeftEdgeNormally(left);
    FilterMbEdge(top, kHorizontalEdge, Edges::InColumn(0));
    FilterMbEdge(left, kVerticalEdge, kAllSegments);
    if (!hasInnerEdges && top.strongSegments == 0) return;
    for (int column = 1; column < Edges::kLines; ++column) {
      if (hasInnerEdges) FilterInnerEdge(kVerticalEdge, column);
      FilterMbEdge(top, kHorizontalEdge, Edges::InColumn(column));
    }
  }

 private:
  struct MbEdge {
    PerSegment strongSegments = 0;  // For the macroblock-edge filter.
    PerSegment normalSegments = 0;
    PerSegment limitP = 0;
    PerSegment limitQ = 0;
    bool predictionDiffers = false;
  };

  // Always by this macroblock's quantiser.
  int ClipOf(const MbInfo& mb) const { return (IsStrong(mb.type) ? kDeblockClipStrong : kDeblockClipNormal)[mb_.qp]; }

  QUOBRIN_ALWAYS_INLINE void Run(EdgeDirection direction, int edge, EdgeKind kind, PerSegment beta, PerSegment limitP,
                                 PerSegment limitQ) const {
    if (beta == 0) return;
    row_.kernels.rv9[direction][kind](edges_.Edge(direction, edge), edges_.stride(),
                                      {beta, limitP, limitQ, strongBeta_, kAlphaLimits[mb_.qp]});
  }

  // The edge after line `edge` - 1, beyond which the `marked` segments lie.
  QUOBRIN_ALWAYS_INLINE void FilterEdgeBefore(EdgeDirection direction, int edge, PerSegment marked) const {
    const PerSegment segments = marked | Edges::Line(direction, coded_, edge - 1);
    Run(direction, edge, kNormalEdge, segments * beta_, Edges::Line(direction, marked_, edge - 1) * clip_,
        marked * clip_);
  }

  QUOBRIN_ALWAYS_INLINE void FilterInnerEdge(EdgeDirection direction, int edge) const {
    FilterEdgeBefore(direction, edge, Edges::Line(direction, marked_, edge));
  }

  QUOBRIN_ALWAYS_INLINE void FilterBottomEdge(const MbInfo& below) const {
    if (!PredictionDiffers(mb_.type, below.type)) {
      if (IsStrong(mb_.type) || IsStrong(below.type)) return;
      FilterEdgeBefore(kHorizontalEdge, Edges::kLines, Edges::Line(kHorizontalEdge, Edges::Marked(below), 0));
    } else if constexpr (Edges::kMbEdge == kLumaMbEdge) {
      Run(kHorizontalEdge, Edges::kLines, kNormalEdge, kAllSegments * kDeblockBeta[bQp_],
          Edges::Line(kHorizontalEdge, marked_, Edges::kLines - 1) * clip_, kAllSegments * kDeblockClipStrong[bQp_]);
    }
  }

  // The top or the left edge.
  QUOBRIN_ALWAYS_INLINE MbEdge MbEdgeTo(const MbInfo& neighbour, EdgeDirection direction) const {
    constexpr int kLastLine = Edges::kLines - 1;
    const PerSegment marked = Edges::Line(direction, marked_, 0);
    const PerSegment wanted = marked | Edges::Line(direction, Edges::Coded(neighbour), kLastLine);
    const bool differs = PredictionDiffers(mb_.type, neighbour.type);
    const PerSegment segments = differs ? kAllSegments : wanted;
    const PerSegment strong = IsStrong(mb_.type) || IsStrong(neighbour.type) ? segments : differs ? wanted : 0;
    return {strong, segments & ~strong, Edges::Line(direction, Edges::Marked(neighbour), kLastLine) * ClipOf(neighbour),
            differs ? kAllSegments * kDeblockClipStrong[mb_.qp] : marked * clip_, differs};
  }

  QUOBRIN_ALWAYS_INLINE void FilterLeftEdgeNormally(const MbEdge& edge) const {
    const int beta = edge.predictionDiffers ? kDeblockBeta[bQp_] : beta_;
    const PerSegment limitQ = edge.predictionDiffers ? kAllSegments * kDeblockClipStrong[bQp_] : edge.limitQ;
    Run(kVerticalEdge, 0, kNormalEdge, edge.normalSegments * beta, edge.limitP, limitQ);
  }

  QUOBRIN_ALWAYS_INLINE void FilterMbEdge(const MbEdge& edge, EdgeDirection direction, PerSegment among) const {
    Run(direction, 0, Edges::kMbEdge, (edge.strongSegments & among) * beta_, edge.limitP, edge.limitQ);
  }

  const Row& row_;
  const Edges edges_;
  const MbInfo& mb_;
  const int x_;
  const int bQp_;
  const uint32_t coded_;
  const uint32_t marked_;
  const int clip_;
  const int beta_;
  const int strongBeta_;
};

void FilterRowRv9(const Row& row, const PictureJob& job) {
  const Plane& luma = row.planes[kY];
  const int lumaBetaFactor = luma.width * luma.height <= 176 * 144 ? 4 : 3;
  int bQp = 0;
  if (job.backward) {
    job.backward->finishedLines.WaitFor(1);
    bQp = std::min(job.picture->mbInfo[0].qp, job.backward->mbInfo[0].qp);
  }
  for (int x = 0; x < row.columns; ++x) {
    MacroblockFilter<LumaEdges>(row, x, lumaBetaFactor, bQp).Filter();
    MacroblockFilter<ChromaEdges>(row, x, 3, bQp).Filter();
  }
}

}  // namespace

void DeblockRow(const PictureJob& job, int y) {
  const PictureSize size = job.header().size;
  const Row row = {.kernels = BestKernels<LoopFilterKernels>(),
                   .planes = job.picture->samples.planes(),
                   .mbInfo = &job.picture->mbInfo[y * size.MbCols()],
                   .columns = size.MbCols(),
                   .y = y,
                   .isLast = y + 1 == size.MbRows(),
                   .mbEdgesOnly = job.speedLevel != SpeedLevel::kExact};
  if (!job.profile.isRv8) return FilterRowRv9(row, job);
  FilterRowRv8<LumaEdges, kVerticalEdge>(row);
  FilterRowRv8<ChromaEdges, kVerticalEdge>(row);
  FilterRowRv8<LumaEdges, kHorizontalEdge>(row);
  FilterRowRv8<ChromaEdges, kHorizontalEdge>(row);
}

}  // namespace quobrin::rv89
