// MS-MPEG4 version 3 syntax that ffmpeg's encoder does not write, and the handling of whole frames.

#include <gmock/gmock.h>

#include "common/msmpeg4_codes.h"
#include "h263/model.h"
#include "h263/stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// A slice code above 22 gives the number of slices, code - 22: 23 is one and 24 is two. The tests
// expect 21 and 22 to act as one slice.
constexpr int kOneSlice = 23;

// The pictures use the third coefficient tables. For inter blocks those are the codes of H.263.
const std::string kEscape = "0000011 ";

Clip FramesOf(std::initializer_list<BitWriter> frames, uint32_t width = 16, uint32_t height = 16) {
  Clip clip = ClipOf(frames);
  // The frames do not carry their size, so the decoder can learn it only from the clip's header.
  clip.header.width = width;
  clip.header.height = height;
  return clip;
}

BitWriter IntraHeader(int quantiser, int sliceCode = kOneSlice) {
  return BitWriter().Put("00").Put(quantiser, 5).Put(sliceCode, 5).Put("11 11 0");
}

BitWriter InterHeader(int quantiser = 4) { return BitWriter().Put("01").Put(quantiser, 5).Put("1 11 0 0"); }

// Only Cr may have AC codes.
BitWriter& PutIntraMb(BitWriter& out, const std::array<int, 6>& dcDifferences, const std::string& crCodes = "") {
  // The lowest bit of the pattern stands for Cr, the last block, so the index is 1 with AC codes
  // and 0 without. The "0" after it turns AC prediction off.
  out.PutCode(msmpeg4::kIntraCbpTable.codes, !crCodes.empty()).Put("0");
  for (int block = 0; block < 6; ++block) {
    const int difference = dcDifferences[block];
    const auto codes = (block < 4 ? msmpeg4::kDcTableSet[0].luma : msmpeg4::kDcTableSet[0].chroma).codes;
    const int magnitude = std::abs(difference);
    // From 119 upwards the magnitude follows the escape code in 8 bits. A sign bit comes after it
    // in both forms, except for a difference of 0, which has none.
    magnitude < 119 ? out.PutCode(codes, magnitude) : out.PutCode(codes, kEscapeCode).Put(magnitude, 8);
    if (difference != 0) out.PutFlag(difference < 0);
  }
  return out.Put(crCodes);
}

BitWriter IntraFrame(const std::array<int, 6>& dcDifferences = {}, const std::string& crCodes = "") {
  BitWriter out = IntraHeader(4);
  return PutIntraMb(out, dcDifferences, crCodes);
}

BitWriter& PutInterMb(BitWriter& out, Vector difference, int pattern = 0) {
  // The first "0" says that the macroblock is not skipped. The vector is written with the escape
  // code, as two 6-bit numbers offset by 32, so each part of the difference must lie in -32..31.
  out.Put("0").PutCode(msmpeg4::kPMbTable.codes, msmpeg4::kInterMacroblock | pattern);
  return out.PutCode(msmpeg4::kMvTableSet[0].codes, kEscapeCode).Put(difference.x + 32, 6).Put(difference.y + 32, 6);
}

BitWriter InterFrame(Vector vector, int quantiser = 4, const std::string& blockCodes = "") {
  BitWriter out = InterHeader(quantiser);
  // 0x20 marks block 0 as the only coded one, so `blockCodes` must hold the events of exactly that
  // block.
  return PutInterMb(out, vector, blockCodes.empty() ? 0 : 0x20).Put(blockCodes);
}

TEST(Mp43, InterEventsAndTheirEscapes) {
  // A level becomes quantiser x (2 x |level| + 1), less 1 if the quantiser is even: at 10, levels
  // 1, 2, 3 and 4 give 29, 49, 69 and 89. In the last case the first event ends at coefficient 1,
  // and a run of 62 then leads to 64, which wraps to 0.
  const struct {
    int quantiser;
    std::string codes;
    Coefficients expected;
  } cases[] = {
      {10, "10 0 000011001 1", {{0, 29}, {1, -49}}},
      {10, kEscape + "1 0111 0", {{0, 89}}},               // Level 1 + 3.
      {10, kEscape + "01 00000000101 0", {{1, 69}}},       // Level 3 has only run 0, and inter blocks add 1.
      {0, kEscape + "00 1 000010 10000000", {{8, -257}}},  // Quantiser 0 is 1.
      {10, kEscape + "00 0 111111 00000011", {{63, 69}}},  // A full block ends without a mark.
      {10, "110 0" + kEscape + "00 0 111110 00000011", {{0, 69}, {1, 29}}},  // The run wraps.
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.codes);
    const Pictures pictures = DecodeClip("mp43", FramesOf({IntraFrame(), InterFrame({}, test.quantiser, test.codes)}));
    ASSERT_EQ(pictures.size(), 2U);
    ExpectBlock(pictures[1], 0, 128, test.expected);
  }
}

TEST(Mp43, IntraBlocksAddNothingToALongerRunAndMayEscapeTheDc) {
  // The DC level starts from 128 for grey, and 128 - 120 = 8 gives samples of 8. The Cr event has
  // level 3, which is 27 at quantiser 4. Its run stays 0, so it lands on coefficient 1, the first
  // AC one; an inter block would have moved it one further.
  const Pictures pictures = DecodeClip("mp43", FramesOf({IntraFrame({-120}, kEscape + "01 00000000101 0")}));
  ASSERT_EQ(pictures.size(), 1U);
  ExpectBlock(pictures[0], 0, 8, {});
  ExpectBlock(pictures[0], 5, 128, {{1, 27}});
}

TEST(Mp43, SlicesRestartThePredictionOfDcAndVectors) {
  for (const int sliceCode : {21, 22, 24}) {
    SCOPED_TRACE(sliceCode);
    const bool split = sliceCode == 24;
    // At quantiser 31 the scalers are 46 and 25, so grey is level 22 or 41.
    BitWriter intra = IntraHeader(31, sliceCode);
    BitWriter inter = InterHeader();
    // Macroblock 0 raises the DC by 10, and macroblock 2 below it inherits that only within the
    // same slice: level 32 against 22. The vectors of the first row are (30, -5) and (60, -10). In
    // one slice, macroblock 2 takes the median of these and zero, (30, -5), and adds its own
    // difference; in a new slice it starts from zero.
    for (int index = 0; index < 4; ++index) {
      PutIntraMb(intra, {index == 0 ? 10 : 0, 0, 0, index, index == 0 ? 10 : 0});
      PutInterMb(inter, index < 3 ? Vector{30, -5} : Vector{});
    }
    const Pictures pictures = DecodeClip("mp43", FramesOf({intra, inter}, 32, 32));
    ASSERT_EQ(pictures.size(), 2U);
    ExpectBlock(pictures[0], 0, 0, {{0, 46 * (split ? 22 : 32)}}, 1);
    ExpectBlock(pictures[0], 4, 0, {{0, 25 * (split ? 41 : 51)}}, 1);
    ExpectMoved(pictures[1], pictures[0], 2, split ? Vector{30, -5} : Vector{60, -10});
  }
}

TEST(Mp43, VectorsWrapAt64) {
  BitWriter intra = IntraHeader(4);
  BitWriter inter = InterHeader();
  // The sums are (30, -32), (60, -63) and (70, -64). The last leaves the range of -63..63 and
  // wraps by 64 to (6, 0).
  for (const Vector difference : {Vector{30, -32}, Vector{30, -31}, Vector{10, -1}}) {
    PutIntraMb(intra, {9, 5, -7, 3});
    PutInterMb(inter, difference);
  }
  const Pictures pictures = DecodeClip("mp43", FramesOf({intra, inter}, 48));
  ASSERT_EQ(pictures.size(), 2U);
  ExpectMoved(pictures[1], pictures[0], 1, {60, -63});
  ExpectMoved(pictures[1], pictures[0], 2, {6, 0});
}

TEST(Mp43, RoundingAlternatesOnlyIfTheTrailerSaysSo) {
  // The flag is the 17th bit after the macroblocks, so a shorter trailer counts as off. If it is
  // set, the second inter picture alone rounds down. The vector (1, 1) averages four samples,
  // which makes the rounding visible.
  for (const std::string trailer : {"", "11111111", "11111111 11111111 0", "00000000 00000000 1"}) {
    SCOPED_TRACE(trailer);
    const BitWriter moved = InterFrame({1, 1});
    const Pictures pictures =
        DecodeClip("mp43", FramesOf({IntraFrame({0, 9, 5, 2}).Put(trailer), moved, moved, moved}));
    ASSERT_EQ(pictures.size(), 4U);
    for (int i = 1; i < 4; ++i) ExpectMoved(pictures[i], pictures[i - 1], 0, {1, 1}, trailer.ends_with(" 1") && i == 2);
  }
}

TEST(Mp43, ADamagedFrameTakesTheReferenceWithIt) {
  BitWriter intra = IntraHeader(4);
  for (int index = 0; index < 4; ++index) PutIntraMb(intra, {});
  const BitWriter skipped = InterHeader().Put("1111");
  // The damage is an unknown code, an escape inside an escape, and a frame without macroblocks.
  // The skipped frame after it must give no picture, as its reference is gone, so the second of
  // the three pictures is the next intra frame.
  const BitWriter damaged[] = {InterFrame({}, 4, "000000000 1111111"),
                               InterFrame({}, 4, kEscape + "1" + kEscape + "1111"), IntraHeader(4)};
  for (const BitWriter& frame : damaged) {
    const Pictures pictures = DecodeClip("mp43", FramesOf({intra, frame, skipped, intra, skipped}, 32, 32));
    ASSERT_EQ(pictures.size(), 3U) << &frame - damaged;
    EXPECT_EQ(pictures[1].frame.codingType, 0U);
  }
}

TEST(Mp43, AFrameIsConsumedWholeWhetherPushedOrPulled) {
  BitWriter intra = IntraHeader(4);
  for (int index = 0; index < 400; ++index) PutIntraMb(intra, {50, -50, 40, -40, index % 2 == 0 ? 30 : -30});
  Clip clip = FramesOf({intra}, 320, 320);
  ASSERT_GT(clip.packets[0].bytes.size(), 2048U);
  TestHost puller("mp43", clip.header);
  ASSERT_EQ(puller.Open(), S_OK);
  ASSERT_EQ(puller.Pull(clip.packets).size(), 1U);

  // The frame is padded to 600 KiB with zeros. All of it must count as consumed, and the picture
  // must equal the one pulled without the padding.
  clip.packets[0].bytes.resize(600 * 1024);
  TestHost pusher("mp43", clip.header);
  ASSERT_EQ(pusher.Open(), S_OK);
  size_t consumed = 0;
  EXPECT_EQ(pusher.Decode(clip.packets[0], consumed, 0), S_OK);
  EXPECT_EQ(consumed, clip.packets[0].bytes.size());
  EXPECT_EQ(pusher.DecodeOnly({}, kInputEndOfStream), DEC_E_END_OF_DATA);
  pusher.Fetch();
  EXPECT_EQ(pusher.pictures, puller.pictures);
}

TEST(Mp43, OpenFixesTheSizeAndTheHostSetsTheRate) {
  for (const uint32_t width : {0, 16385}) EXPECT_EQ(TestHost("mp43", FramesOf({}, width).header).Open(), E_INVALIDARG);

  const BitWriter skipped = InterHeader().Put("1");
  // 10 by 6 samples take one macroblock, hence a single skip bit. The third frame has a type that
  // gives no picture, yet its 40 ms pass: the times are 0, 40 and 120.
  const Clip clip = FramesOf({IntraFrame(), skipped, BitWriter().Put("10 00100"), skipped}, 10, 6);
  TestHost host("mp43", clip.header);
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(host.SetParam(kParamFrameRate, uint32_t{25}), E_INVALIDARG);
  EXPECT_EQ(host.SetParam(kParamFrameRate, FrameRate{25, 1}), S_OK);
  ASSERT_THAT(Times(host.Play(clip.packets)), ElementsAre(0, 40, 120));
  EXPECT_THAT(host.pictures[0].frame.widths, ElementsAre(10, 5, 5));
  EXPECT_EQ(host.pictures[0].frame.aspectY, 16U);

  StreamInfo info;
  // A rate of 0 is accepted, and the information then shows 30000 again instead of 25.
  EXPECT_EQ(host.SetParam(kParamFrameRate, FrameRate{0, 5}), S_OK);
  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.width, 16U);
  EXPECT_EQ(std::u16string(info.codecName), u"MP43");
  EXPECT_EQ(std::u16string(info.sizeText), u"16p30000");
}

}  // namespace
}  // namespace quobrin::test
