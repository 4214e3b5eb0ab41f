#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rvg2/deblock.h"
#include "rvg2/model.h"
#include "rvg2/output.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

rvg2::Rvg2Frame MakeFrame(const Image& image, const Bytes& quants) {
  rvg2::Rvg2Frame frame{.header = {.size = {image.width, image.height}}};
  rvg2::AllocateSamples(frame.samples, frame.header.size);
  for (int plane = 0; plane < 3; ++plane)
    CopyPlane(frame.samples[plane], image.samples[plane].data(), image.Width(plane));
  for (const uint8_t quant : quants) frame.macroblocks.push_back({.quant = quant});
  return frame;
}

TEST(Rvg2PostFilter, FollowsTheRunningQuantiserAndCropsAfterSmoothing) {
  Random random;
  rvg2::Rvg2PostFilter filter;
  for (int round = 0; round < 40; ++round) {
    const Image image(16 * random.Between(3, 6), 16 * random.Between(3, 5),
                      [&](int, int, int) { return random.Between(90, 104); });
    Bytes quants(image.Macroblocks());
    for (uint8_t& quant : quants) quant = static_cast<uint8_t>(random.OneIn(1 + round % 8) ? random.Between(1, 31) : 0);
    const int defaultQuant = random.Between(1, 31);

    const rvg2::PictureSize visible{image.width - 4 * random.Between(0, 3), image.height - 4 * random.Between(0, 3)};
    rvg2::Rvg2OutputPicture out;
    out.Allocate(visible);
    filter.Smooth(out.planes, MakeFrame(image, quants).samples.planes(), {quants, image.width / 16, defaultQuant});

    const Image whole = Smoothed(image, quants, defaultQuant);
    ASSERT_EQ(
        Image(visible.width, visible.height, [&](int plane, int x, int y) { return *out.planes[plane].At(x, y); }),
        Image(visible.width, visible.height, MovedBy(whole, {})));
  }
}

TEST(Rvg2Deblocking, ChoosesEachEdgesStrength) {
  // Steps of 16 between the macroblocks of a row make d = 6. The sample after an edge goes down by 6 from strength 6,
  // by 2 at strength 4, and not at all up to strength 3.
  const Image image(64, 32, [](int plane, int x, int) { return 100 + 16 * (x / (plane == 0 ? 16 : 8)); });
  const auto changes = [&](const Bytes& quants, int defaultQuant, int plane, int set = 0, bool modified = false) {
    rvg2::Rvg2Frame frame = MakeFrame(image, quants);
    frame.header.options.modifiedQuantisation = modified;
    rvg2::Deblocker(rvg2::kRvg2DeblockStrengthSets[set]).Deblock(frame.samples.planes(), frame, defaultQuant);
    std::vector<int> result;
    for (int edge = 1; edge < 4; ++edge) {
      const int x = edge * rvg2::MacroblockSizeIn(plane);
      result.push_back(image.At(plane, x, 0) - *frame.samples[plane].At(x, 0));
    }
    return result;
  };
  // The macroblock after the edge counts, or else the one before it.
  EXPECT_THAT(changes({12, 8, 0, 0, 0, 0, 0, 0}, 0, kY), ElementsAre(2, 2, 0));
  // With a default, an edge between uncoded macroblocks repeats the last one, column by column.
  EXPECT_THAT(changes({0, 0, 0, 0, 0, 0, 8, 0}, 12, kCb), ElementsAre(6, 6, 2));
  EXPECT_THAT(changes({12, 12, 12, 8, 0, 0, 0, 0}, 0, kCr, 0, true), ElementsAre(4, 4, 2));
  EXPECT_THAT(changes({12, 12, 20, 8, 0, 0, 0, 0}, 0, kY, 3), ElementsAre(2, 6, 0));
}

}  // namespace
}  // namespace quobrin::test
