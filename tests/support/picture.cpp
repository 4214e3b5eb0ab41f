/*
 * Copies the three planes of a frame out of its buffers, and reduces such copies to a checksum, a
 * PSNR or a list of times. Checksum and PSNR take pictures, planes and rows in the order in which
 * the constructor stored them.
 */
#include "support/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quobrin::test {

Picture::Picture(const FrameDescriptor& descriptor) : frame(descriptor) {
  for (int plane = 0; plane < 3; ++plane) {
    for (ptrdiff_t y = 0; y < height(plane); ++y) {
      // Rows are copied one by one because a stride may exceed the width, so a plane ends up as
      // width * height bytes without padding.
      const uint8_t* row = frame.planes[plane] + y * frame.strides[plane];
      samples[plane].insert(samples[plane].end(), row, row + width(plane));
    }
  }
}

std::ostream& operator<<(std::ostream& out, const Picture& picture) {
  return out << picture.width() << 'x' << picture.height() << " #" << std::hex << Crc32({&picture, 1}) << std::dec;
}

uint32_t Crc32(std::span<const Picture> pictures) {
  uint32_t crc = ~0U;
  for (const Picture& picture : pictures) {
    for (const Bytes& plane : picture.samples) {
      for (const uint8_t sample : plane) {
        crc ^= sample;
        // The reflected CRC-32: the polynomial is xored in just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1) * 0xEDB88320;
      }
    }
  }
  return ~crc;
}

double Psnr(std::span<const uint8_t> samples, std::span<const uint8_t> reference) {
  if (samples.size() != reference.size()) return 0;
  int64_t squares = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int64_t error = samples[i] - reference[i];
    squares += error * error;
  }
  // Two empty spans end here too, before the division by zero.
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // If every sample is off by 1, this is 10 * log10(65025), about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(samples.size()) / static_cast<double>(squares));
}

double WorstPsnr(std::span<const Picture> pictures, std::span<const uint8_t> rawReference) {
  double worst = std::numeric_limits<double>::infinity();
  for (const Picture& picture : pictures) {
    for (const Bytes& plane : picture.samples) {
      if (plane.size() > rawReference.size()) return 0;
      worst = std::min(worst, Psnr(plane, rawReference.first(plane.size())));
      rawReference = rawReference.subspan(plane.size());
    }
  }
  // Bytes left over mean that pictures are missing, which counts as a mismatch.
  return rawReference.empty() ? worst : 0;
}

std::vector<uint64_t> Times(std::span<const Picture> pictures) {
  std::vector<uint64_t> times;
  for (const Picture& picture : pictures) times.push_back(picture.frame.timestamp.time);
  return times;
}

}  // namespace quobrin::test
