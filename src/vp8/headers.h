// The uncompressed start of a VP8 frame (RFC 6386 section 9.1). libvpx parses the rest.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bit_reader.h"

namespace quobrin::vp8 {

struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

inline bool IsKeyFrame(ByteSpan frame) { return !frame.empty() && (frame[0] & 1) == 0; }

// None unless the frame opens with a sound key-frame header.
inline std::optional<FrameSize> ParseKeyFrameSize(ByteSpan frame) {
  constexpr size_t kHeaderSize = 10;
  if (frame.size() < kHeaderSize || !IsKeyFrame(frame)) return std::nullopt;
  if (frame[3] != 0x9D || frame[4] != 0x01 || frame[5] != 0x2A) return std::nullopt;

  // The top two bits ask for scaling, which is the host's business.
  const auto dimension = [&](size_t at) { return static_cast<uint32_t>(frame[at] | frame[at + 1] << 8) & 0x3FFF; };
  const FrameSize size{dimension(6), dimension(8)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

}  // namespace quobrin::vp8
