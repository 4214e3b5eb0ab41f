// What samples ought to be, by the definitions of the inverse DCT and of motion compensation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "support/picture.h"

namespace quobrin::test {

using Coefficients = std::map<int, int>;  // By raster position.

// A block of the first macroblock in `row` must be `base` plus the transformed coefficients.
inline void ExpectBlock(const Picture& picture, int block, int base, const Coefficients& coefficients, int row = 0) {
  const auto basis = [](int frequency, int at) {
    return frequency == 0 ? std::sqrt(0.125) : std::cos((2 * at + 1) * frequency * std::numbers::pi / 16) / 2;
  };
  const int plane = std::max(block - 3, 0);
  const int left = plane == 0 ? block % 2 * 8 : 0;
  const int top = plane == 0 ? 16 * row + block / 2 * 8 : 8 * row;
  for (int i = 0; i < 64; ++i) {
    double sample = base;
    for (const auto& [at, value] : coefficients) sample += value * basis(at % 8, i % 8) * basis(at / 8, i / 8);
    ASSERT_NEAR(picture.At(plane, left + i % 8, top + i / 8), std::clamp(sample, 0.0, 255.0), 0.6)
        << "block " << block << ", sample " << i;
  }
}

struct Vector {
  int x;
  int y;
};

// The luma of the macroblock with this index must come from the reference, moved by half samples.
inline void ExpectMoved(const Picture& picture, const Picture& reference, int index, Vector vector, int roundDown = 0) {
  const int columns = picture.width() / 16;
  for (int i = 0; i < 256; ++i) {
    const int x = index % columns * 16 + i % 16;
    const int y = index / columns * 16 + i / 16;
    int sum = 2 - roundDown;
    for (int corner = 0; corner < 4; ++corner) {
      sum += reference.At(0, std::clamp((2 * x + vector.x + corner % 2) >> 1, 0, picture.width() - 1),
                          std::clamp((2 * y + vector.y + corner / 2) >> 1, 0, picture.height() - 1));
    }
    ASSERT_EQ(picture.At(0, x, y), sum / 4) << "macroblock " << index << ", sample " << i;
  }
}

}  // namespace quobrin::test
