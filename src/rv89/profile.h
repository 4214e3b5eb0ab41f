// What Open learns about a stream: its kind, its framing and its picture sizes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/arithmetic.h"
#include "quobrin/realvideo.h"

namespace quobrin::rv89 {

inline constexpr int kMbSize = 16;

struct PictureSize {
  bool operator==(const PictureSize&) const = default;

  bool IsSupported() const;
  int MbCols() const { return DivideRoundingUp(width, kMbSize); }
  int MbRows() const { return DivideRoundingUp(height, kMbSize); }
  int MbCount() const { return MbCols() * MbRows(); }

  int width = 0;
  int height = 0;
};

inline constexpr PictureSize kMaxPictureSize = {2048, 1152};

// Sizes from outside are cut to this, which is far too large to be supported but safe to compute with.
inline constexpr int kSideLimit = 1 << 16;

enum class Framing {
  kPackets,     // A segment table locates the slices.
  kStartCodes,  // Pictures and slices open with start codes.
};

struct Rv89Profile {
  static constexpr int kMaxSizes = 8;

  PictureSize openSize() const { return sizes[0]; }

  // The ticks from one picture's timestamp to a later one's. Timestamps wrap.
  int TicksBetween(int earlier, int later) const {
    return (later - earlier) & (framing == Framing::kPackets ? 8191 : 255);
  }

  bool isRv8 = false;
  Framing framing = Framing::kPackets;
  uint8_t fourccClass = 0;  // A bit that is never set in the first byte of a slice.
  // The sizes among which RealVideo 8 slices choose.
  std::array<PictureSize, kMaxSizes> sizes;
  int sizeCount = 1;
};

// None for a format or a size that is not supported.
std::optional<Rv89Profile> ParseProfile(const Rv89OpenRecord& record);

}  // namespace quobrin::rv89
