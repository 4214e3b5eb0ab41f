/*
 * Holds the plain C++ edge filters and fills the kernel table. Deblocking works on finished 8-bit
 * samples, one line of eight at a time, and can let one line decide for its whole segment. Overlap
 * smoothing works on signed blocks before they are clipped to pixels.
 */
#include "wmv/dsp/filter.h"

#include <array>
#include <cstdlib>

#include "common/arithmetic.h"

namespace quobrin::wmv {
namespace {

// The four samples across an edge. The rounding alternates along it.
std::array<int, 4> SmoothLine(int a, int b, int c, int d, int line) {
  const int up = 4 - (line & 1);
  const int down = 3 + (line & 1);
  return {(7 * a + d + up) >> 3, (-a + 7 * b + c + d + down) >> 3, (a + b + 7 * c - d + up) >> 3,
          (a + 7 * d + down) >> 3};
}

struct PlainFilters {
  template <EdgeDirection kDirection, bool kBySegment>
  static void Deblock(uint8_t* edge, ptrdiff_t stride, ptrdiff_t gap, int quant, unsigned segments) {
    const ptrdiff_t along = kDirection == EdgeDirection::kHorizontal ? 1 : stride;
    const ptrdiff_t across = kDirection == EdgeDirection::kHorizontal ? stride : 1;
    for (int segment = 0; segment < 4; ++segment) {
      uint8_t* const first = edge + segment / 2 * gap + segment % 2 * 4 * along;
      if ((segments >> segment & 1) == 0) continue;
      // The call must stay to the left of the &&, so that the third line is filtered in both
      // modes. Its result counts just when segments decide as a whole.
      if (!FilterLine(first + 2 * along, across, quant) && kBySegment) continue;
      for (const int line : {0, 1, 3}) FilterLine(first + line * along, across, quant);
    }
  }

  static void OverlapSmooth(SignedBlock& left, SignedBlock& right) {
    for (int y = 0; y < 8; ++y) {
      int16_t* const samples[4] = {&left.rows[y][6], &left.rows[y][7], &right.rows[y][0], &right.rows[y][1]};
      const auto smoothed = SmoothLine(*samples[0], *samples[1], *samples[2], *samples[3], y);
      for (int k = 0; k < 4; ++k) *samples[k] = static_cast<int16_t>(smoothed[k]);
    }
  }

  static void OverlapSmoothStore(uint8_t* dst, ptrdiff_t stride, const SignedBlock* above, const SignedBlock& block) {
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) dst[y * stride + x] = ClipPixel(block.rows[y][x] + 128);
      if (!above) continue;
      const auto smoothed = SmoothLine(above->rows[6][x], above->rows[7][x], block.rows[0][x], block.rows[1][x], x);
      // Smooths the blocks' own values rather than the pixels in dst, which have already been
      // clipped, and overwrites rows -2 to 1.
      for (int k = 0; k < 4; ++k) dst[(k - 2) * stride + x] = ClipPixel(smoothed[k] + 128);
    }
  }
};

}  // namespace

// With four samples of 10 before the edge, four of 18 after it and a quant above 3, the difference
// is -8, the limit 4, the activity across 3 and on both sides 0. The correction is 15 >> 3 = 1,
// which gives 11 and 17.
bool FilterLine(uint8_t* after, ptrdiff_t step, int quant) {
  const auto activity = [&](int first) {
    const uint8_t* p = after + first * step;
    return (2 * (p[0] - p[3 * step]) - 5 * (p[step] - p[2 * step]) + 4) >> 3;
  };
  const int difference = after[-step] - after[0];
  const int limit = std::abs(difference) >> 1;
  const int across = activity(-2);
  if (limit == 0 || std::abs(across) >= quant) return false;
  const int excess = std::abs(across) - std::min(std::abs(activity(-4)), std::abs(activity(0)));
  if (excess <= 0) return false;

  // With equal signs nothing changes, yet the line has passed, which matters to the rest of its
  // segment. The limit of half the difference keeps the two samples from crossing, so no clipping
  // is needed.
  if ((across < 0) != (difference < 0)) {
    const int correction = NegateIf(difference < 0, std::min(5 * excess >> 3, limit));
    after[-step] = static_cast<uint8_t>(after[-step] - correction);
    after[0] = static_cast<uint8_t>(after[0] + correction);
  }
  return true;
}

FilterKernels::FilterKernels(SimdLevel level) {
  // Fills the whole table first, so each entry is valid whatever the SIMD step replaces.
  Install<PlainFilters>();
  InstallSimdKernels(*this, level);
}

}  // namespace quobrin::wmv
