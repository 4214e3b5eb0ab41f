// Copies of decoded pictures, and ways to compare them with a reference.
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <vector>

#include "quobrin/quobrin.h"
#include "support/clip.h"

namespace quobrin::test {

struct Picture {
  explicit Picture(const FrameDescriptor& descriptor);

  int width(int plane = 0) const { return frame.widths[plane]; }
  int height(int plane = 0) const { return frame.heights[plane]; }
  int At(int plane, int x, int y) const { return samples[plane].at(y * width(plane) + x); }

  // Sizes and samples only.
  bool operator==(const Picture& other) const { return width() == other.width() && samples == other.samples; }

  FrameDescriptor frame;  // Its pointers are stale once the picture is released.
  std::array<Bytes, 3> samples;
};

using Pictures = std::vector<Picture>;

std::ostream& operator<<(std::ostream& out, const Picture& picture);

// Of all planes in turn: what `ffmpeg -f hash -hash crc32` prints for the same pictures.
uint32_t Crc32(std::span<const Picture> pictures);

// In dB; infinite for equal samples, and 0 for unequal sizes.
double Psnr(std::span<const uint8_t> samples, std::span<const uint8_t> reference);
// Of the worst plane of any picture, against raw planes of the same sizes.
double WorstPsnr(std::span<const Picture> pictures, std::span<const uint8_t> rawReference);

std::vector<uint64_t> Times(std::span<const Picture> pictures);

}  // namespace quobrin::test
