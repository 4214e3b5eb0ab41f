/*
 * Runs the MPEG-4 decoder over whole streams and judges the pictures that come out. The first
 * tests load stored clips and hold the result against stored samples, expected times or their own
 * full-size form. The others describe layers and VOPs as plain structs, let a StreamWriter turn
 * them into bits, and decode those. Many of them need no outside reference: they write the same
 * content in two ways, or with and without damage, and demand equal samples. Where a refusal is
 * expected, a TestHost plays the bytes so that its reported flags can be read.
 */
#include <gtest/gtest.h>

#include "stream_writer.h"

namespace quobrin::test {
namespace {

using enum VopType;
using Kind = MacroblockSyntax::Kind;

// Gathers 16 x 16 luma samples and then 8 x 8 of each chroma plane. It assumes a picture three
// macroblocks wide: index 4 is column 1 of row 1, whose luma starts at (16, 16) and whose chroma
// starts at (8, 8).
Bytes Macroblock(const Picture& picture, int index) {
  Bytes samples;
  for (int plane = 0; plane < 3; ++plane) {
    const int size = plane == 0 ? 16 : 8;
    for (int i = 0; i < size * size; ++i) {
      samples.push_back(picture.At(plane, index % 3 * size + i % size, index / 3 * size + i / size));
    }
  }
  return samples;
}

TEST(Mpeg4Streams, MatchAnIndependentDecoderWithAnyThreadCount) {
  for (const std::string name : {"b-packets", "qpel", "interlaced", "partitioned", "gmc", "reversible"}) {
    const Clip clip = LoadClip("mpeg4/" + name + ".m4v");
    const Pictures pictures = DecodeClip("mpeg4", clip);
    ASSERT_EQ(pictures.size(), 7U) << name;
    // The inverse DCTs round ties apart, which the flat blocks of random syntax meet most often.
    EXPECT_GT(WorstPsnr(std::span(pictures).last(2), LoadFile("mpeg4/" + name + ".yuv")),
              name == "reversible" ? 51 : 56)
        << name;
    for (const uint32_t threads : {2, 5}) EXPECT_EQ(DecodeClip("mpeg4", clip, {.threads = threads}), pictures) << name;
  }
}

// At 25 to the second, every 25th VOP has increment 0 and counts a whole second in its modulo_time_base.
TEST(Mpeg4Streams, KeepTheirOwnTimesAcrossWholeSeconds) {
  const Pictures pictures = DecodeClip("mpeg4", LoadClip("mpeg4/whole-second.m4v"));
  ASSERT_EQ(pictures.size(), 28U);
  for (size_t picture = 0; picture < pictures.size(); ++picture) {
    // In thousandths of a second, picture 25 must be at 1000 and picture 26 at 1040, not back at 0
    // and 40.
    EXPECT_EQ(pictures[picture].frame.timestamp.time, 40 * picture) << picture;
    EXPECT_EQ(pictures[picture].frame.timestamp.timeScale, 1000U);
  }
}

// At half height, the top field has to stand in for the bottom field of an interlaced reference.
TEST(Mpeg4Streams, ReducedSizesResembleTheEvenSamples) {
  for (const auto& [name, floor] : {std::pair<std::string, int>{"b-packets", 29}, {"qpel", 29}, {"interlaced", 23}}) {
    const Clip clip = LoadClip("mpeg4/" + name + ".m4v");
    const Pictures full = DecodeClip("mpeg4", clip);
    for (const DecodeScaleMode mode : {kScaleHalfHeight, kScaleHalfWidth, kScaleHalfBoth}) {
      const int stepX = mode == kScaleHalfHeight ? 1 : 2;
      const int stepY = mode == kScaleHalfWidth ? 1 : 2;
      Bytes even;
      for (const Picture& picture : full) {
        for (int plane = 0; plane < 3; ++plane) {
          for (int y = 0; y < picture.height(plane); y += stepY) {
            for (int x = 0; x < picture.width(plane); x += stepX) even.push_back(picture.At(plane, x, y));
          }
        }
      }
      const Pictures reduced = DecodeClip("mpeg4", clip, {.scaleMode = mode});
      EXPECT_GT(WorstPsnr(reduced, even), floor) << name << mode;
      EXPECT_EQ(DecodeClip("mpeg4", clip, {.threads = 3, .scaleMode = mode}), reduced);
    }
  }
}

// With stuffing, header extensions, global motion, and quantisers that cross the limit of the DC codes.
TEST(Mpeg4Syntax, PartitionsAndReversibleCodesCarryTheSamePictures) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // Starts Random anew from the seed on every call, so all three runs write the same VOPs and
    // differ in nothing but the two layer flags.
    const auto decode = [seed](bool partitioned, bool reversible) {
      StreamWriter stream({.sprite = 2, .warpingPoints = 2, .partitioned = partitioned, .reversible = reversible});
      Random random(seed);
      for (int time = 0; const VopType type : {kI, kP, kS, kS}) {
        VopSyntax vop = RandomVop(type, time++, random);
        if (type == kS) vop.trajectory = {{5, -3}, {2, 1}};
        stream.Vop(vop);
      }
      return stream.Decode();
    };
    const Pictures plain = decode(false, false);
    ASSERT_EQ(plain.size(), 4U);
    EXPECT_EQ(decode(true, false), plain) << seed;
    EXPECT_EQ(decode(true, true), plain) << seed;
  }
}

// The packet starts at quantiser 12, but the first macroblock raises it to 13 with its dquant. It
// must judge the threshold by that 13, so its DC goes among the coefficients. The second returns
// to 12 yet still follows the 13 before it, and the third, following 12, goes back to the separate
// DC code.
TEST(Mpeg4Syntax, TheFirstMacroblockOfAPacketChoosesItsDcCodeByItsOwnQuantiser) {
  VopSyntax vop = UniformVop(kI, 0);
  vop.dcThreshold = 1;
  vop.packets[0].quantiser = 12;
  std::vector<MacroblockSyntax>& macroblocks = vop.packets[0].macroblocks;
  macroblocks[0] = {.kind = Kind::kIntra, .dquant = 1, .dcByVlc = false, .blocks = {{{{0, 7}}}}};
  macroblocks[1] = {.kind = Kind::kIntra, .dquant = -1, .dcByVlc = false};
  macroblocks[2].dc[0] = -9;
  const Picture picture = StreamWriter().Vop(vop).Decode().at(0);
  // The DC scalers are 21 and then 20: (1024 // 21 + 7) * 21 / 8, and (1176 // 20 - 9) * 20 / 8.
  EXPECT_EQ(picture.At(0, 0, 0), 147);
  // Traced through: 1024 // 21 is 49, and 56 * 21 is 1176, or 147 after the division by 8. Then
  // 1176 // 20 is 59, and 50 * 20 is 1000, or 125. The third macroblock starts at column 32.
  EXPECT_EQ(picture.At(0, 32, 0), 125);
}

// Compares a damaged P-VOP with its undamaged twin. An x in the pattern means that the macroblock
// must equal the one at the same place in picture 0, copied without motion; a dot means that it
// must equal the undamaged decode.
TEST(Mpeg4Syntax, LostMacroblocksComeFromTheReferenceAndLeaveItsMotionAlone) {
  Random random;
  const VopSyntax intra = RandomVop(kI, 0, random);
  VopSyntax whole = UniformVop(kP, 3, Kind::kInter);
  for (MacroblockSyntax& macroblock : whole.packets[0].macroblocks) macroblock.vectorDifference = {3, 2};
  // Splits the six macroblocks into a packet of four and one of two. When 2 and 3 are left out,
  // the second packet's vectors must not depend on them.
  whole.packets = {whole.packets[0], whole.packets[0]};
  whole.packets[0].macroblocks.resize(4);
  whole.packets[1].macroblocks.resize(2);
  whole.packets[1].firstMacroblock = 4;

  VopSyntax gap = whole;
  gap.packets[0].macroblocks.resize(2);
  VopSyntax overlong = whole;
  // Two runs of 40 pass the end of a block of 64 coefficients, so the error shows while this block
  // is being read.
  overlong.packets[0].macroblocks[2].blocks[0] = {{40, 1}, {40, 1}, {5, 40}, {0, 1}};
  const struct {
    VolSyntax vol;
    VopSyntax damaged;
    std::string_view lost;
  } kCases[] = {
      {{}, gap, "..xx.."},
      {{.partitioned = true}, gap, "..xx.."},
      {{}, overlong, "..xxxx"},
      {{.partitioned = true}, overlong, "..xxxx"},
      {{.partitioned = true, .reversible = true}, overlong, "..xx.."},
  };
  for (const auto& c : kCases) {
    const Pictures expected = StreamWriter(c.vol).Vop(intra).Vop(whole).Decode();
    const Pictures actual = StreamWriter(c.vol).Vop(intra).Vop(c.damaged).Decode({.threads = 3});
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Macroblock(actual.at(1), i), Macroblock(expected.at(c.lost[i] == 'x' ? 0 : 1), i)) << &c - kCases << i;
    }
  }

  // The first VOP has nothing to take them from.
  VopSyntax cut = intra;
  cut.packets.resize(1);
  for (const DecodeScaleMode scale : {kScaleFull, kScaleHalfBoth}) {
    const Picture grey = StreamWriter().Vop(cut).Decode({.scaleMode = scale}).at(0);
    const int size = scale == kScaleFull ? 1 : 2;
    for (int i = intra.packets[1].firstMacroblock; i < 6; ++i) {
      for (int plane = 0; plane < 3; ++plane) {
        const int side = (plane == 0 ? 16 : 8) / size;
        for (int y = 0; y < side; ++y) {
          for (int x = 0; x < side; ++x) ASSERT_EQ(grey.At(plane, i % 3 * side + x, i / 3 * side + y), 128) << i;
        }
      }
    }
  }

  // A B-VOP that breaks off at its first macroblock must come out as its past reference. It is
  // shown between the intra VOP at time 0 and the P-VOP at time 3, so it is picture 1 although it
  // is written third.
  VopSyntax brokenB = UniformVop(kB, 1);
  brokenB.packets[0].macroblocks.resize(1);
  brokenB.packets[0].macroblocks[0].stuffed = true;
  const Pictures afterDamage = StreamWriter().Vop(intra).Vop(whole).Vop(brokenB).Vop(UniformVop(kB, 2)).Decode();
  EXPECT_EQ(afterDamage.at(1), afterDamage.at(0));
  EXPECT_EQ(afterDamage.at(2), StreamWriter().Vop(intra).Vop(whole).Vop(UniformVop(kB, 2)).Decode().at(1));
}

// Macroblock 2 is skipped in the P-VOP, so the B-VOP writes nothing for it and its lists leave it
// out: one packet lists five macroblocks rather than six. The split form ends its first packet
// after macroblock 1 and resumes at 3, and the decoder must fill in 2 by itself.
TEST(Mpeg4Syntax, APacketOfABVopMayEndInMacroblocksThatTakeNoBits) {
  Random random;
  const VopSyntax intra = RandomVop(kI, 0, random);
  VopSyntax inter = UniformVop(kP, 2, Kind::kInter);
  for (MacroblockSyntax& macroblock : inter.packets[0].macroblocks) macroblock.vectorDifference = {5, 3};
  inter.packets[0].macroblocks[2] = {};
  VopSyntax whole = UniformVop(kB, 1);
  whole.packets[0].macroblocks.resize(5);
  const VopSyntax cut = {kB, 1, {{.macroblocks = {{}, {}}}, {.firstMacroblock = 3, .macroblocks = {{}, {}, {}}}}};
  EXPECT_EQ(StreamWriter().Vop(intra).Vop(inter).Vop(cut).Decode(),
            StreamWriter().Vop(intra).Vop(inter).Vop(whole).Decode());
}

TEST(Mpeg4Syntax, ALastPacketOfOneSkippedMacroblockIsRead) {
  // A lost macroblock would look skipped in a P-VOP, but here it would miss the global motion.
  const VolSyntax vol = {.sprite = 2, .warpingPoints = 1, .partitioned = true};
  Random random;
  const VopSyntax intra = RandomVop(kI, 0, random);
  VopSyntax moved = UniformVop(kS, 1);
  moved.trajectory = {{6, 6}};
  VopSyntax cut = moved;
  cut.packets[0].macroblocks.pop_back();
  cut.packets.push_back({.firstMacroblock = 5, .macroblocks = {{}}});
  EXPECT_EQ(StreamWriter(vol).Vop(intra).Vop(cut).Decode(), StreamWriter(vol).Vop(intra).Vop(moved).Decode());
}

// Each refused layer is tried twice. After a good layer it must leave that one in force, so the
// intra VOP decodes as if the refused header were absent. On its own it must yield no picture.
TEST(Mpeg4Headers, ARefusedVolChangesNothing) {
  Random random;
  const VolSyntax vol = {.intraWeights = {8, 20, 0}};
  VopSyntax intra = RandomVop(kI, 0, random);
  intra.packets.pop_back();  // Its header would be written for the refused size.
  const Pictures expected = StreamWriter(vol).Vop(intra).Decode();
  const VolSyntax kRefused[] = {
      {.width = 0},          {.height = 4081},
      {.shape = 1},          {.sprite = 1},
      {.newpred = true},     {.sprite = 2, .warpingPoints = 5},
      {.intraWeights = {0}}, {.intraWeights = {8, 40, 0}, .scalable = true},
  };
  for (const VolSyntax& refused : kRefused) {
    EXPECT_EQ(StreamWriter(vol).Vol(refused).Vop(intra).Decode(), expected) << &refused - kRefused;
    TestHost host("mpeg4");
    ASSERT_EQ(host.Open(), S_OK);
    const Packet packet = {StreamWriter(refused).Vop(intra).bytes()};
    EXPECT_EQ(host.Play({&packet, 1}).size(), 0U) << &refused - kRefused;
    // A damaged layer is not refused: the size, the shape, the sprites, NEWPRED and scalability are what the decoder
    // lacks.
    const bool unserved =
        refused.height > 4080 || refused.shape || refused.sprite == 1 || refused.newpred || refused.scalable;
    // The product is the flag where the decoder lacks the feature and 0 where the header is
    // damaged, as with the zero width, the five warping points and the zero weight.
    EXPECT_EQ(host.reportedFlags, unserved * uint32_t{kDecodeRefused}) << &refused - kRefused;
  }
}

TEST(Mpeg4Headers, AnyChangeOfTheVolTakesEffectAndARepeatDoesNot) {
  Random random;
  const VolSyntax first = {.intraWeights = {8, 20, 0}};
  const VopSyntax intra = RandomVop(kI, 0, random);
  EXPECT_EQ(StreamWriter(first).Vop(intra).Vol(first).Vop(UniformVop(kP, 1)).Decode().size(), 2U);

  // Width 46 still needs three macroblock columns, and 32 x 48 still has six macroblocks, so the
  // same intra VOP fits each layer.
  const VolSyntax kChanges[] = {{.intraWeights = {8, 40, 0}}, {.width = 46}, {.width = 32, .height = 48}};
  for (const VolSyntax& second : kChanges) {
    const Pictures expected = {StreamWriter(first).Vop(intra).Decode().at(0),
                               StreamWriter(second).Vop(intra).Decode().at(0)};
    ASSERT_NE(expected[0], expected[1]);
    // The P-VOP has lost its reference.
    EXPECT_EQ(StreamWriter(first).Vop(intra).Vol(second).Vop(UniformVop(kP, 1)).Vop(intra).Decode({.threads = 2}),
              expected);
  }
}

TEST(Mpeg4Headers, ComplexityEstimatesAreSkippedAndReducedResolutionIsRefused) {
  Random random;
  VopSyntax intra = RandomVop(kI, 0, random);
  VopSyntax inter = RandomVop(kP, 2, random);
  VopSyntax direct = UniformVop(kB, 1);
  intra.packets[1].extension = inter.packets[1].extension = false;
  const Pictures expected = StreamWriter().Vop(intra).Vop(inter).Vop(direct).Decode();

  // inter_blocks, vlc_bits, interpolate_mc_q and sadct: 12 bits for I-VOPs, 20 for P and 28 for B.
  const VolSyntax vol = {.complexity = "0 01 1 0 0100 1 0 0001 0 001000 1 0 10", .reducedResolution = true};
  // The leading 0 declines reduced resolution. I- and P-VOPs carry that bit before their estimates
  // and the B-VOP does not, so its string has the 28 bits alone.
  intra.afterRounding = "0" + std::string(12, '1');
  inter.afterRounding = "0" + std::string(20, '1');
  direct.afterRounding = std::string(28, '1');
  EXPECT_EQ(StreamWriter(vol).Vop(intra).Vop(inter).Vop(direct).Decode(), expected);
  inter.afterRounding[0] = '1';
  TestHost host("mpeg4");
  ASSERT_EQ(host.Open(), S_OK);
  const Packet packet = {StreamWriter(vol).Vop(intra).Vop(inter).bytes()};
  EXPECT_EQ(host.Play({&packet, 1}).size(), 1U);
  EXPECT_EQ(host.reportedFlags, kDecodeRefused);
}

}  // namespace
}  // namespace quobrin::test
