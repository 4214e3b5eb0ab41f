/*
 * Builds the 8x8 prediction of an IntraX8 block from the samples to its left and above, and
 * smooths the edges between blocks. The X8Edges constructor copies those samples out of the plane
 * and makes up what lies outside the picture, so Predict is free to overwrite the block. The left
 * edge is stored upside down, followed by the corner and the top, which lets slanted modes pass
 * from one side to the other with a single index.
 */
#include "wmv/intrax8/prediction.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "common/arithmetic.h"
#include "wmv/dsp/filter.h"

namespace quobrin::wmv {
namespace {

// By row and column: the weights of the top and of the left edge in the smooth mode.
constexpr uint16_t kX8ZeroWeights[8][8][2] = {
    {{640, 640}, {669, 480}, {708, 354}, {748, 257}, {792, 198}, {760, 143}, {808, 101}, {772, 72}},
    {{480, 669}, {537, 537}, {598, 416}, {661, 316}, {719, 250}, {707, 185}, {768, 134}, {745, 97}},
    {{354, 708}, {416, 598}, {488, 488}, {564, 388}, {634, 317}, {642, 241}, {716, 179}, {706, 132}},
    {{257, 748}, {316, 661}, {388, 564}, {469, 469}, {543, 395}, {571, 311}, {655, 238}, {660, 180}},
    {{198, 792}, {250, 719}, {317, 634}, {395, 543}, {469, 469}, {507, 380}, {597, 299}, {616, 231}},
    {{161, 855}, {206, 788}, {266, 710}, {340, 623}, {411, 548}, {455, 455}, {548, 366}, {576, 288}},
    {{122, 972}, {159, 914}, {211, 842}, {276, 758}, {341, 682}, {389, 584}, {483, 483}, {520, 390}},
    {{110, 1172}, {144, 1107}, {193, 1028}, {254, 932}, {317, 846}, {366, 731}, {458, 611}, {499, 499}},
};

// The samples of an edge, each weighted by the square root of two less than the one nearer to `at`.
template <typename Edge>
int SmoothSum(Edge edge, int count, int at) {
  int sums[2] = {};
  for (int k = 0; k < count; ++k) {
    const int distance = std::abs(at - k);
    // Two steps of distance halve the weight: a sample of 100 counts 1600 at distance 0 and 800 at
    // 2. Odd distances are summed apart, so that the root is applied only once.
    sums[distance & 1] += edge(k) * 16 >> (distance >> 1);
  }
  return sums[0] + ((sums[1] * kInverseSqrt2 + 128) >> 8);
}

uint8_t MeanOfEight(const uint8_t* samples) {
  return static_cast<uint8_t>(std::accumulate(samples, samples + 8, 4) >> 3);
}

}  // namespace

X8Edges::X8Edges(const Plane& plane, int x, int y) {
  const uint8_t* const block = plane.At(8 * x, 8 * y);
  const ptrdiff_t stride = plane.stride;
  uint8_t* const top = border_ + kTopStart;

  // The left side comes first because the row above takes its mean at y = 0; the case x = 0 comes
  // last because it averages the finished top.
  if (x > 0) {
    for (int k = 0; k < 8; ++k) {
      top[-2 - k] = block[k * stride - 1];
      secondColumn_[k] = block[k * stride - 2];
    }
  }
  if (y > 0) {
    const bool lastColumn = 8 * (x + 1) == plane.width;
    std::copy_n(block - stride - 1, 17, top - 1);
    // No block lies above and to the right here, so the last sample replaces those copied from
    // past the plane's width.
    if (lastColumn) std::fill_n(top + 8, 8, top[7]);
    std::copy_n(block - 2 * stride, 8, secondRow_);
  } else {
    // The first block has neither edge and ends up with 128 throughout.
    const uint8_t mean = x > 0 ? MeanOfEight(border_) : 128;
    std::fill_n(top - 1, 17, mean);
    std::fill_n(secondRow_, 8, mean);
  }
  if (x == 0) {
    const uint8_t mean = MeanOfEight(top);
    std::fill_n(border_, kTopStart, mean);
    std::fill_n(secondColumn_, 8, mean);
  }
}

// Looks at the eight nearest samples of each side, not at the corner or the further half of the
// top.
int X8Edges::Range() const {
  int low = 255;
  int high = 0;
  for (int k = 0; k < 8; ++k) {
    low = std::min({low, Top(k), Left(k)});
    high = std::max({high, Top(k), Left(k)});
  }
  return high - low;
}

int X8Edges::Mean() const {
  // The left edge, the corner and ten samples above. The shifts divide by those nineteen.
  const int sum = std::accumulate(border_, border_ + 19, 9);
  // Nineteen samples of 100 make a sum of 1909, which the shifts turn into 100.
  return (sum + ((sum + ((sum + ((15 * sum + (3 * sum >> 4)) >> 5)) >> 2)) >> 1)) >> 5;
}

void X8Edges::PredictSmooth(uint8_t* dst, ptrdiff_t stride) const {
  // The last columns also see the block above and to the right.
  constexpr int kTopCounts[8] = {8, 8, 8, 8, 8, 10, 10, 12};
  int topSums[8];
  for (int x = 0; x < 8; ++x) topSums[x] = SmoothSum([&](int k) { return Top(k); }, kTopCounts[x], x);
  for (int y = 0; y < 8; ++y, dst += stride) {
    const int leftSum = SmoothSum([&](int k) { return Left(k); }, 8, y);
    for (int x = 0; x < 8; ++x) {
      dst[x] = ClipPixel((topSums[x] * kX8ZeroWeights[y][x][0] + leftSum * kX8ZeroWeights[y][x][1] + 0x8000) >> 16);
    }
  }
}

template <int kMode>
int X8Edges::Sample(int x, int y) const {
  switch (kMode) {
    case kX8HorizontalLeft:
      // The bottom right would need sample 23, so the last of the sixteen is repeated.
      return Top(std::min(x + 2 * y + 2, 15));
    case kX8DownLeft:
      return Top(x + y + 1);
    case kX8VerticalLeft:
      return Top(x + (y + 1) / 2);
    case kX8Vertical:
      return (Top(x) + secondRow_[x] + 1) >> 1;
    case kX8VerticalRight:
      // Where 2 * x < y the index is negative and walks through the corner down the left edge: (0,
      // 7) takes Top(-7), which is Left(5).
      return 2 * x < y ? Top(2 * x - y) : Top(x - (y + 1) / 2);
    case kX8DownRight:
      return Top(x - y - 1);
    case kX8HorizontalDown:
      // Where x equals 2 * y, the index is -1, which is the corner.
      return x <= 2 * y ? Left(y - 1 - x / 2) : (Top(x - 2 * y - 1) + Top(x - 2 * y - 2) + 1) >> 1;
    case kX8Horizontal:
      return (Left(y) + secondColumn_[y] + 1) >> 1;
    case kX8UpRight:
      return Left(std::min(x + y + 1, 7));
    case kX8BlendAcross:
      // Column 0 is all left edge; column 7 has seven parts of the top to one of the left.
      return (x * Top(x) + (8 - x) * Left(y) + 4) >> 3;
    default:
      return (y * Left(y) + (8 - y) * Top(x) + 4) >> 3;
  }
}

template <int kMode>
void X8Edges::PredictDirectional(uint8_t* dst, ptrdiff_t stride) const {
  for (int y = 0; y < 8; ++y, dst += stride) {
    for (int x = 0; x < 8; ++x) dst[x] = static_cast<uint8_t>(Sample<kMode>(x, y));
  }
}

void X8Edges::Predict(int mode, uint8_t* dst, ptrdiff_t stride) const {
  // Indexed by mode, so a mode must lie in 0 to 11 and the order must match the enumerators.
  static constexpr void (X8Edges::*kPredictors[kX8Modes])(uint8_t*, ptrdiff_t) const = {
      &X8Edges::PredictSmooth,         &X8Edges::PredictDirectional<1>,  &X8Edges::PredictDirectional<2>,
      &X8Edges::PredictDirectional<3>, &X8Edges::PredictDirectional<4>,  &X8Edges::PredictDirectional<5>,
      &X8Edges::PredictDirectional<6>, &X8Edges::PredictDirectional<7>,  &X8Edges::PredictDirectional<8>,
      &X8Edges::PredictDirectional<9>, &X8Edges::PredictDirectional<10>, &X8Edges::PredictDirectional<11>,
  };
  (this->*kPredictors[mode])(dst, stride);
}

void X8DeblockEdge(uint8_t* edge, ptrdiff_t across, ptrdiff_t along, int quant) {
  constexpr int kFlatPairs = 6;
  const int flatStep = (quant + 10) >> 3;
  for (int line = 0; line < 8; ++line, edge += along) {
    int p[10];
    // Five samples from each side, with p[4] and p[5] meeting at the edge. The wide filter below
    // reads this copy, so its own writes do not feed back.
    for (int k = 0; k < 10; ++k) p[k] = edge[(k - 5) * across];
    int flatPairs = 0;
    for (int k = 0; k < 9; ++k) flatPairs += std::abs(p[k] - p[k + 1]) <= flatStep;
    const auto [low, high] = std::minmax_element(p + 1, p + 9);
    // Only a line that is mostly flat and spans less than 2 * quant gets the wide filter.
    if (flatPairs < kFlatPairs || *high - *low >= 2 * quant) {
      FilterLine(edge, across, quant);
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      // The weights add up to 8 and shift from p[2] to p[7]: between flat sides of 40 and 48, the
      // four samples become 41, 42, 46 and 47.
      edge[(k - 2) * across] = static_cast<uint8_t>(((4 - k) * p[2] + 3 * p[3 + k] + (1 + k) * p[7] + 4) >> 3);
    }
  }
}

}  // namespace quobrin::wmv
