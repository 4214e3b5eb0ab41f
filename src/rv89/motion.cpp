/*
 * Rebuilds a macroblock's motion vectors by adding coded differences to predictions from
 * neighbours, then turns large steps between adjacent vectors into block masks. ReadVectors picks
 * the predictor by macroblock type and stores its results in the MbInfo that later predictions
 * read, so the neighbours must be decoded first. The mask functions work on finished vectors. A
 * quadrant has index 2 * row + column, and a luma block has bit 4 * row + column.
 */
#include "rv89/motion.h"

#include <cstdlib>

#include "rv89/codes.h"

namespace quobrin::rv89 {
namespace {

MotionVector Vector(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

MotionVector MedianVector(MotionVector a, MotionVector b, MotionVector c) {
  return Vector(Median(a.x, b.x, c.x), Median(a.y, b.y, c.y));
}

// For the partition that begins at a quadrant and is `width` quadrants wide. RealVideo 8 uses this in B pictures too.
QUOBRIN_ALWAYS_INLINE MotionVector PredictMvP(const MbSite& site, int column, int row, int width) {
  const auto& own = site.info->vectors;
  const bool hasLeft = column > 0 || site.hasLeft();
  const MotionVector left = column > 0 ? own[2 * row] : hasLeft ? site.left().vectors[2 * row + 1] : MotionVector();
  if (row == 0 && !site.hasTop()) return left;

  const MotionVector* const rowAbove = row > 0 ? &own[0] : &site.above().vectors[2];
  MotionVector third;
  // For a narrow partition in the left column, the quadrant above and to the right belongs to the
  // row already fetched. In row 1 that is own[1], which must be set by then.
  if (column + width < 2) {
    third = rowAbove[1];
  } else if (row == 0 && !site.inLastColumn()) {
    third = site.aboveRight().vectors[2];
  } else if (column > 0) {
    // Nothing is decoded above and to the right, so the vector above and to the left stands in.
    third = rowAbove[0];
  } else {
    third = !hasLeft ? left : row > 0 ? site.left().vectors[1] : site.aboveLeft().vectors[3];
  }
  return MedianVector(left, rowAbove[column], third);
}

// RealVideo 9 B pictures: only the neighbours that have a vector in the same direction count.
template <MbType kDirection>
MotionVector PredictMvB(const MbSite& site) {
  int count = 0;
  const auto candidate = [&](const MbInfo& neighbour) {
    const bool counts = IsOneOf<kDirection, kMbBidir>(neighbour.type);
    count += counts;
    const MotionVector vector = kDirection == kMbForward ? neighbour.vectors[0] : neighbour.backwardVector;
    return counts ? vector : MotionVector();
  };
  const MotionVector a = site.hasLeft() ? candidate(site.left()) : MotionVector();
  if (!site.hasTop()) return a;
  const MotionVector b = candidate(site.above());
  const MotionVector c = candidate(site.inLastColumn() ? site.aboveLeft() : site.aboveRight());
  if (count == 3) return MedianVector(a, b, c);
  // Neighbours that do not count have added zero, so the sums serve for one or two that do. With x
  // of 3 and -6 the result is -3 / 2 = -1, since the division drops the fraction.
  const int x = a.x + b.x + c.x;
  const int y = a.y + b.y + c.y;
  return count == 2 ? Vector(x / 2, y / 2) : Vector(x, y);
}

// Adds coded differences to predictions, and remembers if one was out of range.
class DifferenceReader {
 public:
  explicit DifferenceReader(BitReader& bits) : bits_(bits) {}

  QUOBRIN_ALWAYS_INLINE MotionVector AddTo(MotionVector prediction) {
    const int x = prediction.x + ReadDifference();
    return Vector(x, prediction.y + ReadDifference());
  }

  bool ok() const { return ok_; }

 private:
  QUOBRIN_ALWAYS_INLINE int ReadDifference() {
    constexpr uint32_t kMaxCode = 510;  // The last of 17 bits.
    const uint32_t code = ReadInterleavedCode(bits_);
    // Codes 0, 1, 2, 3 and 4 mean 0, 1, -1, 2 and -2, and 510 means -255. A larger code is cut to
    // 510 and clears ok_ for good, so the remaining differences are still read.
    ok_ &= code <= kMaxCode;
    return NegateIf(code % 2 == 0, static_cast<int>((std::min(code, kMaxCode) + 1) / 2));
  }

  BitReader& bits_;
  bool ok_ = true;
};

// The luma blocks with a large step at their left edge, and those with one at their top.
struct VectorSteps {
  BlockMask left = 0;
  BlockMask top = 0;
};

QUOBRIN_ALWAYS_INLINE BlockMask IfStep(MotionVector a, MotionVector b, BlockMask blocks) {
  constexpr unsigned kLargestSmallStep = 3;
  // The unsigned sum lets one comparison cover both signs: steps from -3 to 3 become 0 to 6, while
  // 4 becomes 7 and -4 wraps to a huge number.
  const auto isLarge = [](int step) -> unsigned { return step + kLargestSmallStep > 2 * kLargestSmallStep; };
  return blocks * (isLarge(a.x - b.x) | isLarge(a.y - b.y));
}

QUOBRIN_ALWAYS_INLINE VectorSteps FindSteps(const MbSite& site, const MbInfo& examined) {
  const auto& own = examined.vectors;
  VectorSteps steps;
  if (site.hasLeft()) {
    // The neighbour is found from `examined`, not from `site`, because the two may lie in
    // different pictures. Both pictures need the same number of columns.
    const auto& left = (&examined - 1)->vectors;
    steps.left = IfStep(own[0], left[1], 0x0011) | IfStep(own[2], left[3], 0x1100);
  }
  if (site.hasTop()) {
    const auto& above = (&examined - site.columns)->vectors;
    steps.top = IfStep(own[0], above[2], 0x0003) | IfStep(own[1], above[3], 0x000C);
  }
  if (IsPartitioned(examined.type)) {
    steps.left |= IfStep(own[1], own[0], 0x0044) | IfStep(own[3], own[2], 0x4400);
    steps.top |= IfStep(own[2], own[0], 0x0300) | IfStep(own[3], own[1], 0x0C00);
  }
  return steps;
}

}  // namespace

bool ReadVectors(BitReader& bits, const MbSite& site, bool isRv8) {
  DifferenceReader differences(bits);
  MbInfo& mb = *site.info;
  auto& vectors = mb.vectors;
  // Each vector must be stored before the next is predicted: the last one takes own[2] as its
  // left, own[1] as the one above and own[0] as the third.
  if (mb.type == kMbInter8x8) {
    vectors[0] = differences.AddTo(PredictMvP(site, 0, 0, 1));
    vectors[1] = differences.AddTo(PredictMvP(site, 1, 0, 1));
    vectors[2] = differences.AddTo(PredictMvP(site, 0, 1, 1));
    vectors[3] = differences.AddTo(PredictMvP(site, 1, 1, 1));
  } else if (mb.type == kMbInter16x8) {
    vectors[0] = vectors[1] = differences.AddTo(PredictMvP(site, 0, 0, 2));
    vectors[2] = vectors[3] = differences.AddTo(PredictMvP(site, 0, 1, 2));
  } else if (mb.type == kMbInter8x16) {
    vectors[0] = vectors[2] = differences.AddTo(PredictMvP(site, 0, 0, 1));
    vectors[1] = vectors[3] = differences.AddTo(PredictMvP(site, 1, 0, 1));
  } else if (isRv8 || IsOneOf<kMbInter16x16, kMbInter16x16Dc>(mb.type)) {
    vectors.fill(mb.backwardVector = differences.AddTo(PredictMvP(site, 0, 0, 2)));
  } else if (mb.type == kMbBackward) {
    // The backward vector fills `vectors` too, because FindSteps looks only there. Forward
    // prediction passes over this macroblock by its type.
    vectors.fill(mb.backwardVector = differences.AddTo(PredictMvB<kMbBackward>(site)));
  } else {
    vectors.fill(differences.AddTo(PredictMvB<kMbForward>(site)));
    if (mb.type == kMbBidir) mb.backwardVector = differences.AddTo(PredictMvB<kMbBackward>(site));
  }
  return differences.ok();
}

// Marks the blocks on both sides of a step as coded.
void EdgeMaskRv8(const MbSite& site, const MbInfo& examined) {
  constexpr BlockMask kLeftColumn = 0x1111;
  constexpr BlockMask kTopRow = 0x000F;
  const auto [left, top] = FindSteps(site, examined);
  // A step at column 2 also marks column 1: 0x0044 >> 1 is 0x0022. Column 0 is masked out first,
  // or block 4 would mark block 3, one row higher. The top row needs no mask, as it shifts out
  // entirely.
  site.info->codedMask |= left | (left & ~kLeftColumn) >> 1 | top | top >> 4;
  if (site.hasLeft()) site.left().codedMask |= (left & kLeftColumn) << 3;
  if (site.hasTop()) site.above().codedMask |= (top & kTopRow) << 12;
}

void EdgeMaskRv9(const MbSite& site, const MbInfo& examined) {
  const auto [left, top] = FindSteps(site, examined);
  site.info->edgeMask = static_cast<uint16_t>(left | top);
}

}  // namespace quobrin::rv89
