/*
 * Fills in the macroblocks that a damaged picture lacks. Each hole is surveyed for intact
 * neighbours, several guesses are drawn into it in turn, and the one whose luma fits best along
 * the shared borders is kept. Guesses come from the samples already there, from the reference
 * moved by the neighbours' vectors, and from the samples around the hole. A concealed macroblock
 * then counts as a neighbour, so the order of the holes shapes the result.
 */
#include "rvg2/concealment.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "rvg2/prediction.h"

namespace quobrin::rvg2 {
namespace {

// Opposite sides must stay paired as 0 and 1, 2 and 3, because Opposite flips only the lowest bit.
enum Side { kLeft, kRight, kTop, kBottom, kSideCount };
constexpr Side kSides[] = {kLeft, kRight, kTop, kBottom};

constexpr Side Opposite(Side side) { return static_cast<Side>(side ^ 1); }

// Costs per available neighbour: below the first a borrowed vector is trusted, and above the second an intra picture
// tries interpolation.
constexpr int kGoodMatchCost = 16;
// Each neighbour contributes 16 differences, so the two limits are mean differences of 1 and 8 per
// sample. With three neighbours they are 48 and 384.
constexpr int kPoorMatchCost = 128;

// From which difference to the reference an intra macroblock shows something new.
constexpr int kNewContentDifference = 3800;
// Both are sums over 256 luma samples, or mean differences of about 15 and 6.
constexpr int kNewContentDifferenceInIntraPicture = 1600;

// One plane of a macroblock, seen from one of its sides.
class Edge {
 public:
  // Coordinates are turned so that depth grows into the macroblock from any side. For kRight in
  // luma the origin is column 15 and inward_ is -1, so At(3, -1) is row 3 of the right neighbour's
  // first column.
  Edge(const MacroblockView& view, int component, Side side) {
    const bool upright = side == kLeft || side == kRight;
    const ptrdiff_t across = upright ? 1 : view.Stride(component);
    const bool far = side == kRight || side == kBottom;
    along_ = upright ? view.Stride(component) : 1;
    inward_ = far ? -across : across;
    origin_ = view.corners[component] + (far ? (MacroblockSizeIn(component) - 1) * across : 0);
  }

  // Depth 0 is the macroblock's outermost line; negative depths lie in the neighbour.
  uint8_t& At(int along, int depth) const { return origin_[along * along_ + depth * inward_]; }

 private:
  uint8_t* origin_;
  ptrdiff_t along_;
  ptrdiff_t inward_;
};

// A missing macroblock and what surrounds it.
struct Hole {
  MacroblockPosition NeighbourPosition(Side side) const {
    return {at.column + (side == kRight) - (side == kLeft), at.row + (side == kBottom) - (side == kTop)};
  }

  Macroblock* macroblock;
  MacroblockPosition at;
  MacroblockView view;
  std::array<Macroblock*, kSideCount> neighbours;  // Null outside the picture, or while missing.
  int available;
};

// Sums the luma steps across each border that has a neighbour. With no neighbours the cost is 0
// for any content.
int BoundaryCost(const Hole& hole) {
  int cost = 0;
  for (const Side side : kSides) {
    if (!hole.neighbours[side]) continue;
    const Edge edge(hole.view, kY, side);
    for (int i = 0; i < kMacroblockSize; ++i) cost += std::abs(edge.At(i, 0) - edge.At(i, -1));
  }
  return cost;
}

// The vectors of the neighbours' adjoining blocks, and their mean.
std::vector<Vector> BorrowVectors(const Hole& hole) {
  // Blocks are numbered 0 and 1 above 2 and 3, so the neighbour above touches the hole with its
  // blocks 2 and 3.
  constexpr struct {
    Side side;
    int blocks[2];
  } kAdjoining[] = {{kTop, {2, 3}}, {kBottom, {0, 1}}, {kLeft, {1, 3}}, {kRight, {0, 2}}};

  std::vector<Vector> vectors;
  int sumX = 0;
  int sumY = 0;
  for (const auto& adjoining : kAdjoining) {
    const Macroblock* const neighbour = hole.neighbours[adjoining.side];
    // Neighbours in other modes lend no vectors; if none qualifies, the list stays empty and has
    // no mean either.
    if (!neighbour || (neighbour->p.mode != Mode::kForward && neighbour->p.mode != Mode::kForward4v)) continue;
    for (const int block : adjoining.blocks) {
      vectors.push_back(neighbour->vectors[block]);
      sumX += vectors.back().x;
      sumY += vectors.back().y;
    }
  }
  const int count = static_cast<int>(vectors.size());
  // The mean goes last, so on equal cost a neighbour's own vector wins. A positive mean is rounded
  // up: a sum of 5 over 4 vectors gives 2.
  if (count > 0) vectors.push_back(Vector::Saturated((sumX + count - 1) / count, (sumY + count - 1) / count));
  return vectors;
}

// Vectors are in half samples, positions in whole ones. At index 1, a component of -40 would move
// the macroblock from 16 to -4; the position is clamped to 0 and the answer is -32. A component
// that stays inside is returned unchanged and keeps its half sample.
int ClampIntoPicture(int component, int index, int pictureSide) {
  const int position = index * kMacroblockSize;
  const int moved = position + (component >> 1);
  const int clamped = std::clamp(moved, 0, pictureSide - kMacroblockSize);
  return clamped == moved ? component : 2 * (clamped - position);
}

// Repeats the quarter of the neighbour that touches the hole.
void TileFrom(const Hole& hole, Side side) {
  for (const Component component : {kY, kCb, kCr}) {
    const Edge edge(hole.view, component, side);
    const int size = MacroblockSizeIn(component);
    const int period = size / 4;
    for (int depth = 0; depth < size; ++depth) {
      // In luma the period is 4, so depths 0 to 3 copy depths -4 to -1 and depth 4 starts again at
      // -4. Only samples of the neighbour are read, never ones just written.
      for (int i = 0; i < size; ++i) edge.At(i, depth) = edge.At(i, depth % period - period);
    }
  }
}

// Fills a quadrant from the column and the row next to it, or else from the opposite ones.
void InterpolateQuadrant(const Hole& hole, int component, Side columnSide, Side rowSide) {
  const int half = MacroblockSizeIn(component) / 2;
  const int left = columnSide == kLeft ? 0 : half;
  const int top = rowSide == kTop ? 0 : half;
  // The sides are swapped only when both are missing. One neighbour anywhere around the hole is
  // thus enough to give every quadrant a source.
  if (!hole.neighbours[columnSide] && !hole.neighbours[rowSide]) {
    columnSide = Opposite(columnSide);
    rowSide = Opposite(rowSide);
  }
  const Edge column(hole.view, component, columnSide);
  const Edge row(hole.view, component, rowSide);
  for (int y = top; y < top + half; ++y) {
    for (int x = left; x < left + half; ++x) {
      // If just one of the two sides exists, it supplies both values and is simply continued.
      // Otherwise 100 from the column and 121 from the row give 110.
      const int fromColumn = hole.neighbours[columnSide] ? column.At(y, -1) : row.At(x, -1);
      const int fromRow = hole.neighbours[rowSide] ? row.At(x, -1) : fromColumn;
      hole.view.corners[component][y * hole.view.Stride(component) + x] =
          static_cast<uint8_t>((fromColumn + fromRow) >> 1);
    }
  }
}

void Interpolate(const Hole& hole) {
  for (const Component component : {kY, kCb, kCr}) {
    for (const Side rowSide : {kTop, kBottom}) {
      for (const Side columnSide : {kLeft, kRight}) InterpolateQuadrant(hole, component, columnSide, rowSide);
    }
  }
}

// Candidates are built in the hole itself; this keeps the best.
struct BestCandidate {
  enum Method { kUnchanged, kMoved, kSpatial };

  // Only a strictly lower cost replaces the best, so on a tie the earlier candidate stays. The
  // samples must be copied, as the next candidate is drawn over them.
  void Consider(const Hole& hole, Method candidateMethod, Vector candidateVector = {}) {
    const int candidateCost = BoundaryCost(hole);
    if (candidateCost >= cost) return;
    cost = candidateCost;
    method = candidateMethod;
    vector = candidateVector;
    CopyMacroblock(samples.View(), hole.view);
  }

  MacroblockBuffer samples;
  int cost = INT32_MAX;
  Method method = kUnchanged;
  Vector vector;
};

// Lives for one picture. The reference may be null, in which case no vectors are tried and intra
// neighbours are taken to show new content.
class Rvg2Concealment {
 public:
  Rvg2Concealment(Rvg2Frame& frame, const Planes* reference, bool g2, int missingCount)
      : frame_(frame),
        size_(frame.header.size),
        reference_(reference),
        motion_(frame.header.roundingControl),
        missingCount_(missingCount),
        // A key picture is likely to repeat the scene before it, so it is treated like a P picture.
        intraPicture_(frame.header.type == PictureType::kI && !frame.header.IsKey()),
        g2IntraPicture_(g2 && intraPicture_) {}

  // Holes with many neighbours go first, in sweeps that alternate in direction.
  void ConcealAll() {
    std::vector<int> holes;
    for (int address = 0; address < size_.Macroblocks(); ++address) {
      if (frame_.macroblocks[address].missing) holes.push_back(address);
    }
    // The demand falls from three neighbours to none, and at none every hole qualifies, so the
    // loop ends even if the whole picture is missing. A second sweep at the same demand makes
    // sense only if the first concealed something and so gave other holes new neighbours.
    for (int needed = kSideCount - 1; !holes.empty(); --needed) {
      if (Sweep(holes, needed)) Sweep(holes, needed);
    }
  }

 private:
  // Conceals the holes that have enough neighbours, and tells whether there were any.
  bool Sweep(std::vector<int>& holes, int needed) {
    std::vector<int> deferred;
    for (const int address : holes) {
      const Hole hole = Survey(address);
      hole.available >= needed ? Conceal(hole) : deferred.push_back(address);
    }
    if (deferred.size() == holes.size()) return false;
    // Reversing the deferred holes is what makes the next sweep run the other way.
    holes.assign(deferred.rbegin(), deferred.rend());
    return true;
  }

  // Done anew for each hole just before it is concealed, so that holes filled earlier in the same
  // sweep count as neighbours.
  Hole Survey(int address) {
    const MacroblockPosition at{address % size_.Columns(), address / size_.Columns()};
    // The members not named here are zeroed, so neighbours start out null and available at 0.
    Hole hole{&frame_.macroblocks[address], at, MacroblockView::In(frame_.samples.planes(), at)};
    for (const Side side : kSides) {
      const auto [column, row] = hole.NeighbourPosition(side);
      if (column < 0 || column >= size_.Columns() || row < 0 || row >= size_.Rows()) continue;
      Macroblock& neighbour = frame_.macroblocks[row * size_.Columns() + column];
      if (neighbour.missing) continue;
      hole.neighbours[side] = &neighbour;
      ++hole.available;
    }
    return hole;
  }

  // What the hole already holds is the first candidate, and it stays if nothing fits better. The
  // final copy is needed because the hole holds the last guess drawn, not the best one.
  void Conceal(const Hole& hole) {
    BestCandidate best;
    best.Consider(hole, BestCandidate::kUnchanged);
    if (reference_) TryBorrowedVectors(hole, best);
    TrySurroundings(hole, best);
    CopyMacroblock(hole.view, best.samples.View());

    Macroblock& macroblock = *hole.macroblock;
    macroblock.missing = false;
    // The vector is stored only after a close fit, below 48 for three neighbours; otherwise the
    // macroblock keeps the vectors it had.
    if (best.method == BestCandidate::kMoved && best.cost < kGoodMatchCost * hole.available) {
      macroblock.vectors.fill(best.vector);
    }
    if (best.method == BestCandidate::kSpatial && MayPassAsIntra(hole)) macroblock.p.mode = Mode::kIntra;
  }

  void TryBorrowedVectors(const Hole& hole, BestCandidate& best) {
    const std::vector<Vector> vectors = BorrowVectors(hole);
    for (auto vector = vectors.begin(); vector != vectors.end(); ++vector) {
      // Skips the zero vector and any that occurred earlier in the list, which saves predicting
      // the same samples twice.
      if (*vector == Vector() || std::find(vectors.begin(), vector, *vector) != vector) continue;
      const Vector inside = Vector::Saturated(ClampIntoPicture(vector->x, hole.at.column, size_.width),
                                              ClampIntoPicture(vector->y, hole.at.row, size_.height));
      motion_.Predict(hole.view, *reference_, hole.at, inside);
      // The prediction uses the clamped vector, but the original is remembered, since the clamping
      // belongs to this hole's position alone.
      best.Consider(hole, BestCandidate::kMoved, *vector);
    }
  }

  void TrySurroundings(const Hole& hole, BestCandidate& best) {
    for (const Side side : kSides) {
      Macroblock* const neighbour = hole.neighbours[side];
      if (!neighbour || neighbour->p.mode != Mode::kIntra) continue;
      // An intra neighbour that hardly differs from the reference is changed to kForward for good.
      // Later holes will not tile from it, but may borrow its vectors.
      if (!ShowsNewContent(hole.NeighbourPosition(side))) {
        neighbour->p.mode = Mode::kForward;
        continue;
      }
      TileFrom(hole, side);
      best.Consider(hole, BestCandidate::kSpatial);
    }
    // Interpolation is tried once tiling has won, or in a G2 intra picture when the best fit is
    // still poor. A hole without neighbours has cost 0, which is not above 0, so Interpolate has
    // at least one to draw on.
    if (best.method == BestCandidate::kSpatial || (g2IntraPicture_ && best.cost > kPoorMatchCost * hole.available)) {
      Interpolate(hole);
      best.Consider(hole, BestCandidate::kSpatial);
    }
  }

  // Compares luma only, at the same place in both pictures. Without a reference there is nothing
  // to compare with, and the content counts as new.
  bool ShowsNewContent(MacroblockPosition at) const {
    if (!reference_) return true;
    const Edge now(MacroblockView::In(frame_.samples.planes(), at), kY, kTop);
    const Edge before(MacroblockView::In(*reference_, at), kY, kTop);
    int difference = 0;
    for (int y = 0; y < kMacroblockSize; ++y) {
      for (int x = 0; x < kMacroblockSize; ++x) difference += std::abs(now.At(x, y) - before.At(x, y));
    }
    return difference > (g2IntraPicture_ ? kNewContentDifferenceInIntraPicture : kNewContentDifference);
  }

  // Whether further holes may be continued from this one. The worse the damage, the less a guess should spread.
  bool MayPassAsIntra(const Hole& hole) const {
    // With 99 macroblocks, up to 48 may be missing in an intra picture and up to 23 in others. A
    // G2 intra picture passes regardless of the damage.
    return g2IntraPicture_ || (hole.available >= 2 && missingCount_ < size_.Macroblocks() / (intraPicture_ ? 2 : 4));
  }

  Rvg2Frame& frame_;
  const PictureSize size_;
  const Planes* const reference_;
  MotionCompensator motion_;
  // The number at the start; it does not shrink as holes are filled, so the verdict on the damage
  // is the same for all of them.
  const int missingCount_;
  const bool intraPicture_;
  const bool g2IntraPicture_;
};

}  // namespace

void Rvg2ConcealPicture(Rvg2Frame& frame, const Planes* reference, bool g2, int missingCount) {
  Rvg2Concealment(frame, reference, g2, missingCount).ConcealAll();
}

}  // namespace quobrin::rvg2
