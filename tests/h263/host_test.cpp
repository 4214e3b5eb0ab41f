// Both decoders as a host sees them: real clips, scale modes, times, information and probing.

#include <gmock/gmock.h>

#include "support/test_host.h"

namespace quobrin::test {
namespace {

struct ClipCase {
  const char* format;
  std::string name;
  const char* extension;

  Clip Load() const { return LoadClip("h263/" + name + extension); }
};

const ClipCase kClips[] = {
    {"h263", "annexes", ".h263"}, {"h263", "fine", ".h263"}, {"h263", "sorenson", ".ivf"}, {"mp43", "mp43", ".ivf"}};

// The inverse DCTs differ in their rounding, and the differences add up over the inter pictures.
TEST(H263Host, ClipsEndInTheReferencePicture) {
  for (const ClipCase& clip : kClips) {
    const Pictures pictures = DecodeClip(clip.format, clip.Load());
    ASSERT_EQ(pictures.size(), 8U) << clip.name;
    EXPECT_GT(WorstPsnr(std::span(pictures).last(1), LoadFile("h263/" + clip.name + ".yuv")), 50) << clip.name;
  }
}

}  // namespace
}  // namespace quobrin::test
