// Intra prediction (clause 8.3). Each function reads the samples around its block, also those that are not available,
// so the picture needs a margin. A valid stream uses no mode that depends on those.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::h264 {

// Tables 8-2 and 8-3.
enum class IntraMode : uint8_t {
  kVertical,
  kHorizontal,
  kDc,
  kDiagonalDownLeft,
  kDiagonalDownRight,
  kVerticalRight,
  kHorizontalDown,
  kVerticalLeft,
  kHorizontalUp,
};
inline constexpr int kIntraModeCount = 9;

enum class Intra16x16Mode : uint8_t { kVertical, kHorizontal, kDc, kPlane };
enum class IntraChromaMode : uint8_t { kDc, kHorizontal, kVertical, kPlane };

enum AvailableEdge : unsigned { kHasLeft = 1, kHasTop = 2, kHasTopRight = 4, kHasTopLeft = 8 };

constexpr unsigned EdgesOf(bool left, bool top, bool topRight, bool topLeft) {
  return left * kHasLeft | top * kHasTop | topRight * kHasTopRight | topLeft * kHasTopLeft;
}

// The directional modes see a block's neighbours as one line: the corner at 0, the row above at 1 to 2N and the left
// column at -1 to -N, with both ends repeated. Each sample is (before + 2 * centre + after + 2) >> 2 of three of them.
struct IntraTaps {
  enum Kind { kCopy, kMeanWithNext, kSmoothed };

  constexpr int before() const { return kind == kSmoothed ? centre - 1 : after(); }
  constexpr int after() const { return kind == kCopy ? centre : centre + 1; }

  Kind kind;
  int centre;
};

constexpr IntraTaps IntraTapsAt(IntraMode mode, int x, int y) {
  using enum IntraTaps::Kind;
  switch (mode) {
    case IntraMode::kHorizontal:
      return {kCopy, -1 - y};
    case IntraMode::kDiagonalDownLeft:
      return {kSmoothed, x + y + 2};
    case IntraMode::kDiagonalDownRight:
      return {kSmoothed, x - y};
    case IntraMode::kVerticalRight:
      return 2 * x < y ? IntraTaps{kSmoothed, 2 * x - y + 1} : IntraTaps{y % 2 ? kSmoothed : kMeanWithNext, x - y / 2};
    case IntraMode::kHorizontalDown:
      if (2 * y < x) return {kSmoothed, x - 2 * y - 1};
      return x % 2 ? IntraTaps{kSmoothed, x / 2 - y} : IntraTaps{kMeanWithNext, x / 2 - y - 1};
    case IntraMode::kVerticalLeft:
      return {y % 2 ? kSmoothed : kMeanWithNext, x + (y + 1) / 2 + 1};
    case IntraMode::kHorizontalUp:
      return {x % 2 ? kSmoothed : kMeanWithNext, -y - x / 2 - 2};
    default:
      return {kCopy, 1 + x};
  }
}

// The mean of the `size` samples on each side that is there. `size` is a power of two.
constexpr uint8_t DcOf(int leftSum, bool hasLeft, int topSum, bool hasTop, unsigned size) {
  const unsigned sum = (hasLeft ? leftSum : 0) + (hasTop ? topSum : 0);
  if (hasLeft && hasTop) return static_cast<uint8_t>((sum + size) / (2 * size));
  return hasLeft || hasTop ? static_cast<uint8_t>((sum + size / 2) / size) : 128;
}

struct IntraKernels {
  // `edges` is a set of AvailableEdge.
  using Kernel = void (*)(uint8_t* samples, ptrdiff_t stride, IntraMode mode, unsigned edges);

  explicit IntraKernels(SimdLevel level);

  Kernel predict4x4;
  Kernel predict8x8;
};

void InstallSimdKernels(IntraKernels& kernels, SimdLevel level);

// These are simple enough for the compiler to vectorise.
void H264IntraPred16x16(uint8_t* samples, ptrdiff_t stride, Intra16x16Mode mode, bool hasLeft, bool hasTop);
// One plane, 8 or 16 rows high. The left side may be available for the upper or the lower half only.
void H264IntraPredChroma(uint8_t* samples, ptrdiff_t stride, int height, IntraChromaMode mode, const bool (&hasLeft)[2],
                         bool hasTop);

}  // namespace quobrin::h264
