/*
 * Checks the H.263 side of the "rvg2" decoder with hand-written bit strings, from headers and
 * vectors to PB, B and layered pictures, resampling and recovery from damage. A test usually sends
 * an intra picture of a mosaic, then a picture whose coded macroblocks are spelled out, and
 * compares the result with the same mosaic moved or averaged by a model in the test. The Rvg2Tcoef
 * tests skip the decoder: ReadBlock writes events as bits and runs the coefficient reader on them,
 * and Expected computes what must come back. Vectors are in half samples throughout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/dsp/resample.h"
#include "rvg2/residual.h"
#include "rvg2/syntax.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// The second macroblock of the second row.
constexpr int kMiddle = 5;

// Six INTRADC codes of 85.
const std::string kGreyBlocks = "01010101 01010101 01010101 01010101 01010101 01010101";

// Options default to 0, without B pictures, so references are not held back for reordering. The
// conversion to Image drops the times; tests that need them call DecodeClip themselves.
std::vector<Image> Decode(const std::vector<Packet>& packets, uint32_t options = 0, int width = kWidth,
                          int height = kHeight) {
  const Pictures pictures = DecodeClip("rvg2", {RealVideoHeader(kRvg2FormatH263, options, width, height), packets});
  return {pictures.begin(), pictures.end()};
}

// H.263 G.5: the backward prediction counts where it lies wholly in the P macroblock.
Image::Rule PbPrediction(const Image& before, Motion forward, const Image& after, Motion backward) {
  // Both images are captured by reference and must outlive the rule; the vectors are copied.
  return [=, &before, &after](int plane, int x, int y) {
    const int size = plane == 0 ? 16 : 8;
    const Motion shift = plane == 0 ? backward : ChromaMotion(backward);
    const auto inside = [size](int at, int by) {
      // Positions count in half samples from the macroblock's corner, up to its last whole sample.
      // With a backward vector of (-6, 5), 2 * x - 6 >= 0 leaves luma columns from 3 on and 2 * y
      // + 5 <= 30 leaves rows up to 12. Outside these the forward prediction stands alone.
      return 2 * (at % size) + by >= 0 && 2 * (at % size) + by <= 2 * size - 2;
    };
    const int first = before.Moved(plane, x, y, forward);
    return inside(x, shift.x) && inside(y, shift.y) ? (first + after.Moved(plane, x, y, backward)) / 2 : first;
  };
}

// Two scenes: 64x48 behind extended headers, and 128x96 behind baseline ones for tests of baseline
// syntax. Images are declared before the packets and images made from them, as that is the order
// of initialisation.
class Rvg2H263 : public testing::Test {
 protected:
  const Image scene = Mosaic(kWidth, kHeight, 1);
  const Packet intra = MakePacket({WithIntra(PlusPicture({}), scene)});
  const Image moved = scene.With(kMiddle, MovedBy(scene, {9, -6}));

  const Image wide = Mosaic(128, 96, 2);
  const Packet wideIntra = MakePacket({WithIntra(BaselinePicture(0, "00000").Put("0"), wide)});
};

TEST(Rvg2Clips, AgreeWithAnotherDecoderUpToThePostFilter) {
  for (const std::string name : {"rvg2/annexes", "rvg2/groups", "rvg2/g2"}) {
    const Pictures pictures = DecodeClip("rvg2", LoadClip(name + ".ivf"));
    // Stops here on a short clip, since the next line indexes the fifth picture.
    ASSERT_EQ(pictures.size(), 8U) << name;
    // One picture is compared, and by PSNR instead of equality, so small differences pass.
    EXPECT_GT(WorstPsnr({&pictures[4], 1}, LoadFile(name + ".yuv")), 47) << name;
  }
}

TEST_F(Rvg2H263, SkipsStuffingAnAspectRatioAndSupplementalInformation) {
  // A coded macroblock flag and the macroblock type that means stuffing. The decoder must then
  // read the flag anew for the same address: once before a macroblock that is not coded, and twice
  // before one with a vector.
  const std::string stuffing = "0 0000 0000 1";
  const PlusHeader header{
      .tr = 1,
      .type = kP,
      .extendedAspect = true,
      .supplement = "1 1110 0010 1 00000000 0 11111111  1 1100 0011 1 00000000 1 00000100 1 00000000"};
  BitWriter bits;
  // Two bytes that begin no picture, so the start code has to be searched for.
  bits.Put(0xABCD, 16);
  // The init-statement keeps the writer alive while its bytes are walked. Copying them whole keeps
  // the picture aligned to bytes after the prefix.
  for (const BitWriter picture =
           With(PlusPicture(header), {{2, stuffing + "1"}, {kMiddle, stuffing + stuffing + Inter({9, -6})}});
       const uint8_t byte : picture.bytes()) {
    bits.Put(byte, 8);
  }
  EXPECT_THAT(Decode({intra, MakePacket({bits})}), ElementsAre(Smoothed(scene), Smoothed(moved)));
}

TEST_F(Rvg2H263, BaselineVectorsWrapUnlessTheyAreUnrestricted) {
  // Macroblock 1 adds -30 to the predicted -30. Restricted, -60 leaves the range and wraps by 64
  // to 4; unrestricted, it stays. Macroblock 2 then adds -10, and both ways end at -6: 4 - 10
  // directly, and -60 - 10 = -70 after wrapping by 64.
  for (const bool unrestricted : {false, true}) {
    const BitWriter bits = With(BaselinePicture(1, unrestricted ? "11000" : "10000").Put("0"),
                                {{0, Inter({-30, 3})}, {1, Inter({-30, 0})}, {2, Inter({-10, 0})}}, 0, 48);
    const Image expected = wide.With(0, MovedBy(wide, {-30, 3}))
                               .With(1, MovedBy(wide, {unrestricted ? -60 : 4, 3}))
                               .With(2, MovedBy(wide, {-6, 3}));
    EXPECT_EQ(Decode({wideIntra, MakePacket({bits})}, 0, 128, 96).at(1), Smoothed(expected));
  }
}

TEST_F(Rvg2H263, OverlappingReachesMacroblocksThatAreNotCodedButNotIntraOnes) {
  // The four vectors' medians are (0, 0), (0, 0), (2, 0) and (2, 1), and their sum makes (2, 0) for chroma.
  const Coded coded = {{kMiddle, "0 010 11" + Mvd({9, -6}) + Mvd({2, 3}) + Mvd({-3, 1}) + Mvd({4, 0})},
                       {9, "0 00011 0011" + kGreyBlocks}};
  // The vectors are the medians plus the differences, such as (2, 0) + (-3, 1) = (-1, 1) for the
  // third block. Elsewhere the vector is zero, also for positions outside the picture, where it
  // equals the edge block's own and so changes nothing.
  const auto vectorOf = [](int x, int y) {
    const Motion kVectors[2][2] = {{{9, -6}, {2, 3}}, {{-1, 1}, {6, 1}}};
    return x / 16 == 1 && y / 16 == 1 ? kVectors[y / 8 % 2][x / 8 % 2] : Motion();
  };
  const Image overlapped(kWidth, kHeight, [&](int plane, int x, int y) {
    if (plane != 0) return scene.Moved(plane, x, y, {x / 8 == 1 && y / 8 == 1 ? 4 : 0, 0});
    // The upper left quarters of H.263 figures F.3 and F.4.
    const int kVertical[4][4] = {{2, 2, 2, 2}, {1, 1, 2, 2}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    const int kHorizontal[4][4] = {{2, 1, 1, 1}, {2, 2, 1, 1}, {2, 2, 1, 1}, {2, 2, 1, 1}};
    // Folds the block onto its upper left quarter, since the weights are symmetric.
    const int u = std::min(x % 8, 7 - x % 8), v = std::min(y % 8, 7 - y % 8);
    const int besideX = x % 8 < 4 ? x - 8 : x + 8;
    // In the lower half of the lower blocks a block's own vector stands in for the one below, as
    // H.263 does not use the macroblock underneath. So intra macroblock 9 has no influence on the
    // one above it.
    const int besideY = y % 16 >= 12 ? y : y % 8 < 4 ? y - 8 : y + 8;
    const int own = scene.Moved(0, x, y, vectorOf(x, y));
    // Written as differences from the own prediction, whose weight is thus 8 less the other two: 4
    // at a corner of the block. The 4 added before the division rounds.
    return (8 * own + kVertical[v][u] * (scene.Moved(0, x, y, vectorOf(x, besideY)) - own) +
            kHorizontal[v][u] * (scene.Moved(0, x, y, vectorOf(besideX, y)) - own) + 4) /
           8;
  });
  EXPECT_EQ(Decode({intra, MakePacket({With(PlusPicture({1, kP, "F"}), coded)})}).at(1),
            Smoothed(overlapped.With(9, Flat(85))));

  // Beside an intra macroblock and the picture's edges, a block's own vector is all there is.
  const Coded corner = {{0, Inter({9, -6})}, {1, "0 00011 0011" + kGreyBlocks}, {4, "0 00011 0011" + kGreyBlocks}};
  // With 1 and 4 intra and the other two sides outside the picture, macroblock 0 must come out as
  // if it were not overlapped at all.
  EXPECT_EQ(Decode({intra, MakePacket({With(PlusPicture({1, kP, "F"}), corner)})}).at(1),
            Smoothed(scene.With(0, MovedBy(scene, {9, -6})).With(1, Flat(85)).With(4, Flat(85))));
}

TEST_F(Rvg2H263, DquantAndEscapedLevelsScaleTheResidual) {
  // DQUANT 11 adds 2 and 01 takes 2 away, kept within 1 to 31: 9 becomes 11, and 9 * 11 / 8 rounds
  // to 12, while 31 and 1 stay. With annex T, 11 takes 31 to 26, where luma gains 233 / 8 = 29,
  // and chroma has a smaller quantiser, 14, that gives 125 / 8 = 16. The longer form sets the
  // quantiser itself to 1; its level is 6 * 32 + 8 = 200, so 401 / 8 makes 50.
  const struct {
    std::string_view annexes;
    int quant;
    std::string dquant, level;
    int luma, cb;  // What the DC adds: (2 * level + 1) * quantiser / 8, less 1 / 8 if that is even.
  } kCases[] = {{"", 9, "11", "00000100", 12, 12},
                {"", 31, "11", "11111100", -35, -35},
                {"", 1, "01", "00101000", 10, 10},
                {"T", 31, "11", "00000100", 29, 16},
                {"T", 9, "0 00001", "10000000 01000 000110", 50, 50}};
  const Image grey(kWidth, kHeight, Flat(85));
  for (const auto& each : kCases) {
    // An escape, LAST, a run of 0 and then the level: a block with nothing but its DC. It is used
    // twice, for the first luma block and for Cb.
    const std::string block = "0000011 1 000000" + each.level;
    const BitWriter bits = With(PlusPicture({.tr = 1, .type = kP, .annexes = each.annexes, .quant = each.quant}),
                                {{0, "0 0000110 1011" + each.dquant + Mvd({}) + block + block}});
    const Image picture = Decode({MakePacket({WithIntra(PlusPicture({}), grey)}), MakePacket({bits})}).at(1);
    EXPECT_EQ(picture.At(0, 1, 1), 85 + each.luma) << &each - kCases;
    EXPECT_EQ(picture.At(1, 1, 1), 85 + each.cb) << &each - kCases;
  }
}

// One coded coefficient of a block: a TCOEF code with its sign, or an escape where the list has no code.
struct TcoefEvent {
  // Zeros skipped before the coefficient, so it lands run + 1 places after the one before.
  int run;
  int level;  // Signed; beyond 127 in magnitude an escape takes the extended form of annex T.
  bool last;
};

// The two bit counts leave out the reader's starting offset. They must agree when a block ends
// properly, which shows that the reader took neither too few bits nor too many.
struct TcoefResult {
  BlockResult result;
  std::vector<std::pair<int, int>> coefficients;  // Raster position and dequantised level.
  int64_t bitsRead;
  int64_t bitsWritten;  // Those of the events.
};

// Writes `events` as H.263 table 16 or table I.2 spell them, then `tail`, and reads them back from a reader that
// starts `offset` bits into the data.
TcoefResult ReadBlock(std::span<const VlcCode> list, std::span<const TcoefEvent> events, bool advancedIntra, int quant,
                      int offset, std::string_view tail = "") {
  BitWriter writer;
  // Shifts the codes against byte boundaries, to reach the reader's handling of partial bytes.
  writer.Put(0, offset);
  for (const TcoefEvent& event : events) {
    const int magnitude = std::abs(event.level);
    const auto code = std::find_if(list.begin(), list.end(), [&](const VlcCode& each) {
      return each.value == RunLevel::Pack(event.run, magnitude, event.last);
    });
    // A magnitude of 0 goes to the escape whatever the list holds, as the tests need it as an
    // error.
    if (code != list.end() && magnitude != 0) {
      writer.Put(code->bits, code->length).PutFlag(event.level < 0);
      continue;
    }
    // Put takes the low bits of a negative level, which gives its two's complement. The value -128
    // is reserved to announce the extended form, so a level of -128 has to use that form itself.
    writer.Put("0000011").PutFlag(event.last).Put(event.run, 6);
    if (magnitude < 128) {
      writer.Put(event.level, 8);
    } else {
      // Eleven bits, low five first. For -1000, which is 1048 modulo 2048, these are 24 and then
      // 32.
      writer.Put(-128, 8).Put(event.level, 5).Put(event.level >> 5, 6);
    }
  }
  // Taken before the tail and padding, which are not part of the block.
  const int64_t written = static_cast<int64_t>(writer.position()) - offset;
  // The zeros give the reader data to look ahead into after the last code.
  writer.Put(tail).Put(0, 64);
  BitReader bits(writer.bytes());
  bits.Skip(offset);
  // A block has at most 64 coefficients, so there is room to spare. The reader moves `end` past
  // what it wrote, and that range is read back below.
  std::vector<rvg2::Rvg2CoefficientEntry> pool(128);
  rvg2::Rvg2CoefficientEntry* end = pool.data();
  const auto dequantiser = advancedIntra ? TabledDequantiser::AdvancedIntra(quant) : TabledDequantiser::Ordinary(quant);
  const BlockResult result = rvg2::Rvg2DecodeTcoef(bits, advancedIntra ? kFastIntraTcoef : kFastTcoef,
                                                   rvg2::kPlaced<kZigzagScan>, 0, dequantiser, end);
  TcoefResult read{result, {}, bits.Position() - offset, written};
  for (const auto* entry = pool.data(); entry != end; ++entry)
    read.coefficients.emplace_back(entry->Raster(), entry->level);
  return read;
}

// What H.263 6.2.1 and annex I make of the events, up to the first that leaves the block.
std::vector<std::pair<int, int>> Expected(std::span<const TcoefEvent> events, bool advancedIntra, int quant) {
  std::vector<std::pair<int, int>> expected;
  // One before the first place, so that a run of 0 lands on place 0.
  int place = -1;
  for (const TcoefEvent& event : events) {
    place += event.run + 1;
    if (place > 63) break;
    // Ordinary blocks get (2 * level + 1) * quant, less 1 if the quantiser is even: level 2 at
    // quantiser 8 makes 39. Advanced intra blocks get 2 * quant * level, 32 in the same case.
    const int magnitude = 2 * quant * std::abs(event.level) + (advancedIntra ? 0 : quant - (quant % 2 == 0));
    // The sign is applied before clipping, as the range is not symmetric. Level 100 at quantiser
    // 31 would be 6231 and becomes 2047.
    expected.emplace_back(kZigzagScan[place], std::clamp(event.level < 0 ? -magnitude : magnitude, -2048, 2047));
  }
  return expected;
}

TEST(Rvg2Tcoef, ReadsEveryCodeOfBothListsWithItsSignAndEndsAtLast) {
  for (const bool advancedIntra : {false, true}) {
    const std::span<const VlcCode> list =
        advancedIntra ? std::span<const VlcCode>(kAdvancedIntraTcoefCodes) : std::span<const VlcCode>(kTcoefCodes);
    for (const VlcCode& code : list) {
      // Negative values mark entries that are no run and level.
      if (code.value < 0) continue;
      const RunLevel event = RunLevel::Unpack(code.value);
      for (const bool negative : {false, true}) {
        const int level = negative ? -event.level : event.level;
        // A code that does not end the block is followed by one that does, with the longest run that still fits.
        std::vector<TcoefEvent> events{{event.run, level, event.last}};
        // The first coefficient is at place `run`, so a run of 62 - run puts the second at 63, the
        // last place of the block.
        if (!event.last) events.push_back({62 - event.run, 1, true});
        // Quantiser 5 for one sign and 6 for the other, so both the odd and the even rule are met.
        const int quant = 5 + negative;
        // The offset varies with the code's length, and the ones in the tail are not part of the
        // block: reading into them would upset the count of bits.
        const TcoefResult read = ReadBlock(list, events, advancedIntra, quant, code.length % 8, "1111");
        ASSERT_EQ(read.result, BlockResult::kOk) << advancedIntra << " " << code.bits;
        ASSERT_EQ(read.coefficients, Expected(events, advancedIntra, quant)) << advancedIntra << " " << code.bits;
        ASSERT_EQ(read.bitsRead, read.bitsWritten) << advancedIntra << " " << code.bits;
      }
    }
  }
}

TEST(Rvg2Tcoef, ReadsLongBlocksEscapesAndStopsAtErrors) {
  using enum BlockResult;
  // Sixty-four coefficients, which take several refills, with the long codes and escapes among them.
  std::vector<TcoefEvent> full;
  // Runs of 0 fill every place, signs alternate and levels go from 1 to 12. Just the coefficient
  // at 63 has LAST.
  for (int i = 0; i < 64; ++i) full.push_back({0, (i % 2 == 0 ? 1 : -1) * (1 + i % 12), i == 63});
  full[5].level = 100;    // Escaped, and clipped at quantiser 31.
  full[9].level = -1000;  // Annex T's extended escape.
  full[17].level = -128;  // Likewise.
  // Places add up as run + 1: three runs of 26 give 26, 53 and 80, so the third is too long, and
  // 30 followed by 40 gives 71. A single run of 63 still fits. On an error the coefficients before
  // it must remain.
  const struct {
    std::vector<TcoefEvent> events;
    BlockResult result;
  } kCases[] = {
      {full, kOk},
      {{{0, 1, false}, {40, 3, true}}, kOk},  // An escape with LAST and a long run.
      {{{26, 1, false}, {26, 1, false}, {26, 1, false}}, kTooLong},
      {{{30, 1, false}, {40, 1, true}}, kTooLong},  // LAST does not save a coefficient past the end.
      {{{63, 1, true}}, kOk},
  };
  for (const auto& each : kCases) {
    for (const int quant : {4, 31}) {
      const TcoefResult read = ReadBlock(kTcoefCodes, each.events, false, quant, 3);
      EXPECT_EQ(read.result, each.result) << &each - kCases;
      EXPECT_EQ(read.coefficients, Expected(each.events, false, quant)) << &each - kCases;
      if (each.result == kOk) {
        EXPECT_EQ(read.bitsRead, read.bitsWritten) << &each - kCases;
      }
    }
  }
  // An escaped level of 0, and bits that begin no code.
  EXPECT_EQ(ReadBlock(kTcoefCodes, {{{0, 2, false}, {3, 0, false}}}, false, 8, 0).result, kBadCode);
  // The good coefficient before the bad code is kept, and the reader must not take the zeros for
  // an escape or an end.
  const TcoefResult invalid = ReadBlock(kTcoefCodes, {{{0, 2, false}}}, false, 8, 0, "000000000000 1");
  EXPECT_EQ(invalid.result, kBadCode);
  EXPECT_EQ(invalid.coefficients.size(), 1u);
}

TEST_F(Rvg2H263, AnAdvancedIntraDcStopsAtZero) {
  // At quantiser 8 the first block's level of -100 would take 1024 to -576. The second adds 25 to the first.
  BitWriter bits = PlusPicture({.annexes = "I", .quant = 8});
  // Both levels are scaled by 2 * 8. The second block is predicted from the 0 at which the first
  // one stopped, so it gets 25 * 16 = 400, and 400 / 8 = 50. Predicted from -576 it would have
  // been -176, and so black.
  bits.Put("1 0 0100").Put("0000011 1 000000").Put(-100, 8).Put("0000011 1 000000").Put(25, 8);
  for (int address = 1; address < kMacroblocks; ++address) bits.Put("1 0 0011");
  const Image picture = Decode({MakePacket({bits})}).at(0);
  EXPECT_EQ(picture.At(0, 2, 2), 0);
  // Column 12 is in the second luma block; column 2 above is in the first.
  EXPECT_EQ(picture.At(0, 12, 2), 50);
}

// The vector (9, -6) scaled by 1 / 3 is (3, -2), and the B part's difference (0, 1) makes the
// forward vector (3, -1). Backward, -1 - (-6) gives 5 vertically, and horizontally, without a
// difference, -2 * 9 / 3 gives -6. Level 1 at quantiser 8 is 3 * 8 - 1 = 23, and 23 / 8 rounds to
// 3.
TEST_F(Rvg2H263, APbFrameGivesBothPicturesWithTheirTimes) {
  // TRB is 1 of 3, and DBQUANT doubles the quantiser to 8. The one coefficient of the B part, 23, adds 3 to Cr.
  const BitWriter bits = With(BaselinePicture(3, "10001").Put("001 11 0"),
                              {{9, "0 1 11 000001 11" + Mvd({9, -6}) + Mvd({0, 1}) + "0111 0"}}, 0, 48);
  const Pictures pictures =
      DecodeClip("rvg2", {RealVideoHeader(kRvg2FormatH263, 0, 128, 96), {wideIntra, MakePacket({bits}, 100)}});

  const Image p = wide.With(9, MovedBy(wide, {9, -6}));
  const Image::Rule prediction = PbPrediction(wide, {3, -1}, p, {-6, 5});
  const Image b = wide.With(9, [&](int plane, int x, int y) { return prediction(plane, x, y) + (plane == 2 ? 3 : 0); });
  EXPECT_THAT(pictures, ElementsAre(Smoothed(wide), Smoothed(b), Smoothed(p)));
  // Both pictures come from the packet at 100 ms. The B part is two ticks of 1001 / 30000 s
  // earlier, 66 ms when cut to whole ones.
  EXPECT_THAT(Times(pictures), ElementsAre(0, 34, 100));
}

// The B part lies halfway between its references. Macroblock 1 adds (1, 0) to its left neighbour's
// (4, 2). Macroblock 9 is intra in the P picture but still sends a vector for the B part: (8, 4)
// halves to (4, 2) forward and (-4, -2) backward. Macroblock 3 has the backward mode and equals
// the P picture, so `b` starts from `p` and needs no change there.
TEST_F(Rvg2H263, ImprovedPbFramesHaveThreeModes) {
  const Coded coded = {{0, "0 1 110 11" + Mvd({}) + Mvd({4, 2})},
                       {1, "0 1 110 11" + Mvd({}) + Mvd({1, 0})},  // Its forward vector is predicted from the left.
                       {3, "0 00011 11110 0011" + kGreyBlocks},    // Intra and backward: no vector.
                       {9, "0 00011 0 0011" + Mvd({8, 4}) + kGreyBlocks}};
  const Image p = scene.With(3, Flat(85)).With(9, Flat(85));
  const Image b = p.With(0, MovedBy(scene, {4, 2}))
                      .With(1, MovedBy(scene, {5, 2}))
                      .With(9, PbPrediction(scene, {4, 2}, p, {-4, -2}));
  EXPECT_THAT(Decode({intra, MakePacket({With(PlusPicture({2, kImprovedPb}), coded)})}),
              ElementsAre(Smoothed(scene), Smoothed(b), Smoothed(p)));
}

TEST_F(Rvg2H263, BPicturesAreReorderedAndScaleDirectVectorsExactly) {
  // Forward, backward and bidirectional macroblocks with vectors of their own. Macroblock 5 is
  // left out, so it scales its reference's (9, -6) by 1 / 3 and -2 / 3 to (3, -2) and (-6, 4),
  // without the loss that the G2 syntax has.
  const Coded coded = {
      {0, "0 100" + Mvd({3, 1})}, {2, "0 010" + Mvd({-5, 30})}, {11, "0 00100" + Mvd({1, 1}) + Mvd({-31, -20})}};
  const Image b = moved.With(0, MovedBy(scene, {3, 1}))
                      .With(2, MovedBy(moved, {-5, 30}))
                      .With(kMiddle, Mean(MovedBy(scene, {3, -2}), MovedBy(moved, {-6, 4})))
                      .With(11, Mean(MovedBy(scene, {1, 1}), MovedBy(moved, {-31, -20})));
  const Packet p = MakePacket({With(PlusPicture({3, kP}), {{kMiddle, Inter({9, -6})}})}, 1100);
  const Packet bPacket = MakePacket({With(PlusPicture({1, kB}), coded)}, 1101);
  const Packet last = MakePacket({With(PlusPicture({5, kP}), {})}, 1170);
  const Pictures pictures =
      DecodeClip("rvg2", {RealVideoHeader(kRvg2FormatH263, kBPicturesOption), {intra, p, bPacket, last}});
  EXPECT_THAT(pictures, ElementsAre(Smoothed(scene), Smoothed(b), Smoothed(moved), Smoothed(moved)));
  // Times follow reference packets and go back by TR: 1100 - 66 = 1034 for the B picture and 1170
  // - 66 = 1104 for the reference sent at 1100. The last one, released by the end of the stream,
  // gets 1 ms more than its packet.
  EXPECT_THAT(Times(pictures), ElementsAre(0, 1034, 1104, 1171));

  // Unannounced, the first B picture comes too late, but those after it find their reference held back.
  EXPECT_EQ(Decode({intra, p, bPacket, last, MakePacket({With(PlusPicture({4, kB}), {})})}).size(), 4U);
}

// Those that ask for what the decoder lacks are refused in so many words, the damaged ones not.
TEST_F(Rvg2H263, RefusedPicturesLeaveTheReferencesAlone) {
  // Each header goes between a still picture of TR 2 and a moving one of TR 4. The B pictures with
  // TR 0 and 3 fail because they do not lie between the references at 0 and 2.
  const struct {
    PlusHeader header;
    bool unserved;
  } kRefused[] = {{{1, kP, "E"}, true},
                  {{1, kP, "N"}, true},
                  {{1, kP, "Q"}, true},
                  {{1, kP, "R"}, true},
                  {{1, kP, "C"}, true},
                  {{1, 6}, false},
                  {{1, 7}, false},
                  {{.tr = 1, .type = kP, .width = 28}, false},
                  {{.tr = 1, .type = kP, .quant = 0}, false},
                  {{.tr = 1, .type = kB, .width = 48}, false},
                  {{.tr = 1, .type = kB, .layer = 0}, false},
                  {{.tr = 1, .type = kB, .referenceLayer = 2}, true},
                  {{.tr = 0, .type = kB}, false},
                  {{.tr = 3, .type = kB}, false},
                  {{.tr = 2, .type = kEi, .layer = 2}, true},
                  {{.tr = 1, .type = kP, .resampling = "00 0 1111 1111 1111 1111 1111 1111 1111 1111 00"}, false}};
  const Packet still = MakePacket({With(PlusPicture({2, kP}), {})});
  const Packet moving = MakePacket({With(PlusPicture({4, kP}), {{kMiddle, Inter({9, -6})}})});
  const Image shown = Smoothed(scene);
  for (const auto& c : kRefused) {
    // `moving` has to come out as `scene` with one macroblock moved, which it would not if the
    // refused picture had replaced a reference.
    const std::vector<Packet> packets = {intra, still, MakePacket({With(PlusPicture(c.header), {})}), moving};
    EXPECT_THAT(Decode(packets, kBPicturesOption), ElementsAre(shown, shown, Smoothed(moved))) << &c - kRefused;
    TestHost host("rvg2", RealVideoHeader(kRvg2FormatH263, kBPicturesOption));
    ASSERT_EQ(host.Open(), S_OK);
    host.Play(packets);
    // The product is the flag for features that are not supported and 0 for damaged pictures, so a
    // missing flag fails as much as a needless one.
    EXPECT_EQ(host.reportedFlags, c.unserved * uint32_t{kDecodeRefused}) << &c - kRefused;
  }
  // A P picture before the first intra picture and a B picture after a single reference both lack
  // what they are predicted from, which leaves the intra picture.
  EXPECT_THAT(Decode({still, intra, MakePacket({With(PlusPicture({1, kB}), {})})}, kBPicturesOption),
              ElementsAre(shown));
}

// All three pictures have TR 0 and all must be shown, so an equal TR does not mark a repeated
// picture here.
TEST_F(Rvg2H263, AnIntraPictureThatRepeatsTheTrIsShown) {
  const Image other = Mosaic(kWidth, kHeight, 3);
  const Packet p = MakePacket({With(PlusPicture({0, kP}), {{kMiddle, Inter({9, -6})}})});
  EXPECT_THAT(Decode({MakePacket({WithIntra(PlusPicture({}), other)}), intra, p}),
              ElementsAre(Smoothed(other), Smoothed(scene), Smoothed(moved)));
}

// By the common resampler, which has tests of its own.
Image Resampled(Image image, int width, int height, const RprWarp& warp, const RprFill& fill, int rounding) {
  const auto view = [](Image& of) {
    RprPicture picture{.width = of.width, .height = of.height};
    for (int i = 0; i < 3; ++i) picture.planes[i] = {of.samples[i].data(), of.Width(i), of.Width(i), of.Height(i)};
    return picture;
  };
  Image result(width, height, Flat(0));
  Resample(view(image), view(result), warp, fill, rounding);
  return result;
}

TEST_F(Rvg2H263, ReferencesAreWarpedOrScaledAndPicturesLeaveAtTheOpenedSize) {
  // The top left corner moves by (3, -2) and the top right by 1 more; what is uncovered gets a colour.
  const PlusHeader warping{
      .tr = 1, .type = kP, .resampling = "11  01100 00110  000 1  1 1  1 1  00 11110000 1 00001111 1 01010101"};
  EXPECT_EQ(Decode({intra, MakePacket({With(PlusPicture(warping), {})})}).at(1),
            Smoothed(Resampled(scene, kWidth, kHeight, {3, 4, -2, -2}, {RprFillMode::kColor, {240, 15, 85}}, 0)));

  // Six macroblocks make up 48x32. The order below matters: the reference is scaled down for
  // prediction, the result is smoothed at its own size, and then it is scaled up to the size the
  // decoder was opened with.
  const Packet smaller = MakePacket({With(PlusPicture({.tr = 1, .type = kP, .width = 48, .height = 32}), {}, 0, 6)});
  EXPECT_EQ(Decode({intra, smaller}).at(1),
            Resampled(Smoothed(Resampled(scene, 48, 32, {}, {}, 0)), kWidth, kHeight, {}, {}, 0));
}

TEST_F(Rvg2H263, EiAndEpPicturesRefineThePictureOfTheirTr) {
  // Twice the size, and one upward macroblock whose Cb block gains 11 / 8.
  const BitWriter ei =
      With(PlusPicture({.type = kEi, .width = 128, .height = 96, .layer = 1}), {{0, "0 010 0011 0111 0"}}, 0, 48);
  // Rounding is 1 for this enlargement and 0 in the tests above. The coefficient of 11 adds 11 /
  // 8, rounded to 1, to the Cb plane of macroblock 0.
  const Image doubled = Resampled(scene, 128, 96, {}, {}, 1);
  EXPECT_EQ(Decode({intra, MakePacket({ei})}, 0, 128, 96).at(1),
            Smoothed(doubled.With(0, [&](int plane, int x, int y) { return doubled.At(plane, x, y) + (plane == 1); })));

  const Image base = Mosaic(kWidth, kHeight, 4);
  // Upward prediction uses `base`, the picture of the same TR; forward prediction uses `scene`,
  // the one before. Macroblock 1 is upward, 2 averages both without a vector, and 5 averages both
  // with its own forward vector. The rest are not coded and repeat `scene`.
  const Coded coded = {{1, "0 010"}, {2, "0 00010"}, {kMiddle, "0 00011 0 0011" + Mvd({9, -6})}};
  const Image expected = scene.With(1, MovedBy(base, {}))
                             .With(2, Mean(MovedBy(base, {}), MovedBy(scene, {})))
                             .With(kMiddle, Mean(MovedBy(base, {}), MovedBy(scene, {9, -6})));
  EXPECT_EQ(Decode({intra, MakePacket({WithIntra(PlusPicture({1}), base)}),
                    MakePacket({With(PlusPicture({.tr = 1, .type = kEp, .layer = 1}), coded)})})
                .at(2),
            Smoothed(expected));
}

// Start code, group number, frame ID and quantiser. With 17 bits for the start code and 5 for the
// number, number 0 reads as the start of a picture and 31 as the end of the sequence.
BitWriter GobHeader(int number, int quant = 4) { return BitWriter().Put(1, 17).Put(number, 5).Put("00").Put(quant, 5); }

TEST_F(Rvg2H263, DecodingResumesAtTheNextGroupThatMakesSense) {
  const Image other = Mosaic(kWidth, kHeight, 5);
  // The first segment breaks off within its group, and the second is of no use.
  for (const BitWriter& useless : {GobHeader(3), GobHeader(31), GobHeader(0), GobHeader(1, 0)}) {
    const Image picture =
        Decode({intra, MakePacket({WithIntra(PlusPicture({1}), other, 0, 2).Put(0, 32), WithIntra(useless, other, 4, 8),
                                   WithIntra(GobHeader(2), other, 8, 12)})})
            .at(1);
    // The samples lie in macroblocks 1, 5 and 9: decoded before the damage, carried by the useless
    // segment, and decoded after the good header of group 2.
    EXPECT_EQ(picture.At(0, 20, 4), other.At(0, 20, 4));
    EXPECT_NE(picture.At(0, 28, 20), other.At(0, 28, 20));
    EXPECT_EQ(picture.At(0, 20, 44), other.At(0, 20, 44));
  }
}

TEST_F(Rvg2H263, ATrailerStandsInForALostHeaderAndLostGroups) {
  const auto decode = [&](uint32_t entryCount, size_t misalignment) {
    // A picture start code and TR, but then 11 where H.263 requires 10, so the header cannot be
    // used.
    BitWriter bits = BitWriter().Put(0x20, 22).Put(0, 8).Put("11").Put(0, 32);
    // In bits, not bytes, and taken right before the start code of group 1, whose first macroblock
    // is 8.
    const auto slice = static_cast<uint32_t>(bits.position());
    bits = With(bits.Put(1, 17).Put("00001 00 00100"), {{9, Inter({9, -6})}}, 8, 48).AlignWith(false);
    while (bits.bytes().size() % 4 != misalignment) bits.Put(0, 8);
    // Measured after padding and before the trailer. With a misalignment of 1 the trailer starts
    // off a multiple of 4 bytes.
    const auto payload = static_cast<uint32_t>(bits.bytes().size());
    // A lost slice and a good one, then the trailer of a P picture of 128x96 with TR 1.
    for (const uint32_t word : {1U, 0U, 0U, 0U, 0U, slice, 0U, 0U, 0U, 0U, QUOBRIN_FOURCC('H', '2', '6', '3'), payload,
                                entryCount, 0x0101U}) {
      // The writer puts the highest bit first, so swapping the bytes stores the words in
      // little-endian order.
      bits.Put(__builtin_bswap32(word), 32);
    }
    return Decode({wideIntra, MakePacket({bits})}, 0, 128, 96);
  };
  const std::vector<Image> pictures = decode(2, 0);
  ASSERT_EQ(pictures.size(), 2U);
  const Image expected = Smoothed(wide.With(9, MovedBy(wide, {9, -6})));
  // Row 26 is in group 1, which arrived, and well below the lost group 0, whose concealment is not
  // under test.
  for (int x = 0; x < 128; ++x) EXPECT_EQ(pictures[1].At(0, x, 26), expected.At(0, x, 26));
  // With a misplaced trailer, or a count far beyond what the packet holds, the trailer is not
  // used. The damaged picture is then lost and the intra picture alone comes out.
  EXPECT_EQ(decode(2, 1).size(), 1U);
  EXPECT_EQ(decode(0x10000002, 0).size(), 1U);
}

}  // namespace
}  // namespace quobrin::test
