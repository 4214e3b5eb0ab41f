/*
 * Predicts macroblocks by warping the reference picture as a whole. The constructor turns the
 * trajectory into moved corners, and these into a translation, an affine or a perspective warp,
 * with one form for luma and one for chroma. Predict goes through the 8x8 blocks of a macroblock:
 * PredictBlock gives those with a constant whole-sample shift to the warp kernel, and leaves the
 * others to PredictSamples, which also does the perspective blocks. MeanVector condenses the luma
 * warp of a macroblock into one motion vector. Nothing changes after construction.
 */
#include "mpeg4/global_motion.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "mpeg4/dsp/warp.h"

namespace quobrin::mpeg4 {
namespace {

// Where the picture's corners have moved to: top left, top right, bottom left, bottom right.
using Corners = std::array<WarpPoint, kMaxWarpingPoints>;

Corners MoveCorners(const Layer& layer, const SpriteTrajectory& trajectory) {
  Corners corners;
  for (int i = 0; i < kMaxWarpingPoints; ++i) {
    // The trajectory counts half samples, so the picture's sides are doubled before they are
    // added, and the shift then turns the sum into 1/s samples. A top right corner of a 352 wide
    // picture that moves by 3 is at 707 half samples, or 1414 quarter samples at accuracy 1.
    corners[i] = {int64_t{trajectory[i].x + 2 * (i % 2) * layer.width} << layer.warpingAccuracy,
                  int64_t{trajectory[i].y + 2 * (i / 2) * layer.height} << layer.warpingAccuracy};
  }
  return corners;
}

PlaneWarps<AffineWarp> MakeTranslation(WarpPoint origin, int64_t s) {
  const auto translation = [s](int64_t x, int64_t y) { return AffineWarp{{s, 0, x}, {0, s, y}, 0}; };
  // Chroma has half the size, so it moves half as far. An odd value keeps its lowest bit set, so
  // that 3 becomes 1 and 5 becomes 3: a half that is not exact goes to the odd neighbour and never
  // to an even one.
  const auto halve = [](int64_t value) { return value >> 1 | (value & 1); };
  return {translation(origin.x, origin.y), translation(halve(origin.x), halve(origin.y))};
}

// The corners are first moved out to sides that are powers of two, so that a shift can stand for the division by them.
PlaneWarps<AffineWarp> MakeAffine(const Layer& layer, const Corners& corners, int64_t s) {
  // Scales 1/s samples to sixteenths. As s is a power of two up to 16, so is r.
  const int64_t r = 16 / s;
  const WarpPoint origin = corners[0];
  const int64_t virtualWidth = std::bit_ceil<uint32_t>(layer.width);
  const int64_t virtualHeight = std::bit_ceil<uint32_t>(layer.height);
  // Two points define only the top side, so the width alone matters. With three, both sides need a
  // common span for the forms to share one divisor.
  const int64_t span = layer.warpingPoints == 2 ? virtualWidth : std::max(virtualWidth, virtualHeight);

  // In sixteenths, how a coordinate changes over `span` samples along a side. `own` tells that it runs along that side.
  const auto slope = [&](int64_t from, int64_t to, int64_t side, int64_t virtualSide, bool own) {
    // Along its own side a coordinate grows by 16 sixteenths per sample even without any motion.
    // Only the movement beyond that is extrapolated and rounded.
    const int64_t unmoved = own ? 16 : 0;
    const int64_t moved =
        DivideRoundingToNearest((side - virtualSide) * r * from + virtualSide * (r * to - unmoved * side), side);
    // Take a side of 352 extended to 512, with s 2, the first corner at 0 and the second at 706,
    // one sample too far. The excess of 8 * 706 - 16 * 352 = 16 becomes 512 * 16 / 352, rounded to
    // 23, and the slope is 8192 + 23 = 8215. The last factor is a whole number, since both lengths
    // are powers of two and the span is not the shorter.
    return (unmoved * virtualSide + moved - r * from) * (span / virtualSide);
  };
  const WarpPoint perColumn = {slope(origin.x, corners[1].x, layer.width, virtualWidth, true),
                               slope(origin.y, corners[1].y, layer.width, virtualWidth, false)};
  WarpPoint perRow = {-perColumn.y, perColumn.x};  // Two points can only zoom and rotate.
  if (layer.warpingPoints == 3) {
    perRow = {slope(origin.x, corners[2].x, layer.height, virtualHeight, false),
              slope(origin.y, corners[2].y, layer.height, virtualHeight, true)};
  }

  // Slopes are sixteenths per span, so dividing by span * r gives 1/s samples. Half the divisor in
  // the constant makes the shift in AffineWarp::At round to nearest.
  const int64_t divisor = span * r;
  const auto luma = [&](int64_t WarpPoint::*axis) {
    return LinearForm<int64_t>{perColumn.*axis, perRow.*axis, origin.*axis * divisor + divisor / 2};
  };
  // A chroma sample lies in the middle of four luma samples.
  const auto chroma = [&](int64_t WarpPoint::*axis) {
    // Chroma column c lies at luma 2c + 1/2. The luma position there, less half a sample and then
    // halved, is the chroma position. Multiplied by 4 * divisor to stay whole, this gives slopes
    // of 4, the single slopes in the constant, and the -8, which is half a sample in sixteenths.
    // The last term rounds, and the shift grows by 2 to match.
    const int64_t constant = perColumn.*axis + perRow.*axis + 2 * span * (r * origin.*axis - 8) + 2 * divisor;
    return LinearForm<int64_t>{4 * perColumn.*axis, 4 * perRow.*axis, constant};
  };
  const int shift = std::countr_zero(static_cast<uint64_t>(divisor));
  return {{luma(&WarpPoint::x), luma(&WarpPoint::y), shift}, {chroma(&WarpPoint::x), chroma(&WarpPoint::y), shift + 2}};
}

PlaneWarps<PerspectiveWarp> MakePerspective(const Layer& layer, const Corners& corners, double s) {
  const WarpPoint p0 = corners[0];
  const WarpPoint p1 = corners[1];
  const WarpPoint p2 = corners[2];
  const WarpPoint p3 = corners[3];
  const auto cross = [](WarpPoint a, WarpPoint b) { return static_cast<double>(a.x * b.y - a.y * b.x); };
  const WarpPoint skew = {p0.x - p1.x - p2.x + p3.x, p0.y - p1.y - p2.y + p3.y};
  const WarpPoint right = {p1.x - p3.x, p1.y - p3.y};
  const WarpPoint bottom = {p2.x - p3.x, p2.y - p3.y};
  const double width = layer.width;
  const double height = layer.height;
  // The warp is a quotient of linear forms that takes each corner of the picture to its moved
  // place. If the moved corners form a parallelogram, skew is zero, the divisor is constant and
  // the warp is affine.
  const double area = cross(right, bottom);

  const LinearForm<double> divisor = {cross(skew, bottom) * height, cross(right, skew) * width, area * width * height};
  const auto luma = [&](int64_t WarpPoint::*axis) {
    const auto at = [axis](WarpPoint point) { return static_cast<double>(point.*axis); };
    // At column `width` of row 0 the p0 terms cancel, which leaves p1 times the divisor there, so
    // the quotient is p1. The same holds for p2 at the bottom left.
    return LinearForm<double>{(at(p1) - at(p0)) * area * height + at(p1) * divisor.perColumn,
                              (at(p2) - at(p0)) * area * width + at(p2) * divisor.perRow, at(p0) * divisor.constant};
  };
  // A chroma sample is warped from the middle of its four luma samples; the result moves back by half a luma sample
  // and is halved.
  const auto atChroma = [](LinearForm<double> form, double factor) {
    // This is the form at (2 * column + 1/2, 2 * row + 1/2), times 2 * factor.
    return LinearForm<double>{4 * factor * form.perColumn, 4 * factor * form.perRow,
                              factor * (form.perColumn + form.perRow + 2 * form.constant)};
  };
  const auto chroma = [&](int64_t WarpPoint::*axis) {
    // With N and D for numerator and divisor at the luma position, the factors give (4N - 2sD) /
    // 8D, which is (N / D - s / 2) / 2. The factors 2, s and 4 must therefore change together.
    const LinearForm<double> position = atChroma(luma(axis), 2);
    const LinearForm<double> offset = atChroma(divisor, s);
    return LinearForm<double>{position.perColumn - offset.perColumn, position.perRow - offset.perRow,
                              position.constant - offset.constant};
  };
  return {{luma(&WarpPoint::x), luma(&WarpPoint::y), divisor},
          {chroma(&WarpPoint::x), chroma(&WarpPoint::y), atChroma(divisor, 4)}};
}

template <typename Warp>
WarpPoint SumOverMacroblock(const Warp& warp, int x, int y) {
  WarpPoint sum = {};
  for (int row = y; row < y + 16; ++row) {
    for (int column = x; column < x + 16; ++column) {
      const WarpPoint point = warp.At(column, row);
      sum = {sum.x + point.x, sum.y + point.y};
    }
  }
  return sum;
}

// One coordinate over an 8x8 block whose samples all move by the same number of whole samples.
struct BlockShift {
  int64_t start;
  FractionRamp fraction;
};

// `form` gives the coordinate with `bits` fractional bits, at the most FractionRamp::kBits.
std::optional<BlockShift> FindBlockShift(const LinearForm<int64_t>& form, int bits, int x, int y, bool horizontal) {
  const int64_t one = int64_t{1} << bits;
  const int64_t first = form.At(x, y);
  // Takes out the step of one sample per column or row that an unmoved block has. What remains is
  // the drift from the first sample's whole position, starting at its fraction.
  const LinearForm<int64_t> ramp = {form.perColumn - (horizontal ? one : 0), form.perRow - (horizontal ? 0 : one),
                                    first & (one - 1)};
  // The ramp is linear, so its extremes are at the corners, and the first corner is within range
  // by the mask. A negative value or one of a whole sample or more leaves bits after the shift.
  // With 4 bits and a drift of 1 per column, a start of 8 reaches 15 and passes, but 10 reaches 17
  // and fails.
  if ((ramp.At(7, 0) | ramp.At(0, 7) | ramp.At(7, 7)) >> bits != 0) return std::nullopt;
  const auto widen = [bits](int64_t value) { return static_cast<int32_t>(value << (FractionRamp::kBits - bits)); };
  // The shift rounds down for negative positions too, which agrees with the masked fraction: -1
  // with 4 bits is sample -1 and fraction 15.
  return BlockShift{first >> bits, {widen(ramp.constant), widen(ramp.perColumn), widen(ramp.perRow)}};
}

}  // namespace

// A point on the horizon has no position. Any will do for it, as for those very far away.
WarpPoint PerspectiveWarp::At(int column, int row) const {
  constexpr double kFar = 1 << 30;
  const double by = divisor.At(column, row);
  // Without this, 0 / 0 would give a NaN, which the clamp lets through and which has no defined
  // conversion to an integer.
  if (by == 0) return {};
  const auto project = [&](const LinearForm<double>& form) {
    return static_cast<int64_t>(std::clamp(std::floor(form.At(column, row) / by + 0.5), -kFar, kFar));
  };
  return {project(x), project(y)};
}

// The rounding is half of s squared, less the rounding control, scaled up to 256ths.
GlobalMotion::GlobalMotion(const Layer& layer, const Mpeg4VopHeader& vop)
    : fractionBits_(layer.warpingAccuracy + 1),
      rounding_(128 - (vop.roundingControl << 2 * (kWarpFractionBits - fractionBits_))),
      quarterSample_(layer.quarterSample) {
  const Corners corners = MoveCorners(layer, vop.trajectory);
  const int s = 1 << fractionBits_;
  // perspective_ is set for four points only, and Predict and MeanVector choose by it. With no
  // points the trajectory stays zero, so the translation leaves everything in place.
  if (layer.warpingPoints <= 1) {
    affine_ = MakeTranslation(corners[0], s);
  } else if (layer.warpingPoints <= 3) {
    affine_ = MakeAffine(layer, corners, s);
  } else {
    perspective_ = MakePerspective(layer, corners, s);
  }
}

void GlobalMotion::Predict(const Planes& picture, const Planes& reference, Position position) const {
  for (int block = 0; block < kBlocksPerMacroblock; ++block) {
    const bool luma = block < 4;
    const int plane = luma ? kY : block - 3;
    // Blocks 0 to 3 are the luma quarters in reading order, and the later ones cover a whole
    // macroblock in a chroma plane each.
    const int x = 8 * (luma ? 2 * position.column + block % 2 : position.column);
    const int y = 8 * (luma ? 2 * position.row + block / 2 : position.row);
    if (perspective_) {
      PredictSamples(luma ? perspective_->luma : perspective_->chroma, picture[plane], reference[plane], x, y);
    } else {
      PredictBlock(luma ? affine_.luma : affine_.chroma, picture[plane], reference[plane], x, y);
    }
  }
}

MotionVector GlobalMotion::MeanVector(Position position, int fCode) const {
  const int x = 16 * position.column;
  const int y = 16 * position.row;
  const WarpPoint sum =
      perspective_ ? SumOverMacroblock(perspective_->luma, x, y) : SumOverMacroblock(affine_.luma, x, y);
  const auto mean = [&](int64_t total, int start) {
    // The sum of the 256 coordinates if nothing moved: 16 * (16 * start + 120) = 128 * (2 * start
    // + 15), in 1/s samples.
    const int64_t unmoved = int64_t{128} * (2 * start + 15) << fractionBits_;
    const int64_t limit = 16 << fCode;
    // Divides by the 256 samples and converts to the vector's unit at once. If all samples move by
    // 1.5 with s 2, the total is 256 * 3 = 768, and 768 / 256 gives 3 half samples; a
    // quarter-sample layer divides by 128 and gets 6.
    const int64_t perUnit = (quarterSample_ ? 64 : 128) << fractionBits_;
    return static_cast<int>(std::clamp(DivideRoundingToNearest(total - unmoved, perUnit), -limit, limit - 1));
  };
  return {mean(sum.x, x), mean(sum.y, y)};
}

void GlobalMotion::PredictBlock(const AffineWarp& warp, const Plane& dst, const Plane& reference, int x, int y) const {
  // A position has shift + fractionBits_ fractional bits before At shifts it. As r * s is 16, that
  // is log2 of the span plus 4, and 2 more for chroma: 18 for a span of 4096. FractionRamp::kBits
  // must not be less.
  const auto across = FindBlockShift(warp.x, warp.shift + fractionBits_, x, y, true);
  const auto down = FindBlockShift(warp.y, warp.shift + fractionBits_, x, y, false);
  if (!across || !down) return PredictSamples(warp, dst, reference, x, y);

  // Beyond an edge all blocks look alike.
  const auto clamp = [](int64_t start, int size) { return static_cast<int>(std::clamp<int64_t>(start, -8, size - 1)); };
  // The kernel reads nine samples each way, so the clamped block covers -8 to 0 at one end and
  // size - 1 to size + 7 at the other. The reference needs its edges repeated that far.
  const uint8_t* const src = reference.At(clamp(across->start, reference.width), clamp(down->start, reference.height));
  const int mask = -1 << (kWarpFractionBits - fractionBits_);
  // One stride serves both planes, so the picture and the reference must be laid out alike. With s
  // 2, rounding_ is 128, or 64 under rounding control; with s 16 it is 128 or 127.
  BestKernels<WarpKernels>().warp8x8(dst.At(x, y), src, dst.stride, across->fraction, down->fraction, mask, rounding_);
}

template <typename Warp>
void GlobalMotion::PredictSamples(const Warp& source, const Plane& dst, const Plane& reference, int x, int y) const {
  // Copies, which the stores of samples cannot alias.
  const Warp warp = source;
  const Plane plane = reference;
  const int bits = fractionBits_;
  const int rounding = rounding_;
  const auto whole = [bits](int64_t at, int size) {
    // From -1 on, the sample and its neighbour reach at most one past each edge.
    return static_cast<int>(std::clamp<int64_t>(at >> bits, -1, size - 1));
  };
  // With s 4, position 7 is sample 1 and fraction 28 & 15 = 12. Position -1 is sample -1 and also
  // fraction 12, since the sample was rounded down.
  const auto sixteenths = [bits](int64_t at) { return static_cast<int>(at << (kWarpFractionBits - bits) & 15); };
  for (int row = y; row < y + 8; ++row) {
    uint8_t* const out = dst.Row(row);
    for (int column = x; column < x + 8; ++column) {
      const WarpPoint point = warp.At(column, row);
      const uint8_t* const src = plane.At(whole(point.x, plane.width), whole(point.y, plane.height));
      out[column] = WarpSample(src[0], src[1], src[plane.stride], src[plane.stride + 1], sixteenths(point.x),
                               sixteenths(point.y), rounding);
    }
  }
}

}  // namespace quobrin::mpeg4
