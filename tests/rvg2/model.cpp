/*
 * Builds expected pictures from rules, which are functions of plane and position. An Image is
 * filled by calling its rule for each sample. Flat, MovedBy and Mean make rules that combine, so
 * that With can, for instance, place the mean of two moved references in one macroblock. Smoothed
 * runs the post filter in the same way, with a new image for each pass.
 */
#include "rvg2/model.h"

#include <algorithm>
#include <cmath>

#include "support/kernels.h"

namespace quobrin::test {

Image::Image(int lumaWidth, int lumaHeight, const Rule& rule) : width(lumaWidth), height(lumaHeight) {
  // The rule is called plane by plane in raster order. Smoothed depends on this, as its rule
  // carries a quantiser from one sample to the next.
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < Height(plane); ++y) {
      for (int x = 0; x < Width(plane); ++x) samples[plane].push_back(static_cast<uint8_t>(rule(plane, x, y)));
    }
  }
}

Image::Image(const Picture& picture) : width(picture.width()), height(picture.height()), samples(picture.samples) {}

int Image::MacroblockAt(int plane, int x, int y) const {
  const int size = plane == 0 ? 16 : 8;
  return y / size * (width / 16) + x / size;
}

int Image::At(int plane, int x, int y) const {
  return samples[plane][std::clamp(y, 0, Height(plane) - 1) * Width(plane) + std::clamp(x, 0, Width(plane) - 1)];
}

int Image::Moved(int plane, int x, int y, Motion luma) const {
  const Motion motion = plane == 0 ? luma : ChromaMotion(luma);
  int sum = 0;
  // An odd component takes two neighbours, an even one the same sample twice: -3 gives the offsets
  // -2 and -1. Four terms are summed in either case, so a whole motion yields (4a + 2) / 4 = a,
  // and a half one in one direction (a + b + 1) / 2.
  for (const int dy : {motion.y >> 1, (motion.y + 1) >> 1}) {
    for (const int dx : {motion.x >> 1, (motion.x + 1) >> 1}) sum += At(plane, x + dx, y + dy);
  }
  return (sum + 2) / 4;
}

Image Image::With(int macroblock, const Rule& rule) const {
  return {width, height, [&](int plane, int x, int y) {
            return MacroblockAt(plane, x, y) == macroblock ? rule(plane, x, y) : At(plane, x, y);
          }};
}

std::ostream& operator<<(std::ostream& out, const Image& image) {
  out << image.width << 'x' << image.height << ", sums of macroblocks:";
  std::vector<int> sums(image.Macroblocks());
  for (int y = 0; y < image.height / 16 * 16; ++y) {
    for (int x = 0; x < image.width / 16 * 16; ++x) sums[image.MacroblockAt(0, x, y)] += image.At(0, x, y);
  }
  for (const int sum : sums) out << ' ' << sum;
  return out;
}

Motion ChromaMotion(Motion luma) {
  // Chroma has half the resolution, and quarter positions go to the half sample between: 5 becomes
  // 5 / 4 * 2 + 1 = 3, while 4 becomes 2. The sign is set aside, so -5 gives -3.
  const auto halve = [](int v) { return (v < 0 ? -1 : 1) * (std::abs(v) / 4 * 2 + (v % 4 != 0)); };
  return {halve(luma.x), halve(luma.y)};
}

Image Mosaic(int width, int height, uint32_t seed) {
  Random random(seed);
  std::vector<int> values(3 * width * height / 64);
  // Odd values from 21 to 231, which leaves out 0 and 128, the two that INTRADC cannot write as
  // they are.
  for (int& value : values) value = 2 * random.Between(10, 115) + 1;
  return {width, height,
          [&](int plane, int x, int y) { return values[(plane * height + y) / 8 * (width / 8) + x / 8]; }};
}

Image::Rule Flat(int value) {
  return [value](int, int, int) { return value; };
}

Image::Rule MovedBy(const Image& reference, Motion motion) {
  return [&reference, motion](int plane, int x, int y) { return reference.Moved(plane, x, y, motion); };
}

Image::Rule Mean(const Image::Rule& first, const Image::Rule& second) {
  return [=](int plane, int x, int y) { return (first(plane, x, y) + second(plane, x, y)) / 2; };
}

Image Smoothed(const Image& image, const Bytes& quants, int defaultQuant) {
  // The last quantiser seen in each plane, which stands in wherever a macroblock has 0. It is not
  // reset between the passes, so the vertical one starts with what the horizontal one left.
  std::array<int, 3> running = {defaultQuant, defaultQuant, defaultQuant};
  const auto pass = [&](const Image& in, bool vertical) {
    return Image(in.width, in.height, [&](int plane, int x, int y) {
      const int centre = in.At(plane, x, y);
      const int place = vertical ? y : x;
      if (place < 3 || place >= (vertical ? in.Height(plane) : in.Width(plane)) - 3) return centre;

      int& quant = running[plane];
      if (!quants.empty() && quants[in.MacroblockAt(plane, x, y)] != 0) quant = quants[in.MacroblockAt(plane, x, y)];
      const int strength = vertical ? 1 + (quant > 14) + (quant > 28) : 1 + (quant > 10) + (quant > 23) + (quant > 27);
      int pull = 0;
      for (int i = -3; i <= 3; ++i) pull += (vertical ? in.At(plane, x, y + i) : in.At(plane, x + i, y)) - centre;
      const int step = static_cast<int>(std::floor(pull / 8.0));
      // The change grows with the step up to the strength, then shrinks to nothing at twice that,
      // which spares real edges. At strength 3, steps of 2, 3, 4, 5 and 6 change the sample by 2,
      // 3, 2, 1 and 0.
      return centre + (step < 0 ? -1 : 1) * std::max(0, std::abs(step) - std::max(0, 2 * (std::abs(step) - strength)));
    });
  };
  return pass(pass(image, false), true);
}

}  // namespace quobrin::test
