// The samples that come out.

#include <gmock/gmock.h>

#include "common/dsp/resample.h"
#include "stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using namespace rv89;
using enum PictureType;

// Answers the decoder's question about each picture with the same speed level and no skip.
Pictures Decode(const StreamWriter& writer, uint32_t level = 0) {
  TestHost host("rv89", writer.clip.header);
  host.SetDecide([&](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = level}; });
  EXPECT_EQ(host.Open(), S_OK);
  return host.Play(writer.clip.packets);
}

// All the macroblocks share the first one's vectors.
PictureRecipe Uniform(PictureType type, int timestamp, MbType mbType, std::vector<int> vectors = {}) {
  // The writer pads missing vector differences with zeros, so the later macroblocks take over the
  // predicted vector, which is the first one's. Deblocking is off so that the output is the bare
  // prediction.
  return {.type = type,
          .timestamp = timestamp,
          .macroblocks =
              [=](int mb) {
                return Macroblock{mbType, mb == 0 ? vectors : std::vector<int>()};
              },
          .noDeblocking = true};
}

// Clamping the position repeats the border samples outwards, which is what a vector pointing
// outside the reference should fetch.
int Repeating(const Picture& picture, int plane, int x, int y) {
  return picture.At(plane, std::clamp(x, 0, picture.width(plane) - 1), std::clamp(y, 0, picture.height(plane) - 1));
}

// A failed ASSERT_EQ leaves this function at the first wrong sample, but the calling test goes on.
void ExpectPlane(const Picture& picture, int plane, const std::function<int(int x, int y)>& expected) {
  for (int y = 0; y < picture.height(plane); ++y) {
    for (int x = 0; x < picture.width(plane); ++x) ASSERT_EQ(picture.At(plane, x, y), expected(x, y)) << x << ", " << y;
  }
}

// The columns in which two pictures' luma differs.
std::vector<int> ChangedColumns(const Picture& a, const Picture& b) {
  std::vector<int> columns;
  for (int x = 0; x < a.width(); ++x) {
    // The scan of a column ends at its first difference, so the result is ascending and has no
    // duplicates.
    for (int y = 0; y < a.height() && (columns.empty() || columns.back() != x); ++y) {
      if (a.At(0, x, y) != b.At(0, x, y)) columns.push_back(x);
    }
  }
  return columns;
}

TEST(Rv89Pictures, MatchAnotherDecoder) {
  EXPECT_EQ(Crc32(DecodeClip("rv89", LoadClip("rv89/rv9.ivf"))), 0x5B32D8FEU);
  EXPECT_EQ(Crc32(DecodeClip("rv89", LoadClip("rv89/rv9-b.ivf"))), 0xFED63713U);
  EXPECT_EQ(Crc32(DecodeClip("rv89", LoadClip("rv89/rv8-b.ivf"))), 0x7712749FU);
  Pictures rv8 = DecodeClip("rv89", LoadClip("rv89/rv8.ivf"));
  // Without its Cr samples, this clip's checksum covers luma and Cb alone.
  for (Picture& picture : rv8) picture.samples[kCr].clear();
  EXPECT_EQ(Crc32(rv8), 0x1C4302D9U);
}

TEST(Rv89Pictures, DoNotDependOnThreadsOrFraming) {
  for (const bool isRv8 : {false, true}) {
    const auto write = [&](Framing framing) {
      // A new writer for each call starts its random numbers afresh, so both framings carry the
      // same macroblocks.
      StreamWriter writer(isRv8, kSizeForWorkers, framing);
      writer.Add({kI}).Add({kI, 3});
      for (int time = 6; time < 18; time += 3) {
        // The slices start at rows 0, 3 and 8 of a picture 11 macroblocks wide. The two B pictures
        // fall between this P picture and the reference three ticks earlier.
        writer.Add({.type = kP, .timestamp = time, .sliceStarts = {0, 33, 88}}).Add({kB, time - 2}).Add({kB, time - 1});
      }
      return writer.clip;
    };
    const Clip clip = write(Framing::kPackets);
    const Pictures expected = DecodeClip("rv89", clip);
    ASSERT_EQ(expected.size(), clip.packets.size());
    EXPECT_EQ(DecodeClip("rv89", clip, {.threads = 2}), expected);
    EXPECT_EQ(DecodeClip("rv89", clip, {.threads = 20, .extraPictures = 8}), expected);
    EXPECT_EQ(DecodeClip("rv89", write(Framing::kStartCodes)), expected);
  }
}

TEST(Rv89Pictures, IntraPredictionOfMissingNeighboursDoesNotReadTheBuffersPast) {
  for (const bool isRv8 : {false, true}) {
    // Pictures of noise first, so that the last one is decoded into a buffer that has held some.
    StreamWriter writer(isRv8);
    for (int time = 0; time < 200; time += 40) writer.Add({kI, time});
    // `anyMode` lets the writer keep modes that predict from a missing top or left neighbour. The
    // slice that starts at macroblock 5, inside the second row, adds more such places than the
    // picture's borders have.
    writer.Add({.type = kI,
                .timestamp = 200,
                .macroblocks = [](int) { return Macroblock{.type = kMbIntra16x16, .anyMode = true}; },
                .sliceStarts = {0, 5}});
    Clip alone = writer.clip;
    // The same last packet, decoded alone into buffers that have held no noise. A prediction from
    // leftover samples would make the two results differ.
    alone.packets.erase(alone.packets.begin(), alone.packets.end() - 1);
    EXPECT_EQ(DecodeClip("rv89", writer.clip).back(), DecodeClip("rv89", alone).at(0)) << isRv8;
  }
}

TEST(Rv89Pictures, VectorsPredictAsTheirPictureTypeAndTheSpeedLevelSay) {
  // Luma is the truncated mean of two columns, `dx` and `dx2` away.
  const struct {
    bool isRv8;
    MbType type;
    // Vectors count quarters of a sample in RealVideo 9 and thirds in RealVideo 8: -160 is 40
    // samples to the left, and 210 is 70 to the right. At level 7 the fraction is cut off towards
    // zero, so -3 gives 0 and 5 gives 1. At level 1 the quarters are rounded, so 7 gives 2 and -6
    // gives -1.
    int x, y, level;
    int dx, dx2, dy;
  } kCases[] = {
      {false, kMbInter16x16, -160, 200, 0, -40, -40, 50},  // Far beyond the margins.
      {true, kMbInter16x16, 210, -99, 9, 70, 70, -33},
      {false, kMbInter16x16, -3, 5, 7, 0, 0, 1},
      {false, kMbForward, 5, 1, 0, 1, 1, 0},  // A quarter is dropped, and three quarters become a half.
      {false, kMbBackward, -1, 8, 0, -1, 0, 2},
      {false, kMbForward, 7, -6, 1, 2, 2, -1},
      {true, kMbBackward, 5, -5, 1, 2, 2, -1},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(&each - kCases);
    StreamWriter writer(each.isRv8);
    writer.Add({kI});
    // A B picture needs a second reference, which is decoded before it but shown after it. The
    // picture under test is therefore number 1 in display order in either case, and the backward
    // reference is number 2.
    if (each.type != kMbInter16x16) writer.Add({kI, 80});
    writer.Add(Uniform(each.type == kMbInter16x16 ? kP : kB, 40, each.type, {each.x, each.y}));
    const Pictures pictures = Decode(writer, each.level);
    const Picture& reference = pictures.at(each.type == kMbBackward ? 2 : 0);
    // Where `dx` and `dx2` are equal, the mean is the sample itself. The case of -1 needs both
    // columns: three quarters past column -1 become the half between -1 and 0.
    ExpectPlane(pictures.at(1), kY, [&](int x, int y) {
      return (Repeating(reference, kY, x + each.dx, y + each.dy) +
              Repeating(reference, kY, x + each.dx2, y + each.dy)) /
             2;
    });
  }
}

TEST(Rv89Pictures, DirectMacroblocksAreWeightedByTime) {
  for (const uint32_t level : {0, 1}) {
    // A third of the way along a move of six samples, across the wrap of the timestamps.
    StreamWriter writer(false);
    // Timestamps have 13 bits, so from 8190 to 1 is three ticks, and the B picture at 8191 is one
    // tick along. The P picture's 24 quarters are six samples, which split into 2 forward and -4
    // backward.
    writer.Add({kI, 8190}).Add(Uniform(kP, 1, kMbInter16x16, {24, 0})).Add(Uniform(kB, 8191, kMbSkip));
    const Pictures pictures = Decode(writer, level);
    ASSERT_EQ(pictures.size(), 3U);
    ExpectPlane(pictures[1], kY, [&](int x, int y) {
      const int forward = Repeating(pictures[0], kY, x + 2, y);
      if (level > 0) return (forward + Repeating(pictures[2], kY, x - 3, y) + 1) / 2;
      // The nearer reference weighs two thirds and the other one third, in units of 1/16384: 10922
      // and 5461. The 8192 rounds to nearest. Level 1 takes the plain rounded mean instead.
      return (10922 * forward + 5461 * Repeating(pictures[2], kY, x - 4, y) + 8192) >> 14;
    });
  }
}

TEST(Rv89Pictures, AQuantiserUpdateActsLikeTheSliceQuantiser) {
  // 16 and 18 share their code tables. RealVideo 8 changes the quantiser of one macroblock, and none in I pictures.
  for (const bool isRv8 : {false, true}) {
    const auto decode = [&](int sliceQp, int update) {
      StreamWriter writer(isRv8);
      const auto macroblocks = [&](MbType type) {
        // In RealVideo 9 an update lasts for the rest of the slice, so the first macroblock's is
        // enough. In RealVideo 8 it holds for one macroblock and has to be repeated.
        return [=](int mb) { return Macroblock{type, {}, true, isRv8 || mb == 0 ? update : 0}; };
      };
      writer.Add({kI, 0, macroblocks(kMbIntra4x4), isRv8 ? 16 : sliceQp});
      return Decode(writer.Add({kP, 40, macroblocks(kMbInter16x16), sliceQp}));
    };
    // PutRandom draws its bits through the code tables of the slice quantiser. Both sides get the
    // same bits because 16 and 18 share those tables, and the quantiser alone can make a
    // difference.
    EXPECT_EQ(decode(16, 18), decode(18, 0));
    EXPECT_NE(decode(16, 18), decode(16, 0));
  }
}

TEST(Rv89Pictures, SpeedLevelsThinOutTheDeblocking) {
  for (const bool isRv8 : {false, true}) {
    // Quantiser 31 has no code tables of its own.
    const auto decode = [&](bool noDeblocking, uint32_t level, int qp = 20) {
      return Decode(StreamWriter(isRv8).Add({.type = kI, .qp = qp, .noDeblocking = noDeblocking}), level).at(0);
    };
    const Picture unfiltered = decode(true, 0);
    // At quantiser 20 level 4 leaves the picture unfiltered, while at 31 even level 12 still
    // changes samples.
    EXPECT_EQ(decode(false, 4), unfiltered);
    EXPECT_NE(decode(false, 12, 31), decode(true, 0, 31));
    EXPECT_NE(decode(false, 3), unfiltered);

    const auto insidesAreUnfiltered = [&](const Picture& picture) {
      for (int i = 0; i < 64 * 48; ++i) {
        const int x = i % 64, y = i / 64;
        // Passes over the three samples on either side of a macroblock edge, columns and rows 13
        // to 15 and 0 to 2 modulo 16. What is left, 3 to 12, changes only if edges inside the
        // macroblock are filtered.
        if ((x + 3) % 16 >= 6 && (y + 3) % 16 >= 6 && picture.At(kY, x, y) != unfiltered.At(kY, x, y)) return false;
      }
      return true;
    };
    EXPECT_TRUE(insidesAreUnfiltered(decode(false, 3)));
    EXPECT_FALSE(insidesAreUnfiltered(decode(false, 0)));
  }
}

TEST(Rv89Pictures, TheEdgeBetweenTwoDirectionsIsDeblocked) {
  const auto decode = [](bool noDeblocking) {
    StreamWriter writer(false);
    // The left two of the four macroblock columns predict forward and the right two backward, with
    // zero vectors. The direction changes at column 32, so the filter reaches one sample to the
    // left of it and two to the right.
    const auto halves = [](int mb) { return Macroblock{mb % 4 < 2 ? kMbForward : kMbBackward}; };
    writer.Add({.type = kI, .qp = 18}).Add({.type = kI, .timestamp = 80, .qp = 18});
    return Decode(writer.Add({kB, 40, halves, 18, noDeblocking})).at(1);
  };
  // The second sample of an uncoded left neighbour has a limit of 0.
  EXPECT_THAT(ChangedColumns(decode(false), decode(true)), testing::ElementsAre(31, 32, 33));
}

TEST(Rv89Pictures, AReferenceIsResampledWithoutTouchingWhatIsShown) {
  constexpr PictureSize kLarger = {196, 164};
  for (const bool isRv8 : {false, true}) {
    StreamWriter writer(isRv8, kSizeForWorkers, Framing::kPackets, kLarger);
    writer.Add({kI}).Add({kP, 40});
    const Pictures before = Decode(writer);
    // Neither picture adds a vector or a residual, so both should show the picture at 40 scaled to
    // the larger size. The P picture is decoded first, and the B picture at 80 then uses the older
    // reference.
    for (PictureRecipe recipe : {Uniform(kP, 120, kMbSkip), Uniform(kB, 80, kMbForward)}) {
      recipe.size = kLarger;
      writer.Add(recipe);
    }

    PlaneBuffer source, resampled;
    source.Allocate420({176, 160});
    resampled.Allocate420({kLarger.width, kLarger.height});
    for (const int plane : {kY, kCb, kCr})
      CopyPlane(source[plane], before[1].samples[plane].data(), before[1].width(plane));
    Resample({source.planes(), 176, 160}, {resampled.planes(), kLarger.width, kLarger.height}, {}, {}, 0);

    for (const uint32_t threads : {1, 4}) {
      const Pictures pictures = DecodeClip("rv89", writer.clip, {.threads = threads});
      ASSERT_EQ(pictures.size(), 4U);
      // The picture at 40 must come out at its own size and unchanged, though it has been
      // resampled for use as a reference.
      EXPECT_EQ(pictures[1], before[1]);
      EXPECT_EQ(pictures[2], pictures[3]);
      EXPECT_EQ(pictures[3].height(), kLarger.height);
      for (const int plane : {kY, kCr})
        ExpectPlane(pictures[3], plane, [&](int x, int y) { return *resampled[plane].At(x, y); });
    }
  }
}

}  // namespace
}  // namespace quobrin::test
