// Pictures as they should be decoded, worked out sample by sample and without the decoder's code.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <vector>

#include "support/picture.h"

namespace quobrin::test {

// In half samples.
struct Motion {
  int x = 0;
  int y = 0;
};

struct Image {
  using Rule = std::function<int(int plane, int x, int y)>;

  Image(int lumaWidth, int lumaHeight, const Rule& rule);
  Image(const Picture& picture);  // Implicit, so that decoded pictures compare with images.

  bool operator==(const Image&) const = default;

  int Width(int plane) const { return plane == 0 ? width : width / 2; }
  int Height(int plane) const { return plane == 0 ? height : height / 2; }
  int Macroblocks() const { return width / 16 * (height / 16); }
  int MacroblockAt(int plane, int x, int y) const;

  // The edges repeat.
  int At(int plane, int x, int y) const;
  // H.263 figure 13. `luma` is scaled down for chroma.
  int Moved(int plane, int x, int y, Motion luma) const;

  // A copy in which one macroblock follows `rule`.
  Image With(int macroblock, const Rule& rule) const;

  int width;
  int height;
  std::array<Bytes, 3> samples;
};

std::ostream& operator<<(std::ostream& out, const Image& image);

Motion ChromaMotion(Motion luma);

// Flat 8x8 blocks of random values, which INTRADC alone codes exactly.
Image Mosaic(int width, int height, uint32_t seed);

Image::Rule Flat(int value);
// The images must outlive these.
Image::Rule MovedBy(const Image& reference, Motion motion);
Image::Rule Mean(const Image::Rule& first, const Image::Rule& second);

// The post filter, by the quantiser of each macroblock. The default suits pictures whose quantisers are all 10 or less.
Image Smoothed(const Image& image, const Bytes& quants = {}, int defaultQuant = 1);

}  // namespace quobrin::test
