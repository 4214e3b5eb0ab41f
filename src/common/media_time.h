// For the decoders that make up timestamps.
#pragma once

#include <cstdint>

#include "quobrin/records.h"

namespace quobrin {

inline constexpr uint32_t kMillisecondsPerSecond = 1000;
inline constexpr FrameRate kDefaultFrameRate = {30000, 1001};

constexpr FrameRate FrameRateOrDefault(FrameRate rate) {
  return rate.numerator != 0 && rate.denominator != 0 ? rate : kDefaultFrameRate;
}

// A scale of 0 stands for milliseconds.
constexpr uint64_t ToMilliseconds(uint64_t time, uint32_t timeScale) {
  if (timeScale == 0) return time;
  return time / timeScale * kMillisecondsPerSecond + time % timeScale * kMillisecondsPerSecond / timeScale;
}

}  // namespace quobrin
