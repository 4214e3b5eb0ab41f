/*
 * Deblocks edges one line at a time with plain integer arithmetic, and fills the kernel tables.
 * PlainFilters cuts the sixteen lines into four segments and has LinesOf describe each line as two
 * sides counted outwards from the edge, so the same arithmetic serves both directions. The RV8
 * path clamps one correction per line; the RV9 path first judges how flat a segment is, then picks
 * the strong filter, the normal one or none for each line.
 */
#include "rv89/dsp/loop_filter.h"

#include <algorithm>
#include <cstdlib>

#include "common/arithmetic.h"

namespace quobrin::rv89 {
namespace {

// One side of a line: sample 0 touches the edge.
struct Side {
  uint8_t& operator[](int distance) const { return first[distance * step]; }

  uint8_t* first;
  ptrdiff_t step;
};

struct Line {
  Side p, q;
};

using Segment = std::array<Line, 4>;

int ValueOf(PerSegment values, int segment) { return values >> 8 * segment & 0xFF; }
int ClampAround(int value, int centre, int limit) { return std::clamp(value, centre - limit, centre + limit); }

// Whether the slope between samples `outer` and `inner`, summed over a segment, stays under `limit`.
bool IsFlat(const Segment& lines, Side Line::*side, int outer, int inner, int limit) {
  // The differences keep their signs, so opposite slopes cancel: with beta 3 the limit is 12, and
  // 5, -5, 4 and 4 sum to 8, which is flat. A limit of 0 is never met.
  int sum = 0;
  for (const Line& line : lines) sum += (line.*side)[outer] - (line.*side)[inner];
  return std::abs(sum) < limit;
}

// `opposite` holds the other side's first two samples as they were before filtering.
void FilterStrongSide(Side side, std::array<int, 2> opposite, int dither, int limit, bool luma) {
  const auto smooth = [&](int distance, int sum) {
    side[distance] = static_cast<uint8_t>(ClampAround((sum + dither) >> 7, side[distance], limit));
  };
  // The weights add up to 128, hence the shift by 7, and a dither below 128 cannot lift the result
  // past 255. The order matters: sample 1 averages in the new sample 0, and sample 2 both new
  // ones.
  smooth(0, 25 * (side[2] + opposite[1]) + 26 * (side[1] + side[0] + opposite[0]));
  smooth(1, 25 * (side[3] + opposite[0]) + 26 * (side[2] + side[1] + side[0]));
  if (luma) side[2] = static_cast<uint8_t>((25 * side[0] + 26 * (side[1] + side[3]) + 51 * side[2] + 64) >> 7);
}

// Moves sample 0 by `delta`, and lets sample 1 follow by up to `limit`.
void FilterNormalSide(Side side, int delta, int beta, int limit) {
  if (std::abs(side[1] - side[2]) <= beta) {
    // Sample 1 heads for the mean of sample 2 and the moved sample 0, so it is set while sample 0
    // is still old. With all three at 100 and a delta of 4, it goes to 102 if `limit` allows.
    side[1] = ClipPixel(side[1] - ClampAround((2 * side[1] - side[0] - side[2] - delta) >> 1, 0, limit));
  }
  side[0] = ClipPixel(side[0] + delta);
}

// Where only one side is flat, the limits are halved and the other side's sample 1 stays.
void FilterNormalLine(Line line, int beta, int limit, int limitP, int limitQ, bool filterP, bool filterQ) {
  const auto [p, q] = line;
  const bool both = filterP && filterQ;
  const int halving = both ? 0 : 1;
  const int delta = ClampAround((4 * (q[0] - p[0]) + (both ? p[1] - q[1] : 0) + 4) >> 3, 0, limit >> halving);
  FilterNormalSide(p, delta, beta, filterP ? limitP >> halving : 0);
  FilterNormalSide(q, -delta, beta, filterQ ? limitQ >> halving : 0);
}

void FilterRv9Segment(const Segment& lines, int segment, const EdgeStrength& strength, EdgeKind kind) {
  const int beta = ValueOf(strength.beta, segment);
  const bool filterP = IsFlat(lines, &Line::p, 1, 0, 4 * beta);
  const bool filterQ = IsFlat(lines, &Line::q, 1, 0, 4 * beta);
  if (!filterP && !filterQ) return;

  const bool both = filterP && filterQ;
  const bool strong = kind != kNormalEdge && both && IsFlat(lines, &Line::p, 1, 2, strength.strongBeta) &&
                      IsFlat(lines, &Line::q, 1, 2, strength.strongBeta);
  const int limitP = ValueOf(strength.limitP, segment);
  const int limitQ = ValueOf(strength.limitQ, segment);
  // The flags count as 1 each: limits 4 and 5 give 7 with both sides flat, and 6 with one, which
  // FilterNormalLine halves to 3.
  const int limit = filterP + filterQ + (limitP + limitQ) / 2 + 1;

  for (int i = 0; i < 4; ++i) {
    const auto [p, q] = lines[i];
    const int step = q[0] - p[0];
    // A line too steep for the strong filter is skipped, not handed to the normal one.
    if (step == 0 || std::abs(step) >= strength.alphaLimits[strong ? 1 : both ? 2 : 3]) continue;
    if (strong) {
      const int lineLimit = std::abs(step) >= strength.alphaLimits[0] ? limit : 255;
      const bool luma = kind == kLumaMbEdge;
      // P is overwritten first, while Q's filter needs its old samples.
      const std::array<int, 2> oldP = {p[0], p[1]};
      FilterStrongSide(p, {q[0], q[1]}, kDitherLeft[!luma][4 * segment + i], lineLimit, luma);
      FilterStrongSide(q, oldP, kDitherRight[!luma][4 * segment + i], lineLimit, luma);
    } else {
      FilterNormalLine(lines[i], beta, limit, limitP, limitQ, filterP, filterQ);
    }
  }
}

template <EdgeDirection kDirection>
struct PlainFilters {
  static Segment LinesOf(EdgeHalves halves, ptrdiff_t stride, int segment) {
    const ptrdiff_t across = kDirection == kVerticalEdge ? 1 : stride;
    const ptrdiff_t along = kDirection == kVerticalEdge ? stride : 1;
    Segment lines;
    for (int i = 0; i < 4; ++i) {
      uint8_t* const q0 = halves[segment / 2] + (segment % 2 * 4 + i) * along;
      lines[i] = {{q0 - across, -across}, {q0, across}};
    }
    return lines;
  }

  static void Rv8(EdgeHalves halves, ptrdiff_t stride, PerSegment limits) {
    for (int segment = 0; segment < 4; ++segment) {
      for (const auto& [p, q] : LinesOf(halves, stride, segment)) {
        const int delta = ClampAround((p[1] - q[1] + 4 * (q[0] - p[0])) >> 3, 0, ValueOf(limits, segment));
        p[0] = ClipPixel(p[0] + delta);
        q[0] = ClipPixel(q[0] - delta);
      }
    }
  }

  template <EdgeKind kKind>
  static void Rv9(EdgeHalves halves, ptrdiff_t stride, const EdgeStrength& strength) {
    for (int segment = 0; segment < 4; ++segment) {
      FilterRv9Segment(LinesOf(halves, stride, segment), segment, strength, kKind);
    }
  }
};

}  // namespace

LoopFilterKernels::LoopFilterKernels(SimdLevel level) {
  // Filling every entry first leaves a plain filter wherever the SIMD call installs nothing.
  Install<PlainFilters>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::rv89
