// H.263 and Sorenson syntax that encoders seldom write, in pictures made by hand.

#include <gmock/gmock.h>

#include "h263/headers.h"
#include "h263/model.h"
#include "h263/stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

Pictures Decode(std::initializer_list<BitWriter> pictures) { return DecodeClip("h263", ClipOf(pictures)); }

// A header that is accepted must end exactly where its bits do.
Status Parse(h263::H263PictureHeader& header, const std::string& text, bool sorenson = false) {
  const BitWriter out = StartPicture(sorenson).Put(text);
  BitReader bits(out.bytes());
  const Status status = h263::ParsePictureHeader(header, bits);
  // The position is compared only on success, since a refused header may stop anywhere.
  if (status == S_OK) {
    EXPECT_EQ(bits.Position(), static_cast<int64_t>(out.position())) << text;
  }
  return status;
}

const std::string kPlus = "10 000 111 ";
const std::string kQcifPlus = kPlus + "001 010 00000000000 1000 ";
// The 000 after kPlus says that size and modes are left out, so such a header depends on the one
// parsed before it.
const std::string kSameModes = kPlus + "000 001 000 001 0 ";

TEST(H263Headers, GiveSizeAndAspect) {
  const std::string custom = kPlus + "001 110 00000100000 1000 000 000 001 0 ";
  // A custom width is coded as width / 4 - 1 and a height as height / 4: 001010111 is 87, so 88 x
  // 4 = 352, and 001001000 is 72, so 288. Aspect code 1111 is followed by its two numbers, here 3
  // and 7. The spare bytes at the end of some headers must be read over.
  const struct {
    std::string text;
    bool sorenson;
    std::array<int, 4> expected;
  } cases[] = {
      {"10 111 100 0 0 010 00100 0 1 11111111 1 11111111 0", false, {704, 576, 12, 11}},
      {kQcifPlus + "000 000 001 0 00100 1 00000000 1 00000000 0", false, {176, 144, 12, 11}},
      {custom + "0101 001010111 1 001001000 00100 0", false, {352, 288, 40, 33}},
      {custom + "1111 000000000 1 000000001 00000011 00000111 00100 0", false, {4, 4, 3, 7}},
      {"000 11001000 10010110 00 0 00100 1 00000000 1 00000000 0", true, {200, 150, 1, 1}},
      {"101 01 1 00100 0", true, {320, 240, 1, 1}},
  };
  for (const auto& test : cases) {
    h263::H263PictureHeader header;
    ASSERT_EQ(Parse(header, test.text, test.sorenson), S_OK) << test.text;
    EXPECT_EQ((std::array{header.size.width, header.size.height, header.pixelAspect.width, header.pixelAspect.height}),
              test.expected);
    EXPECT_EQ(header.quantiser, 4);
  }
}

TEST(H263Headers, AreRefusedWhenUnsupportedOrMalformed) {
  // DEC_E_NOT_SUPPORTED is for features that this decoder does not offer, DEC_E_BAD_BITSTREAM for
  // the malformed rest. The sub-bitstream flag gives the first in an extended header and the
  // second in a plain one.
  const std::pair<std::string, Status> cases[] = {
      {"10 000 010 0 0 100 00100 0 0", DEC_E_NOT_SUPPORTED},                              // Arithmetic coding.
      {"10 000 010 1 0 001 00100 0 0", DEC_E_NOT_SUPPORTED},                              // PB frame.
      {kQcifPlus + "001 010 001 0 00100 0", DEC_E_NOT_SUPPORTED},                         // Reduced resolution.
      {kQcifPlus + "011 000 001 0 00100 0", DEC_E_NOT_SUPPORTED},                         // B picture.
      {kQcifPlus + "000 000 001 1 00100 0", DEC_E_NOT_SUPPORTED},                         // Sub-bitstream.
      {kPlus + "001 010 00000010000 1000 000 000 001 0 00100 0", DEC_E_NOT_SUPPORTED},    // Slices.
      {"11 000 010 0 0 000 00100 0 0", DEC_E_BAD_BITSTREAM},                              // H.261.
      {"10 000 000 0 0 000 00100 0 0", DEC_E_BAD_BITSTREAM},                              // Format 0.
      {"10 000 010 0 0 000 00100 1 0", DEC_E_BAD_BITSTREAM},                              // Sub-bitstream.
      {"10 000 010 0 0 000 00100 0 1", DEC_E_BAD_BITSTREAM},                              // Cut short.
      {kQcifPlus + "110 000 001 0 00100 0", DEC_E_BAD_BITSTREAM},                         // Reserved type.
      {kPlus + "001 110 00000000000 1000 000 000 001 0 0110 1111", DEC_E_BAD_BITSTREAM},  // Reserved aspect.
  };
  for (const auto& [text, status] : cases) {
    h263::H263PictureHeader header;
    EXPECT_EQ(Parse(header, text), status) << text;
  }
}

TEST(H263Headers, KeepWhatALaterOneLeavesOut) {
  h263::H263PictureHeader header;
  // A custom clock and unlimited vectors. Of CPCFC, ETR and UUI, only ETR comes again.
  ASSERT_EQ(Parse(header, kPlus + "001 010 11000000000 1000 000 000 001 0 0 1111111 11 1 00100 0"), S_OK);
  ASSERT_EQ(Parse(header, kSameModes + "11 00101 0"), S_OK);
  EXPECT_EQ(header.size.width, 176);
  EXPECT_EQ(header.options.vectorRange, VectorRange::kUnlimited);
  // In 0 1111111 the first bit picks a factor of 1000 and the rest a divisor of 127: 1,800,000 /
  // (1000 x 127) = 1800 / 127. The second header does not repeat it, so the value must have been
  // kept.
  EXPECT_EQ(header.modes.frameRate.numerator, 1800U);
  EXPECT_EQ(header.modes.frameRate.denominator, 127U);

  EXPECT_EQ(Parse(header, kPlus + "001 010 00010000000 1000 000 000 001 0 00100 0"), DEC_E_NOT_SUPPORTED);
  // The refused mode is kept as well, so a header that leaves the modes out is refused in its
  // turn.
  EXPECT_EQ(Parse(header, kSameModes + "00101 0"), DEC_E_NOT_SUPPORTED);
}

// A level becomes quantiser x (2 x |level| + 1), less 1 if the quantiser is even, and is clipped:
// 31 x 255 gives 2047. DQUANT 11 adds 2 but stops at 31, so 30 leads to 93. With kModifiedQuant,
// Cb uses 15 where luma uses 31, which gives 45; the change 1 1 takes 31 to 26, which gives 77,
// and 0 10101 sets 21, which gives 63.
TEST(H263Syntax, InterCoefficientsAreDequantised) {
  const std::string luma = "1 1011 ";         // Block 0.
  const std::string cb = "0010 11 ";          // Block 4.
  const std::string changed = "011 1011 ";    // Block 0, and DQUANT.
  const std::string escape = "1 1 0000011 ";  // After the zero vector.
  // After the mark 10000000, the longer level of kModifiedQuant has its 5 low bits first: 01100
  // and 001001 make 300, hence 601. With kAlternativeVlc, runs that would pass coefficient 63 make
  // the decoder read the same bits as intra codes, here levels 21, -21 and 10 at quantiser 5. In a
  // Sorenson escape the first bit picks a level of 7 or 11 bits.
  const struct {
    Header header;
    std::string bits;
    int block;
    Coefficients expected;
  } cases[] = {
      {{.quantiser = 4}, luma + "1 1 10 0 0111 1", 0, {{0, 11}, {1, -11}}},
      {{.quantiser = 1}, luma + escape + "1 000010 10000000", 0, {{8, -257}}},
      {{.quantiser = 31}, luma + escape + "1 111111 01111111", 0, {{63, 2047}}},
      {{.quantiser = 30}, changed + "11 1 1 0111 0", 0, {{0, 93}}},
      {{.quantiser = 1, .modes = kModifiedQuant}, luma + escape + "1 000000 10000000 01100 001001", 0, {{0, 601}}},
      {{.quantiser = 31, .modes = kModifiedQuant}, cb + "1 1 10 0 0111 0", 4, {{0, 45}, {1, 45}}},
      {{.quantiser = 31, .modes = kModifiedQuant}, changed + "1 1 1 1 0111 0", 0, {{0, 77}}},
      {{.quantiser = 3, .modes = kModifiedQuant}, changed + "0 10101 1 1 0111 0", 0, {{0, 63}}},
      // Run 1 and level 6 six times over, in the longest codes, which outlast what the bit cache holds at once.
      {{.quantiser = 1},
       luma + "1 1 000001010000 0 000001010000 0 000001010000 0 000001010000 0 000001010000 0 000001010000 0 0111 0",
       0,
       {{1, 13}, {16, 13}, {2, 13}, {10, 13}, {24, 13}, {25, 13}, {18, 3}}},
      // As inter codes these are runs of 26, 26 and 40.
      {{.quantiser = 5, .modes = kAlternativeVlc},
       luma + "1 1 000001010111 0 000001010111 1 000001011111 0",
       0,
       {{0, 215}, {1, -215}, {8, 105}}},
      {{.syntax = Syntax::kSorenson, .quantiser = 1}, luma + escape + "0 1 000000 1000000", 0, {{0, -129}}},
      {{.syntax = Syntax::kSorenson, .quantiser = 1}, luma + escape + "1 1 000001 00100101100", 0, {{1, 601}}},
  };
  for (auto test : cases) {
    SCOPED_TRACE(test.bits);
    test.header.type = 1;
    // In the inter picture, 0 000000001 is a stuffing code with its own coded bit. It must be read
    // over without counting as a macroblock.
    const Pictures pictures =
        Decode({IntraPicture(test.header), PutHeader(test.header).Put("0 000000001 0" + test.bits)});
    ASSERT_EQ(pictures.size(), 2U);
    ExpectBlock(pictures[1], test.block, 128, test.expected);
  }
}

TEST(H263Syntax, AdvancedIntraPredictsFromAboveUnlessAGobBegins) {
  for (const bool gob : {false, true}) {
    // The scale for Cb is 2 x 13 = 26, and the DC is made odd. The first macroblock has 1024 + 3 x
    // 26 = 1102, so 1103, and an AC of 26. The second adds 26 to the 1103 above it and inherits
    // the AC. After a GOB header nothing above may be used, so it starts from 1024 again: 1050,
    // made 1051.
    BitWriter out = PutHeader({.height = 32, .quantiser = 20, .modes = kAdvancedIntra | kModifiedQuant});
    // Cb alone, whose quantiser is 13: levels 3 and 1 with DC prediction, then 1 with prediction from above.
    out.Put("000000001 010 0 0011 1110 0 0111 0");
    if (gob) PutGobHeader(out, 1, 20, true);
    const Pictures pictures = Decode({out.Put("010 10 0011 0111 0")});
    ASSERT_EQ(pictures.size(), 1U);
    ExpectBlock(pictures[0], 4, 0, {{0, 1103}, {1, 26}});
    ExpectBlock(pictures[0], 4, 0, gob ? Coefficients{{0, 1051}} : Coefficients{{0, 1129}, {1, 26}}, 1);
  }
}

TEST(H263Syntax, VectorsArePredictedAndKeptInRange) {
  enum Gob { kNone, kAligned, kUnaligned };
  const Header plus = {.width = 32, .height = 32};
  const Header extended = {Syntax::kSubQcif, 1, 128, 96, 4, kUnlimitedVectors};
  // In the first case macroblock 1 gets 30 + 5 = 35, which wraps by 64 to -29. Macroblock 2 takes
  // the median of zero on its left, (30, 3) above and (-29, 7) above right, which is (0, 3). A GOB
  // header hides the row above, so the prediction there is the left vector alone. In a single
  // column, left and above right are both outside and count as zero. The extended range goes on to
  // 60, but 70 wraps to 6.
  const struct {
    Header header;
    Gob gob;
    std::vector<Vector> differences;
    std::vector<Vector> expected;
  } cases[] = {
      {plus, kNone, {{30, 3}, {5, 4}, {0, 0}, {1, 1}}, {{30, 3}, {-29, 7}, {0, 3}, {1, 4}}},
      {plus, kAligned, {{9, 3}, {5, 4}, {-1, 0}, {-1, 1}}, {{9, 3}, {14, 7}, {-1, 0}, {-2, 1}}},
      {plus, kUnaligned, {{9, 3}, {5, 4}, {-1, 0}, {-1, 1}}, {{9, 3}, {14, 7}, {-1, 0}, {-2, 1}}},
      {{.height = 48}, kNone, {{4, 6}, {1, 0}}, {{4, 6}, {1, 0}, {0, 0}}},
      {extended, kNone, {{30, -30}, {30, -30}, {10, -10}}, {{30, -30}, {60, -60}, {6, -6}}},
  };
  // The case is copied because its header has to become that of an inter picture.
  for (auto test : cases) {
    SCOPED_TRACE(testing::Message() << "width " << test.header.width << ", GOB " << test.gob);
    test.header.type = 1;
    BitWriter out = PutHeader(test.header);
    for (int index = 0; index < MacroblockCount(test.header); ++index) {
      if (index == 2 && test.gob != kNone) PutGobHeader(out, 1, 4, test.gob == kAligned);
      const bool coded = index < std::ssize(test.differences);
      out.PutFlag(!coded);
      if (coded) {
        out.Put("1 11").PutCode(kMvdCodes, test.differences[index].x).PutCode(kMvdCodes, test.differences[index].y);
      }
    }
    // The skipped picture at the end shows that the moved one was read to its end and that
    // decoding goes on behind it.
    const Pictures pictures = Decode({IntraPicture(test.header, false), out, SkippedPicture(test.header)});
    ASSERT_EQ(pictures.size(), 3U);
    for (int i = 0; i < std::ssize(test.expected); ++i) ExpectMoved(pictures[1], pictures[0], i, test.expected[i]);
  }
}

TEST(H263Syntax, UnlimitedVectorsMayLeaveThePictureButTheirCodeMustEnd) {
  const Header header = {.type = 1, .width = 32, .modes = kUnlimitedVectors};
  // (1, 1) with its extra bit, then a difference of (-128, 0).
  const BitWriter moved = PutHeader(header).Put("0 1 11 000 000 1  0 1 11 0 01010101010101 10 1");
  // The run of ones keeps saying that more bits of the number follow. Such a code must be given
  // up, and its picture with it, so three pictures go in and two come out.
  const BitWriter endless = PutHeader(header).Put("1 0 1 11 0").Put(-1, 60).Put("00 1");
  const Pictures pictures = Decode({IntraPicture(header, false), moved, endless});
  ASSERT_EQ(pictures.size(), 2U);
  ExpectMoved(pictures[1], pictures[0], 0, {1, 1});
  ExpectMoved(pictures[1], pictures[0], 1, {-127, 1});
}

TEST(H263Syntax, ABadPictureIsSkippedAndKeepsTheReference) {
  const Header header = {.type = 1, .width = 32};
  // In contrast to MP43, the skipped picture after a bad one still decodes. It must equal the
  // intra picture, which shows that nothing of the bad picture got into the reference.
  const BitWriter bad[] = {
      PutHeader(header).Put("1"),                                              // Ends early.
      PutHeader(header).Put("1 0 1 000001 1"),                                 // CBPY.
      PutHeader(header).Put("1 0 1 11 00000000000 11 1"),                      // MVD.
      PutHeader(header).Put("1 0 1 1011 1 1 000000000 111"),                   // TCOEF.
      PutHeader(header).Put("1 0 1 1011 1 1 10 0 0000011 1 111111 00000001"),  // 65 coefficients.
      SkippedPicture({.width = 48}),                                           // Not the size of the reference.
      StartPicture(),
  };
  for (const BitWriter& picture : bad) {
    const Pictures pictures = Decode({IntraPicture(header, false), picture, SkippedPicture(header)});
    ASSERT_EQ(pictures.size(), 2U) << &picture - bad;
    EXPECT_EQ(pictures[1], pictures[0]);
  }
}

// Both widths take 255 macroblocks, so the limit is on the width as written and not on the rounded
// one. Sorenson syntax is used since it can write 4079, which is no multiple of 4.
TEST(H263Syntax, SidesStayBelow4080) {
  EXPECT_EQ(Decode({IntraPicture({.syntax = Syntax::kSorenson, .width = 4079})}).size(), 1U);
  EXPECT_EQ(Decode({IntraPicture({.syntax = Syntax::kSorenson, .width = 4080})}).size(), 0U);
}

TEST(H263Syntax, ASizeChangeDropsTheReferenceEvenIfThePictureFails) {
  // The first picture has no reference and gives nothing. The bare header of 64 by 64 fails, but
  // the small reference is gone by then, so the skipped picture after it gives nothing either. The
  // small and the large intra picture remain.
  const Header large = {.width = 64, .height = 64};
  const Pictures pictures =
      Decode({SkippedPicture({}), IntraPicture({}), PutHeader(large), SkippedPicture(large), IntraPicture(large)});
  ASSERT_EQ(pictures.size(), 2U);
  EXPECT_EQ(pictures[1].width(), 64);
  EXPECT_EQ(pictures[1].frame.codingType, 0U);
}

}  // namespace
}  // namespace quobrin::test
