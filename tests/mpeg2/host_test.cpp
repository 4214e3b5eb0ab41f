// What a host sees besides samples: records, times, user data, its decisions, and probes.

#include <gmock/gmock.h>

#include "mpeg2/stream_writer.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// Skips the pictures with the given ordinals.
TestHost::Decide Skipping(std::vector<int> ordinals) {
  // Ordinals count the calls, which come in coded order and once for a pair of fields. The count
  // lives in the closure, so each playback needs a Skipping of its own.
  return [ordinals, next = 0](FrameClass, const MediaTimestamp&) mutable {
    return FrameDecision{.skip = std::ranges::count(ordinals, next++) > 0};
  };
}

Pictures PlayDeciding(const StreamWriter& stream, TestHost::Decide decide) {
  TestHost host("mpeg2");
  host.SetDecide(std::move(decide));
  EXPECT_EQ(host.Open(), S_OK);
  return host.Play(std::array{stream.packet()});
}

TEST(Mpeg2Host, DescribesPictures) {
  StreamWriter stream({.width = 46, .height = 30, .aspectCode = 3});
  // A sequence display extension. Of the three colour codes only the matrix, 6, differs from 1,
  // and it gives kYuvBt601 below. The display size is 40x24, with a marker bit between width and
  // height.
  stream.Unit(mpeg2::kExtensionCode).Put(2, 4).Put("101 1").Put(0x010106, 24).Put(40, 14).Put(1, 1).Put(24, 14);
  stream.Gop(true).Flat(kI, 10).Flat(kP, 20, {.topFieldFirst = true, .repeatFirstField = true});
  const FrameDescriptor frame = stream.Decode({.scaleMode = kScaleHalfBoth}).at(1).frame;
  // Halves are rounded down at each step: 46 gives 23 for luma and 11 for chroma, and 30 gives 15
  // and 7.
  EXPECT_THAT(frame.widths, ElementsAre(23, 11, 11));
  EXPECT_THAT(frame.heights, ElementsAre(15, 7, 7));
  EXPECT_THAT(frame.strides, ElementsAre(48, 24, 24));
  EXPECT_EQ(frame.matrix, kYuvBt601);
  EXPECT_EQ(frame.bitRate, 400000);
  EXPECT_THAT(std::tie(frame.aspectX, frame.aspectY, frame.progressiveSequence, frame.topFieldFirst),
              testing::FieldsAre(16, 9, 0, 1));
  const Mpeg2FrameDetails& details = frame.details.mpeg2;
  EXPECT_THAT((std::array{details.horizontalSize, details.verticalSize, details.displayWidth, details.displayHeight}),
              ElementsAre(46, 30, 40, 24));
  EXPECT_THAT((std::array{details.frameRateCode, details.pictureCodingType, details.pictureStructure,
                          details.temporalReference, details.repeatFirstField, details.hasTimeCode, details.timeCode}),
              ElementsAre(3, 2, 3, 1, 1, 1, 0x1234));

  // Code 2 would mean 4:3 in MPEG-2, but MPEG-1 has another table, and the result here is 32:21.
  // MPEG-1 has no interlaced coding, so its frames count as progressive.
  const FrameDescriptor mpeg1 = StreamWriter({.isMpeg2 = false, .aspectCode = 2}).Flat(kI, 10).Decode().at(0).frame;
  EXPECT_THAT((std::array{mpeg1.aspectX, mpeg1.aspectY, mpeg1.progressiveFrame}), ElementsAre(32, 21, 1));
}

// A stream that asks for what the decoder lacks gives no pictures, and the calls say so. A damaged one gives no word.
TEST(Mpeg2Host, SaysSoWhenItRefusesASequenceOrAPicture) {
  StreamWriter dPicture({.isMpeg2 = false});
  // Ten bits of temporal reference, then the picture type: 4 is a D picture, which only MPEG-1
  // has. The forbidden type 0 below counts as damage and not as a refusal, so it raises no flag.
  dPicture.Unit(mpeg2::kPictureCode).Put(0, 10).Put(4, 3).Put(0xFFFF, 16).Put(0, 1);
  dPicture.Slice(0).bits.Put("1 1 1 0 0 0 1 1");  // Whatever a D picture holds, it is never read.
  StreamWriter forbiddenType({.isMpeg2 = false});
  forbiddenType.Unit(mpeg2::kPictureCode).Put(0, 10).Put(0, 3).Put(0xFFFF, 16).Put(0, 1);
  forbiddenType.Slice(0).bits.Put("1 1 1 0 0 0 1 1");
  const struct {
    StreamWriter stream;
    size_t pictures;
    uint32_t flags;
  } kCases[] = {
      {StreamWriter({.width = 16, .height = 16}).Flat(kI, 10), 1, 0},
      // 4112 samples wide or high: 16 in the sequence header, and 1 << 12 in the size extension.
      {StreamWriter({.width = 16, .height = 16, .sizeExtensions = 0b0100}).Flat(kI, 10), 0, kDecodeRefused},
      {StreamWriter({.width = 16, .height = 16, .sizeExtensions = 0b0001}).Flat(kI, 10), 0, kDecodeRefused},
      {dPicture, 0, kDecodeRefused},
      {forbiddenType, 0, 0},
  };
  for (const auto& c : kCases) {
    TestHost host("mpeg2");
    ASSERT_EQ(host.Open(), S_OK);
    EXPECT_EQ(host.Play(std::array{c.stream.packet()}).size(), c.pictures) << &c - kCases;
    EXPECT_EQ(host.reportedFlags, c.flags) << &c - kCases;
  }
}

TEST(Mpeg2Host, TheClockCountsFieldsAndRepeats) {
  StreamWriter interlaced;
  // At 25 frames a second a field lasts 20 ms. The first picture shows three, so the next starts
  // at 60; the two field pictures make one frame of 40 ms, and the last starts at 100.
  interlaced.Flat(kI, 1, {.repeatFirstField = true}).Flat(kP, 2, {kTopField}).Flat(kP, 2, {kBottomField}).Flat(kP, 3);
  EXPECT_THAT(Times(interlaced.Decode()), ElementsAre(0, 60, 100));

  StreamWriter progressive({.progressive = true});
  // In a progressive sequence the repeat flag adds whole frames: one alone, two together with
  // topFieldFirst. The pictures last 2 * 40 = 80 ms and 3 * 40 = 120 ms.
  progressive.Flat(kI, 1, {.repeatFirstField = true}).Flat(kP, 2, {.topFieldFirst = true, .repeatFirstField = true});
  EXPECT_THAT(Times(progressive.Flat(kP, 3).Decode()), ElementsAre(0, 80, 200));
}

// Long streams of tiny pictures without times of their own, but one halfway, against times worked out here from the
// frame rate and the fields that each picture lasts.
TEST(Mpeg2Host, MadeUpTimesKeepToTheFrameRateOverLongStreams) {
  constexpr int kPictures = 100'000;
  constexpr int kAnchored = kPictures / 2;
  constexpr uint64_t kAnchor = 3'600'007;  // Milliseconds.
  const struct {
    const char* name;
    SequenceOptions sequence;
    FrameRate rate;
    // Writes a frame, or a pair of fields, and gives the fields that it lasts.
    int (*write)(StreamWriter& stream, int picture);
  } kCases[] = {
      {"MPEG-1 at 30000/1001",
       {.isMpeg2 = false, .frameRateCode = 4},
       {30000, 1001},
       [](StreamWriter& stream, int) {
         stream.Flat(kI, 10);
         return 2;
       }},
      {"24000/1001 with every other first field repeated",
       {.frameRateCode = 1},
       {24000, 1001},
       [](StreamWriter& stream, int picture) {
         // Three fields and two in turn: picture 2 starts after 5 fields, at 5 * 1001 / 48 =
         // 104.27 ms, so 104 is expected.
         const bool repeat = picture % 2 == 0;
         stream.Flat(kI, 10, {.topFieldFirst = picture % 4 == 0, .repeatFirstField = repeat});
         return repeat ? 3 : 2;
       }},
      {"field pictures at 60000/1001",
       {.frameRateCode = 7},
       {60000, 1001},
       [](StreamWriter& stream, int) {
         stream.Flat(kI, 10, {kTopField}).Flat(kP, 10, {kBottomField});
         return 2;
       }},
      {"progressive 25/1, shown for one, two or three frames",
       {.progressive = true, .frameRateCode = 3},
       {25, 1},
       [](StreamWriter& stream, int picture) {
         // One frame without flags, two with the repeat flag and three with both flags, each frame
         // counted as two fields.
         const int frames = picture % 3 + 1;
         stream.Flat(kI, 10, {.topFieldFirst = frames == 3, .repeatFirstField = frames > 1});
         return 2 * frames;
       }},
      {"60/1 times 2/3 by the sequence extension",
       {.frameRateCode = 8, .frameRateExtensionN = 1, .frameRateExtensionD = 2},
       {40, 1},
       [](StreamWriter& stream, int) {
         // Both parts of the extension are stored less one: 60 * (1 + 1) / (2 + 1) = 40.
         stream.Flat(kI, 10);
         return 2;
       }},
      {"reserved frame_rate_code 0",
       {.frameRateCode = 0},
       {30000, 1001},
       [](StreamWriter& stream, int picture) {
         stream.Flat(kI, 10, {.repeatFirstField = picture % 5 == 0});
         return picture % 5 == 0 ? 3 : 2;
       }},
      {"reserved frame_rate_code 12 in MPEG-1",
       {.isMpeg2 = false, .frameRateCode = 12},
       {30000, 1001},
       [](StreamWriter& stream, int) {
         stream.Flat(kI, 10);
         return 2;
       }},
  };
  for (const auto& c : kCases) {
    SequenceOptions sequence = c.sequence;
    sequence.width = 16;
    sequence.height = 16;
    StreamWriter stream(sequence);
    std::vector<uint64_t> fieldsBefore;  // Since the last picture with a time of its own.
    size_t cut = 0;
    for (int picture = 0, fields = 0; picture < kPictures; ++picture) {
      if (picture == kAnchored) {
        // Padded to a whole byte, the stream can be cut exactly where the next picture begins, and
        // that picture's piece brings the anchor time. From there the fields are counted from 0
        // again.
        cut = stream.bits.AlignWith(false).bytes().size();
        fields = 0;
      }
      fieldsBefore.push_back(fields);
      fields += c.write(stream, picture);
    }
    const Bytes& bytes = stream.bits.bytes();

    std::vector<MediaTimestamp> times;
    example::Player player(*example::FindFormat("mpeg2"), {}, {},
                           [&](const FrameDescriptor& frame) { times.push_back(frame.timestamp); });
    ASSERT_EQ(player.Open(), S_OK);
    player.Feed({{bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)}});
    player.Feed({{bytes.begin() + static_cast<ptrdiff_t>(cut), bytes.end()}, kAnchor});
    player.Drain();

    ASSERT_EQ(times.size(), size_t{kPictures}) << c.name;
    int faults = 0;
    for (size_t picture = 0; picture < times.size() && faults < 5; ++picture) {
      const uint64_t origin = picture < kAnchored ? 0 : kAnchor;
      // Half a frame is a field: 6 fields at 30000/1001 take 6 * 1001 * 1000 / 60000 = 100.1 ms.
      const double exact =
          static_cast<double>(origin) +
          static_cast<double>(fieldsBefore[picture] * c.rate.denominator) * 1000 / (2.0 * c.rate.numerator);
      const MediaTimestamp& time = times[picture];
      // Half a millisecond allows for rounding alone. A clock that added up rounded durations, 33
      // for 33.37 ms, would be out of bounds by the third picture.
      if (time.timeScale != 1000 || std::abs(static_cast<double>(time.time) - exact) > 0.5) {
        ADD_FAILURE() << c.name << ": picture " << picture << " at " << time.time << " in " << time.timeScale
                      << ", not " << exact << " ms";
        ++faults;
      }
    }
  }
}

// Each picture lasts as long as its own sequence's rate says, and a new rate counts on from the time reached.
TEST(Mpeg2Host, MadeUpTimesFollowAChangeOfRate) {
  StreamWriter first;
  first.Flat(kI, 10).Flat(kP, 20).Flat(kP, 30, {.repeatFirstField = true});
  StreamWriter second({.frameRateCode = 4});
  second.Flat(kI, 40).Flat(kP, 50).Flat(kP, 60);
  Bytes bytes = first.bits.bytes();
  std::ranges::copy(second.bits.bytes(), std::back_inserter(bytes));
  // 30000/1001 from 140 ms on: 140 + 33.37 and 140 + 66.73.
  EXPECT_THAT(Times(DecodeClip("mpeg2", {{}, {{bytes}}})), ElementsAre(0, 40, 80, 140, 173, 207));
}

// After a flush the clock starts again from 0, still counting milliseconds.
TEST(Mpeg2Host, MadeUpTimesStartAgainAfterAFlush) {
  StreamWriter first;
  first.Flat(kI, 10).Flat(kP, 20).Flat(kP, 30);
  StreamWriter second;
  second.Flat(kI, 40).Flat(kP, 50, {.repeatFirstField = true}).Flat(kP, 60);
  TestHost host("mpeg2");
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(first.packet());
  // The flush must lose no picture: 30 is expected below too, although the last reference normally
  // waits for a later picture before it is shown.
  EXPECT_EQ(host.Flush(kFlushReferences), S_OK);
  const Pictures& pictures = host.Play(std::array{second.packet()});
  ASSERT_THAT(FirstSamples(pictures), ElementsAre(10, 20, 30, 40, 50, 60));
  EXPECT_THAT(Times(pictures), ElementsAre(0, 40, 80, 0, 40, 100));
  for (const Picture& picture : pictures) EXPECT_EQ(picture.frame.timestamp.timeScale, 1000U);
}

TEST(Mpeg2Host, APictureTakesTheTimeOfThePieceInWhichItsStartCodeBegins) {
  StreamWriter stream;
  // Aligned first, so that `second` is the offset of the next picture's start code.
  stream.Flat(kI, 1).bits.AlignWith(false);
  const size_t second = stream.bits.bytes().size();
  const Bytes bytes = stream.Flat(kP, 2).Flat(kP, 3).bits.bytes();
  for (const size_t inside : {0, 1, 2, 3}) {
    // The middle piece ends just before the second picture's start code, or 1, 2 or 3 bytes into
    // it. If it ends before, no picture begins in it and its time, 2000, does not appear; the
    // third picture then shares a piece with the second and follows 40 ms later. If the code is
    // split, the piece with its first byte decides.
    const auto cut = bytes.begin() + second + inside;
    const auto firstCut = bytes.begin() + second - 4;
    const Clip clip = {{}, {{{bytes.begin(), firstCut}, 1000}, {{firstCut, cut}, 2000}, {{cut, bytes.end()}, 3000}}};
    EXPECT_THAT(Times(DecodeClip("mpeg2", clip)),
                inside == 0 ? ElementsAre(1000, 3000, 3040) : ElementsAre(1000, 2000, 3000));
  }
}

TEST(Mpeg2Host, SkippedPicturesKeepTheirTimeOrEndTheGroup) {
  StreamWriter stream;
  stream.Flat(kI, 10).Flat(kP, 40).Flat(kB, 20, {kTopField}).Flat(kB, 20, {kBottomField}).Flat(kB, 30);
  stream.Flat(kP, 50).Flat(kP, 60).Flat(kI, 70);
  const Pictures withoutB = PlayDeciding(stream, Skipping({2}));
  EXPECT_THAT(FirstSamples(withoutB), ElementsAre(10, 30, 40, 50, 60, 70));
  // 30 keeps its 80 ms, as if 20 had been shown at 40.
  EXPECT_THAT(Times(withoutB), ElementsAre(0, 80, 120, 160, 200, 240));
  // Without a reference the decoder starts again at the next I picture, but the clock runs on.
  const Pictures withoutP = PlayDeciding(stream, Skipping({4}));
  EXPECT_THAT(FirstSamples(withoutP), ElementsAre(10, 20, 30, 40, 70));
  // 50 and 60 take no time: 70 follows at 160, where it would have had 240.
  EXPECT_THAT(Times(withoutP), ElementsAre(0, 40, 80, 120, 160));

  std::vector<FrameClass> classes;
  PlayDeciding(stream, [&](FrameClass frameClass, const MediaTimestamp&) {
    classes.push_back(frameClass);
    return FrameDecision();
  });
  // 3, 2 and 1 are I, P and B, in coded order. The pair of B fields is asked about once.
  EXPECT_THAT(classes, ElementsAre(3, 2, 1, 1, 2, 2, 3));
}

TEST(Mpeg2Host, ADecisionLevelDropsTheFractionsOfBVectorsOnly) {
  StreamWriter stream;
  stream.Flat(kI, 100, {}, 10).Header(kP).Slice(0).Inter(1, 0).Header(kB).Slice(0).Inter(1, 0);
  for (const uint32_t level : {0, 1, 9, 10}) {
    const Pictures pictures =
        PlayDeciding(stream, [=](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = level}; });
    // Pictures come in display order, so 1 is the B picture and 2 the P picture. Levels 1 and 9
    // drop the fraction, 0 and 10 do not. The P picture keeps it at all four, as other pictures
    // may be predicted from it.
    EXPECT_EQ(pictures.at(1).At(0, 15, 0), level == 1 || level == 9 ? 100 : 105) << level;
    EXPECT_EQ(pictures.at(2).At(0, 15, 0), 105);
  }
}

TEST(Mpeg2Host, TheScaleChangesAtTheNextIPicture) {
  StreamWriter first;
  first.Flat(kI, 10).Header(kP);
  // A copy, so that the bytes of `second` begin with those of `first` and the rest can be fed as
  // the stream's continuation.
  StreamWriter second = first;
  second.Slice(0).Intra(20).Flat(kI, 40).Flat(kB, 30).Flat(kP, 50);
  const Bytes& bytes = second.bits.bytes();

  TestHost host("mpeg2");
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(first.packet());
  host.settings().scaleMode = kScaleHalfWidth;
  const Pictures pictures = host.Play(std::array{Packet{{bytes.begin() + first.bits.bytes().size(), bytes.end()}}});
  // The B picture, 30, does not come out: its references, 20 and 40, have different widths.
  ASSERT_THAT(FirstSamples(pictures), ElementsAre(10, 20, 40, 50));
  EXPECT_THAT(Times(pictures), ElementsAre(0, 40, 80, 120));  // The clock runs on.
  EXPECT_EQ(pictures[1].width(), 32);
  EXPECT_EQ(pictures[2].width(), 16);
}

TEST(Mpeg2Host, UserDataOfDroppedPicturesGoesWithTheNextOneShown) {
  StreamWriter stream;
  stream.UserData('a').Flat(kP, 0).UserData('b').Flat(kI, 1).UserData('c').Flat(kB, 0);
  stream.UserData('d').Flat(kP, 2).UserData('e').Flat(kB, 0).Flat(kB, 3);
  std::vector<std::string> delivered;
  example::Player player(*example::FindFormat("mpeg2"), {}, {}, [&](const FrameDescriptor& frame) {
    delivered.emplace_back(frame.details.mpeg2.userData,
                           frame.details.mpeg2.userData + frame.details.mpeg2.userDataSize);
  });
  ASSERT_EQ(player.Open(), S_OK);
  player.Feed(stream.packet());
  player.Drain();

  // A unit is delivered from its start code up to and including the 0 0 1 of the next one. The
  // list form keeps the zeros, where a string literal would end at the first.
  const auto unit = [](char payload) { return std::string{0, 0, 1, '\xB2', payload, 0, 0, 1}; };
  // Data of dropped pictures comes before the picture's own, so c is ahead of b.
  EXPECT_THAT(delivered, ElementsAre(unit('a') + unit('c') + unit('b'), unit('e'), "", unit('d')));
}

TEST(Mpeg2Host, OverlongUnitsAreDroppedAndUserDataIsBounded) {
  const auto userDataSize = [](size_t unitSize, int count) {
    Clip clip = {{}, {StreamWriter().packet()}};
    Bytes unit = {0, 0, 1, mpeg2::kUserDataCode};
    unit.resize(unitSize, 'x');
    clip.packets.insert(clip.packets.end(), count, {unit});
    clip.packets.push_back(StreamWriter().Flat(kI, 10).packet());
    return DecodeClip("mpeg2", clip).at(0).frame.details.mpeg2.userDataSize;
  };
  EXPECT_EQ(userDataSize(1'100'000, 1), 0U);
  // Each unit counts 3 bytes more, for the prefix of the next start code. Two are kept; a third
  // would make 3,000,009 bytes.
  EXPECT_EQ(userDataSize(1'000'000, 5), 2 * 1'000'003U);
}

TEST(Mpeg2Host, ReportsTheStream) {
  TestHost host("mpeg2");
  ASSERT_EQ(host.Open(), S_OK);
  StreamInfo info{};
  uint32_t waiting = 0;
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), E_FAIL);
  EXPECT_EQ(std::u16string(info.profileName), u"MPEG1");
  EXPECT_EQ(host.GetInfo(kParamDiscontinuity, waiting), S_OK);
  EXPECT_EQ(waiting, 1U);

  // The stream stops after a B picture's header, so bytes are still buffered and a picture is
  // still queued when the state is read below.
  host.DecodeOnly(StreamWriter({.width = 48}).Flat(kI, 1).Flat(kP, 2).Header(kB).packet());
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_THAT((std::array{info.width, info.height, info.decoderCode, info.frameRateNumerator, info.bitRate}),
              ElementsAre(48, 32, 3, 25, 400000));
  EXPECT_EQ(std::u16string(info.sizeText), u"32p25");
  EXPECT_EQ(std::u16string(info.profileName), u"MPEG2 Main Profile");
  host.GetInfo(kParamDiscontinuity, waiting);
  EXPECT_EQ(waiting, 0U);

  BufferStateInfo state{};
  EXPECT_EQ(host.GetInfo(kInfoBufferState, state), S_OK);
  EXPECT_THAT((std::array{state.queuedPictures, state.freePictures, state.bufferedBytes}), ElementsAre(1, 2, 6));
}

TEST(Mpeg2Host, Probes) {
  TestHost host("mpeg2");
  ASSERT_EQ(host.Create(), S_OK);
  StreamInfo info{};
  const auto probe = [&](ByteSpan sample, ProbeMode mode, const char16_t* name) {
    uint32_t score = 0;
    const Status status = host.api().Probe(host.decoder(), sample.data(), static_cast<uint32_t>(sample.size()), mode,
                                           name, 0, &score, &info);
    return std::pair(status, score);
  };
  const Bytes sample = LoadFile("mpeg2/mpeg1.m1v");
  const ByteSpan headless = ByteSpan(sample).subspan(4);
  EXPECT_EQ(probe({}, kProbeName, u"bs"), std::pair(S_OK, 0x7FFFU));
  EXPECT_EQ(probe(headless, kProbeData, u"bs"), std::pair(DEC_E_END_OF_DATA, 0U));
  // The name is enough here, for the same score as a probe by name. The complete sample below
  // scores higher, without any name.
  EXPECT_EQ(probe(headless, kProbeData, u"m2v"), std::pair(S_OK, 0x7FFFU));
  EXPECT_EQ(probe(sample, kProbeData, nullptr), std::pair(S_OK, 0x7FFFFU));
  EXPECT_THAT((std::array{info.width, info.height, info.decoderCode, info.frameRateNumerator}),
              ElementsAre(56, 40, 3, 25));
}

}  // namespace
}  // namespace quobrin::test
