/*
 * Checks steps that come before any sample is decoded: reading Exp-Golomb codes, cutting a byte
 * stream into NAL units, mapping macroblocks to slice groups and counting picture order. Each test
 * hands one of them a small or hand-made input and compares the result with known values. Only the
 * Exp-Golomb test takes its bits from the stream writer; the others fill in bytes or decoder
 * structures themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "h264/nal_collector.h"
#include "h264/picture_order.h"
#include "h264/syntax/exp_golomb.h"
#include "h264/syntax/slice_groups.h"
#include "stream_writer.h"

namespace quobrin::test {
namespace {

using namespace h264;
using testing::ElementsAre;

TEST(H264ExpGolomb, ReadsCodesOfAnyLength) {
  // 65534 and 65535 lie on either side of a step in code length, from 31 bits to 33, and
  // UINT32_MAX - 1 has the longest code here, 63 bits.
  const uint32_t values[] = {0, 1, 2, 65534, 65535, 1 << 24, UINT32_MAX - 1};
  BitWriter writer;
  for (const uint32_t value : values) PutUe(writer, value);
  PutUe(PutUe(writer, 1), UINT32_MAX - 1);
  BitReader bits(writer.bytes());
  for (const uint32_t value : values) EXPECT_EQ(H264ReadUe(bits), value);
  EXPECT_EQ(H264ReadSe(bits), 1);
  EXPECT_EQ(H264ReadSe(bits), -INT32_MAX);
  // The codes are used up here. UINT32_MAX then stands for no value, as the largest code read
  // above gives one less.
  EXPECT_EQ(H264ReadUe(bits), UINT32_MAX);
}

// A slice that is decoded later keeps its unit's bytes while the collector gathers the next units, one of them large.
TEST(H264NalCollector, KeepsAUnitThatIsStillHeld) {
  const std::vector<uint8_t> large(3 << 20, 0x5A);
  std::vector<uint8_t> stream = {0, 0, 1, 0x65, 0xAA, 0, 0, 3, 1, 0xBB, 0, 0, 1, 0x41};
  stream.insert(stream.end(), large.begin(), large.end());
  stream.insert(stream.end(), {0, 0, 1, 0x41, 0xCC, 0xDD, 0, 0, 1, 0x41, 0xEE});

  NalCollector collector;
  uint32_t consumed = 0;
  const auto next = [&] {
    collector.H264ResetNalUnit();
    // The last unit has no start code after it, so extraction alone does not finish it and the end
    // of the stream has to close it.
    EXPECT_TRUE(collector.H264ExtractNalUnit(stream, consumed) || collector.CloseAtEndOfStream());
    return collector.unit();
  };
  const NalUnit first = next();
  EXPECT_EQ(first.type, NalType::kIdrSlice);
  EXPECT_THAT(first.payload, ElementsAre(0xAA, 0, 0, 1, 0xBB));
  EXPECT_TRUE(std::ranges::equal(next().payload, large));
  const NalUnit small = next();
  EXPECT_THAT(next().payload, ElementsAre(0xEE));
  EXPECT_THAT(small.payload, ElementsAre(0xCC, 0xDD));
  EXPECT_THAT(first.payload, ElementsAre(0xAA, 0, 0, 1, 0xBB));
}

// The maps were worked out by hand from clause 8.2.2, for 3x3 macroblocks with four in an evolving group.
TEST(H264SliceGroups, MapsFollowTheirTypes) {
  using enum SliceGroupMapType;
  // In the foreground case the rectangles overlap: group 0 starts at macroblock 4, in the middle,
  // and wins there over group 1, which spans 0 to 4. Its other corner, 98, lies in column 2 far
  // below the map, so the rectangle has to stop at the last row.
  const std::pair<SliceGroups, std::string_view> cases[] = {
      {{.count = 2, .type = kInterleaved, .runLengthMinus1 = {1, 2}}, "001110011"},
      {{.count = 3, .type = kDispersed}, "012120012"},
      {{.count = 3, .type = kForeground, .topLeft = {4, 0}, .bottomRight = {98, 4}}, "112100200"},
      {{.count = 2, .type = kBoxOut}, "001001111"},
      {{.count = 2, .type = kBoxOut, .changeDirection = true}, "111100100"},
      {{.count = 2, .type = kRasterScan, .changeDirection = true}, "111110000"},
      {{.count = 2, .type = kWipe}, "001011011"},
  };
  H264Sps sps;
  sps.widthInMbs = sps.heightInMapUnits = 3;
  sps.frameMbsOnly = true;
  for (const auto& [groups, expected] : cases) {
    const SliceHeader slice = {.sps = std::make_shared<H264Sps>(sps),
                               .pps = std::make_shared<H264Pps>(H264Pps{.sliceGroups = groups}),
                               .sliceGroupChangeCycle = 4};
    std::string map;
    for (const uint8_t group : H264BuildSliceGroupMaps(slice)) map += static_cast<char>('0' + group);
    EXPECT_EQ(map, expected);
  }
  // Eight entries cannot cover nine macroblocks, nor can a run of 9 + 1 fit into them.
  EXPECT_FALSE(SliceGroupsFit({.count = 2, .type = kExplicit, .explicitMap = Bytes(8)}, sps));
  EXPECT_FALSE(SliceGroupsFit({.count = 2, .type = kInterleaved, .runLengthMinus1 = {9}}, sps));
}

TEST(H264PictureOrder, CountsOnWhereTheCodedNumbersWrap) {
  H264Sps sps;
  sps.log2MaxFrameNum = sps.log2MaxPocLsb = 4;
  sps.offsetForRefFrame = {2, 4};
  sps.offsetForNonRefPic = -1;
  const PictureIdentity pictures[] = {{.idr = true, .reference = true},
                                      {.reference = true, .frameNum = 8, .pocLsb = 8},
                                      {.reference = true, .frameNum = 15, .pocLsb = 14},
                                      {.reference = true, .frameNum = 0, .pocLsb = 1},
                                      {.reference = false, .frameNum = 1, .pocLsb = 15}};
  const auto countsOfType = [&](int type) {
    sps.pocType = type;
    H264PocState state;
    std::vector<int32_t> counts;
    for (const PictureIdentity& picture : pictures) {
      counts.push_back(state.H264ComputePoc(sps, picture, false).Of(kFrame));
    }
    return counts;
  };
  // With 4 bits the numbers wrap at 16: an lsb of 1 after 14 is 17, and 15 after that is nearer as
  // 15 than as 31.
  EXPECT_THAT(countsOfType(0), ElementsAre(0, 8, 14, 17, 15));
  // The offsets 2 and 4 add 6 for every two reference frames: frame 8 gives 4 * 6 = 24. A
  // frame_num of 0 after 15 counts as 16, for 8 * 6 = 48, and the last picture, not a reference,
  // takes one off.
  EXPECT_THAT(countsOfType(1), ElementsAre(0, 24, 44, 48, 47));
  EXPECT_THAT(countsOfType(2), ElementsAre(0, 16, 30, 32, 33));
}

}  // namespace
}  // namespace quobrin::test
