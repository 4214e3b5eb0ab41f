// For checking SIMD kernels against the plain ones.
#pragma once

#include <random>
#include <vector>

#include "common/cpu.h"
#include "support/clip.h"

namespace quobrin::test {

// The levels beyond the plain one that this processor can run.
inline std::vector<SimdLevel> SimdLevels() {
  std::vector<SimdLevel> levels;
  for (const SimdLevel level : {SimdLevel::k128Bit, SimdLevel::k256Bit}) {
    if (level <= BestSimdLevel()) levels.push_back(level);
  }
  return levels;
}

// The same numbers on every run and every machine.
class Random {
 public:
  explicit Random(uint32_t seed = 1) : engine_(seed) {}

  int Between(int low, int high) { return low + static_cast<int>(engine_() % static_cast<uint32_t>(high - low + 1)); }
  bool OneIn(int chances) { return Between(1, chances) == 1; }

  // By turns noise, extremes that provoke overflows, and nearly flat areas that pass filter thresholds.
  Bytes Samples(size_t count) {
    const int kind = Between(0, 3);
    const int spread = Between(1, 12);
    const int base = Between(0, 255 - spread);
    Bytes samples(count);
    for (uint8_t& sample : samples) {
      sample = static_cast<uint8_t>(kind == 0   ? Between(0, 255)
                                    : kind == 1 ? 255 * Between(0, 1)
                                                : base + Between(0, spread));
    }
    return samples;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace quobrin::test
