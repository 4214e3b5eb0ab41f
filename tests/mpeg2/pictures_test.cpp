// The samples that come out: of sound streams, at reduced sizes, and of damaged streams.

#include <gmock/gmock.h>

#include "mpeg2/stream_writer.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// The first sample of each macroblock.
std::vector<int> Macroblocks(const Picture& picture, int line = 0) {
  std::vector<int> samples;
  for (int y = line; y < picture.height(); y += 16) {
    for (int x = 0; x < picture.width(); x += 16) samples.push_back(picture.At(0, x, y));
  }
  return samples;
}

// The even columns and the top field, which is where the reduced transforms place their samples.
Bytes ScaleDown(const Pictures& pictures, int halfWidth, int halfHeight) {
  Bytes samples;
  for (const Picture& picture : pictures) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int y = 0; y < picture.height(plane); y += 1 + halfHeight) {
        for (int x = 0; x < picture.width(plane); x += 1 + halfWidth) {
          samples.push_back(picture.At(plane, x, y));
        }
      }
    }
  }
  return samples;
}

TEST(Mpeg2Pictures, MatchAnIndependentDecoder) {
  const std::pair<std::string, size_t> clips[] = {
      {"interlaced.m2v", 14}, {"fields.m2v", 7}, {"mpeg1.m1v", 7}, {"syntax.m1v", 6}};
  for (const auto& [name, count] : clips) {
    const Pictures pictures = DecodeClip("mpeg2", LoadClip("mpeg2/" + name));
    ASSERT_EQ(pictures.size(), count) << name;
    const Bytes reference = LoadFile("mpeg2/" + name.substr(0, name.find('.')) + ".yuv");
    EXPECT_GT(WorstPsnr(std::span(pictures).last(3), reference), 58) << name;
  }
}

TEST(Mpeg2Pictures, ReducedSizesResembleAScaledDownFullDecode) {
  const Clip clip = LoadClip("mpeg2/smooth.m2v");
  const Pictures full = DecodeClip("mpeg2", clip);
  // These floors are measured, and only guard against drift; reduced_test.cpp checks the arithmetic.
  // At half height B frames are predicted from whole samples, which costs most when those are wide too.
  const std::pair<DecodeScaleMode, double> floors[] = {
      {kScaleHalfHeight, 41}, {kScaleHalfWidth, 45}, {kScaleHalfBoth, 34}};
  for (const auto& [mode, floor] : floors) {
    const Pictures reduced = DecodeClip("mpeg2", clip, {.scaleMode = mode});
    EXPECT_GT(WorstPsnr(reduced, ScaleDown(full, mode >> 1, mode & 1)), floor) << mode;
  }

  const Clip mpeg1 = LoadClip("mpeg2/mpeg1.m1v");
  EXPECT_EQ(DecodeClip("mpeg2", mpeg1, {.scaleMode = kScaleHalfBoth}), DecodeClip("mpeg2", mpeg1));
}

TEST(Mpeg2Pictures, HalfHeightIsTheExactTopFieldOfAllButBFrames) {
  const Clip clip = LoadClip("mpeg2/fields.m2v");
  Pictures full = DecodeClip("mpeg2", clip);
  Pictures half = DecodeClip("mpeg2", clip, {.scaleMode = kScaleHalfHeight});
  constexpr int kBFrame = 4;
  for (Pictures* pictures : {&full, &half}) pictures->erase(pictures->begin() + kBFrame);
  EXPECT_EQ(ScaleDown(half, 0, 0), ScaleDown(full, 0, 1));
}

TEST(Mpeg2Pictures, TallPicturesExtendTheSliceRowInMpeg2Only) {
  const Pictures mpeg2 = StreamWriter({.width = 16, .height = 2816}).Flat(kI, 20, {}, 1).Decode();
  EXPECT_EQ(mpeg2.at(0).At(0, 0, 2815), 20 + 175);

  StreamWriter mpeg1({.width = 16, .height = 2816, .isMpeg2 = false});
  mpeg1.Header(kI).Slice(174).Intra(50).Intra(60);
  EXPECT_EQ(mpeg1.Decode().at(0).At(0, 0, 2815), 60);
}

// Such a macroblock is concealed, as a lost one is, rather than left as its buffer was.
TEST(Mpeg2Pictures, AVectorThatLeavesTheReferenceLosesItsMacroblock) {
  StreamWriter stream;
  stream.Flat(kI, 100, {}, 10).Header(kP);
  stream.Slice(0).Inter(32, 0).Inter(-30, 0);  // To the last position, and a sample beyond it.
  stream.Slice(1).Inter(-1, 0).Inter(-31, -32);
  EXPECT_THAT(Macroblocks(stream.Decode().at(1)), ElementsAre(110, 110, 120, 100));
}

TEST(Mpeg2Pictures, FailedSlicesAreConcealedFromTheForwardReference) {
  struct Case {
    const char* name;
    bool isMpeg2;
    void (*write)(StreamWriter&);
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"lost", true, [](StreamWriter& s) { s.Header(kP).Slice(1).Intra(50); }, {100, 110, 50, 130}},
      {"out of order",
       true,
       [](StreamWriter& s) { s.Header(kP).Slice(1).Intra(50, 2).Slice(1).Intra(60).Slice(0).Intra(70); },
       {100, 110, 120, 50}},
      {"outside",
       true,
       [](StreamWriter& s) { s.Header(kP).Slice(0).Intra(50, 3).Slice(2).Intra(60); },
       {100, 110, 120, 130}},
      {"bad first increment",
       true,
       [](StreamWriter& s) { s.Header(kP).Slice(1).bits.Put("00000001111"), s.Intra(50); },
       {100, 110, 120, 130}},
      {"f_code 0",
       true,
       [](StreamWriter& s) { s.Header(kP, {.fCode = 0}).Slice(1).Intra(50).Inter(0, -8); },
       {100, 110, 50, 130}},
      {"run past the row",
       true,
       [](StreamWriter& s) { s.Header(kP).Slice(0).Intra(50).Inter(-32, 0, mpeg2::kMbForward, 9); },
       {50, 100, 120, 130}},
      {"run past the picture",
       false,
       [](StreamWriter& s) { s.Header(kP).Slice(0).Intra(50).Intra(60, 4); },
       {50, 110, 120, 130}},
  };
  for (const Case& test : cases) {
    StreamWriter stream({.isMpeg2 = test.isMpeg2});
    test.write(stream.Flat(kI, 100, {}, 10));
    EXPECT_EQ(Macroblocks(stream.Flat(kI, 0).Decode().at(1), 15), test.expected) << test.name;
  }
}

// Not from the B pictures before it, whose buffer it may have, nor with whatever a buffer held. The same holds for the
// last picture of a stream, but a field without its partner is not shown.
TEST(Mpeg2Pictures, ACutIPictureIsConcealedFromTheNewestReferenceOrGrey) {
  StreamWriter stream;
  stream.Flat(kI, 100, {}, 10).Flat(kP, 20).Flat(kB, 60).Flat(kB, 70);
  stream.Header(kI).Slice(1).Intra(50).Flat(kI, 0);
  EXPECT_THAT(Macroblocks(stream.Decode().at(4), 15), ElementsAre(20, 20, 50, 20));

  StreamWriter first;
  first.Header(kI).Slice(1).Intra(50).Flat(kI, 0);
  EXPECT_THAT(Macroblocks(first.Decode().at(0), 15), ElementsAre(128, 128, 50, 128));

  StreamWriter last;
  last.Flat(kI, 100, {}, 10).Header(kI).Slice(1).Intra(50);
  EXPECT_THAT(Macroblocks(last.Decode().at(1), 15), ElementsAre(100, 110, 50, 130));
  StreamWriter lastField;
  lastField.Flat(kI, 100).Flat(kP, 30, {kTopField});
  EXPECT_EQ(lastField.Decode().size(), 1U);
}

TEST(Mpeg2Pictures, ConcealmentCopiesTheSamePlaceInFieldsAndAtHalfHeight) {
  StreamWriter fields({.height = 48});
  fields.Flat(kI, 100, {kTopField}, 10).Flat(kI, 200, {kBottomField}, 10);
  fields.Flat(kP, 50, {kTopField}).Header(kP, {kBottomField}).Slice(0).Intra(60).Intra(70);
  const Picture concealed = fields.Flat(kI, 0).Decode().at(1);
  EXPECT_THAT(Macroblocks(concealed, 0), ElementsAre(50, 50, 50, 50, 120, 130));
  EXPECT_THAT(Macroblocks(concealed, 1), ElementsAre(60, 70, 60, 70, 220, 230));

  StreamWriter frames;
  frames.Flat(kI, 100, {}, 10).Flat(kP, 0).Header(kB).Slice(0).Intra(50).Intra(60).Flat(kI, 0);
  const Picture half = frames.Decode({.scaleMode = kScaleHalfHeight}).at(1);
  EXPECT_THAT(Macroblocks(half, 7), ElementsAre(50, 60));
  EXPECT_THAT(Macroblocks(half, 8), ElementsAre(120, 130));
}

TEST(Mpeg2Pictures, ALoneFieldIsDroppedAndTheNextPictureIsWhole) {
  StreamWriter stream;
  stream.Flat(kI, 10).Flat(kP, 30).Flat(kB, 99, {kTopField}).Flat(kB, 20);
  EXPECT_THAT(FirstSamples(stream.Decode()), ElementsAre(10, 20, 30));
}

TEST(Mpeg2Pictures, PicturesWithoutTheirReferencesAreDropped) {
  for (const bool closed : {false, true}) {
    StreamWriter stream;
    stream.Flat(kP, 99).Gop(closed).Flat(kI, 20).Header(kB).Slice(0).Inter(0, 0, mpeg2::kMbBackward).Flat(kP, 30);
    EXPECT_EQ(FirstSamples(stream.Decode()), closed ? std::vector({20, 20, 30}) : std::vector({20, 30}));
  }
  EXPECT_TRUE(StreamWriter({.chromaFormat = 2}).Flat(kI, 10).Decode().empty());
}

TEST(Mpeg2Pictures, PlanesOfTheSameAreaFollowANewShape) {
  Clip clip;
  Pictures expected;
  for (const int width : {32, 64, 32}) {
    StreamWriter stream({.width = width, .height = 96 - width});
    for (int i = 0; i < 3; ++i) stream.Flat(kI, 10 * i, {}, 5);
    clip.packets.push_back(stream.packet());
    for (const Picture& picture : stream.Decode()) expected.push_back(picture);
  }
  EXPECT_EQ(DecodeClip("mpeg2", clip), expected);
}

TEST(Mpeg2Pictures, DamagedStreamsLookTheSameWithWorkers) {
  Random random;
  for (int round = 0; round < 20; ++round) {
    Clip clip = {{}, {{LoadFile("mpeg2/smooth.m2v")}}};
    Bytes& bytes = clip.packets[0].bytes;
    for (int i = 0; i < 40; ++i) bytes[random.Between(32, static_cast<int>(bytes.size()) - 1)] ^= 1 << i % 8;
    EXPECT_EQ(DecodeClip("mpeg2", clip, {.threads = 4}), DecodeClip("mpeg2", clip)) << round;
  }

  // More slices than are held at once, each of which runs on into the next.
  StreamWriter stream({.width = 512, .height = 512, .isMpeg2 = false});
  std::vector<int> expected;
  stream.Header(kI);
  for (int address = 0; address < 32 * 32; ++address) {
    stream.Slice(address / 32).Intra(address % 251, address % 32 + 1).Intra(255);
    expected.push_back(address % 251);
  }
  // Also more workers than a picture keeps busy, and more than are ever started.
  for (const uint32_t threads : {1, 4, 15, 80}) {
    EXPECT_EQ(Macroblocks(stream.Decode({.threads = threads}).at(0)), expected) << threads;
  }
}

}  // namespace
}  // namespace quobrin::test
