/*
 * Tests what a host sees around the decoding itself: timestamps, skip and level decisions, input
 * handling, reported information, probing and the automatic choice of an engine. Streams are
 * mostly built in memory by StreamWriter, fed through a TestHost and judged by the pictures that
 * the host collects. Those pictures pile up in the host from call to call, so a test that plays
 * twice clears them in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// An IDR picture and then reference pictures, one macroblock each.
StreamWriter Frames(int count, SequenceOptions options = {}) {
  // The width is forced to one macroblock whatever the caller passes. Frame numbers wrap at 16, so
  // picture 17 has frameNum 1 again, while its order count goes on to 34.
  options.width = 1;
  StreamWriter stream(options);
  for (int i = 0; i < count; ++i) stream.Intra({.idr = i == 0, .frameNum = i % 16, .poc = 2 * i}, {10 + i});
  return stream;
}

// The start value of all ones keeps a call that writes nothing from passing for a reported 0.
uint32_t Word(TestHost& host, uint32_t id) {
  uint32_t word = ~0U;
  EXPECT_EQ(host.GetInfo(id, word), S_OK);
  return word;
}

TEST(H264Times, AreTheHostsOrAreMadeUpFromTheRate) {
  TestHost host("h264");
  ASSERT_EQ(host.Open(), S_OK);
  StreamWriter stream = Frames(4);
  // 1001/30 ms a frame, rounded once.
  EXPECT_THAT(Times(host.Play(stream.packets)), ElementsAre(0, 33, 67, 100));

  host.pictures.clear();
  // The first two packets are parameter sets, so packet 3 holds the second picture. The clock
  // jumps to 9000 there and goes on from it at 25 frames a second, 40 ms apart.
  stream.packets[3].milliseconds = 9000;
  ASSERT_EQ(host.SetParam(kParamFrameRate, FrameRate{25, 1}), S_OK);
  EXPECT_THAT(Times(host.Play(stream.packets)), ElementsAre(0, 9000, 9040, 9080));
}

TEST(H264Times, FollowPictureTimingMessages) {
  StreamWriter stream({.width = 1, .bufferSize = 3});
  // Payload type 1 is picture timing: the removal delay in ticks, an output delay of 0, then
  // pic_struct. Returning the stream lets the picture be chained on, as the message must come
  // before its slice.
  const auto timing = [&](int removalDelay, int picStruct) -> StreamWriter& {
    return stream.Sei(1, BitWriter().Put(removalDelay, 8).Put(0, 8).Put(picStruct, 4).Put("000"));
  };
  stream.Sei(0, BitWriter().Put("1").Put(0, 16)).Intra({.idr = true}, {10}).packets.back().milliseconds = 1000;
  timing(0, 7).Skipped({.frameNum = 1}, 1);  // Shown twice.
  // Without a message of its own, this picture follows from the length of the doubled one before
  // it: 1040 + 80 is 1120.
  stream.Skipped({.frameNum = 2}, 1);
  timing(50, 0).Skipped({.frameNum = 3}, 1);
  // A tick is 20 ms: a frame lasts two, a doubled one four; the last comes 50 ticks after the first.
  EXPECT_THAT(Times(DecodeClip("h264", {.packets = stream.packets})), ElementsAre(1000, 1040, 1120, 2000));
}

TEST(H264Times, AdvanceByTheFrameRateThatIsReported) {
  TestHost host("h264");
  ASSERT_EQ(host.Open(), S_OK);
  const std::vector<uint64_t> times = Times(host.Play(LoadClip("h264/baseline.h264").packets));
  H264StreamInfo info{};
  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  // The rate is reported unreduced, 50 over 2, which is 25 frames a second and gives the 40 ms
  // steps below.
  EXPECT_EQ(info.common.frameRateNumerator, 50U);
  EXPECT_EQ(info.common.frameRateDenominator, 2U);
  ASSERT_EQ(times.size(), 20U);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], 40 * i) << i;
}

TEST(H264Decisions, LevelsLeaveOutDeblockingAndThenInterpolation) {
  const Clip clip = LoadClip("h264/high.h264");
  // Each level gets a host of its own, so nothing decoded at one level can serve as a reference at
  // another.
  const auto crcAt = [&](uint32_t level) {
    TestHost host("h264");
    host.SetDecide([&](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = level}; });
    EXPECT_EQ(host.Open(), S_OK);
    return Crc32(host.Play(clip.packets));
  };
  // Levels 1 and 3 agree, as do 4 and 5. Level 10 gives the checksum that the exact decoding of
  // this clip has in decoding_test.cpp.
  EXPECT_THAT((std::array{crcAt(1), crcAt(3), crcAt(4), crcAt(5), crcAt(10)}),
              ElementsAre(0x8354149B, 0x8354149B, 0xDC731E29, 0xDC731E29, 0x6009228C));
  EXPECT_NE(crcAt(6), crcAt(5));
  EXPECT_NE(crcAt(7), crcAt(6));
}

TEST(H264Decisions, SkippingAReferenceWaitsForTheNextKeyPicture) {
  StreamWriter stream;
  stream.Intra({.idr = true}, {10, 10}).Intra({.reference = false, .frameNum = 1}, {99, 99});
  stream.Intra({.frameNum = 1, .poc = 4}, {20, 20}).Intra({.frameNum = 2, .poc = 6}, {98, 98}).Skipped({.frameNum = 3});
  // The first two slices are halves of one picture and lead to a single question. The order count
  // of 2 sets the last IDR picture apart from them.
  stream.Intra({.idr = true}, {97}).Intra({.idr = true, .firstMb = 1}, {97}).Intra({.idr = true, .poc = 2}, {30, 30});

  std::vector<FrameClass> asked;
  TestHost host("h264");
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp&) {
    asked.push_back(frameClass);
    // The size already includes the current call, so calls 2 to 5 ask for a skip. Call 3 also
    // returns a failure, and its picture, {20, 20}, is decoded all the same. Call 4 drops a
    // reference, so the P picture after it is not even asked about.
    return FrameDecision{.skip = asked.size() > 1 && asked.size() < 6, .status = asked.size() == 3 ? E_FAIL : S_OK};
  });
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(ValuesOf(host.Play(stream.packets)), (MbValues{{10, 10}, {20, 20}, {30, 30}}));
  EXPECT_THAT(asked, ElementsAre(3, 1, 2, 2, 3, 3));
  // The skipped non-reference picture keeps its place on the clock; the dropped references take none.
  EXPECT_THAT(Times(host.pictures), ElementsAre(0, 67, 100));
  EXPECT_EQ(host.pictures[1].frame.timestamp.discontinuity, 1);
  EXPECT_EQ(host.pictures[2].frame.timestamp.discontinuity, 0);
}

TEST(H264Input, DrainsAfterABareStartCodeAndDropsOversizedUnits) {
  Bytes bytes = {0, 0, 1, 0, 0, 1, 0x65};
  // The resize keeps the seven bytes above and pads to 8 MiB. The filler has no zero bytes, so it
  // cannot form a start code and the whole stretch is one slice unit.
  bytes.resize(8 << 20, 0x88);
  const Bytes frames = Joined(Frames(2).packets);
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  bytes.insert(bytes.end(), {0, 0, 1});
  TestHost host("h264");
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(host.Feed({bytes}, kInputEndOfStream), S_OK);
  EXPECT_EQ(ValuesOf(host.pictures), (MbValues{{10}, {11}}));
}

TEST(H264Info, DescribesTheActiveSequence) {
  TestHost host("h264", {}, {.threads = 40, .extraPictures = 2});
  ASSERT_EQ(host.Open(), S_OK);
  BufferStateInfo state{};
  ASSERT_EQ(host.GetInfo(kInfoBufferState, state), S_OK);
  EXPECT_EQ(state.freePictures, 101U);
  H264StreamInfo info{};
  // Before a sequence is active the call fails, yet it still fills in the profile name.
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), E_FAIL);
  EXPECT_EQ(std::u16string(info.common.profileName), u"Unknown Profile");
  EXPECT_EQ(Word(host, kParamDiscontinuity), 1U);

  host.Feed({Joined(Frames(2, {.bufferSize = 3}).packets)});
  EXPECT_EQ(Word(host, kParamDiscontinuity), 0U);
  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(std::u16string(info.common.sizeText), u"16p50");
  EXPECT_EQ(std::u16string(info.common.profileName), u"Extend Profile");
  EXPECT_EQ(info.common.frameRateDenominator, 2U);

  host.Drain();
  const FrameDescriptor& frame = host.pictures.at(0).frame;
  // The aspect is that of the whole picture: 16 samples wide at 4:3 samples gives 16 * 4 by 16 *
  // 3.
  EXPECT_THAT((std::array{frame.aspectX, frame.aspectY, frame.matrix}),
              ElementsAre(64, 48, kYuvBt709Full | kYuvFullRangeFlag));

  char16_t extensions[16];
  uint32_t written = 0;
  // The list takes 30 bytes, but a buffer of just 30 is refused; it has to have room for one more
  // two-byte character. No decoder is needed to ask for it.
  EXPECT_EQ(host.api().GetInfo(nullptr, kInfoExtensionList, extensions, 30, &written), E_INVALIDARG);
  EXPECT_EQ(host.api().GetInfo(nullptr, kInfoExtensionList, extensions, 32, &written), S_OK);
  EXPECT_EQ(written, 30U);
}

TEST(H264Probe, ScoresByThePicturesThatAreComplete) {
  const struct {
    const char* format;
    int frames;
    Status status;
    uint32_t score;
  } kCases[] = {
      {"h264", 3, S_OK, 0x13FFF}, {"h264-auto", 8, S_OK, 0x6FFFF}, {"h264-baseline", 3, DEC_E_END_OF_DATA, 0}};
  for (const auto& each : kCases) {
    TestHost host(each.format);
    ASSERT_EQ(host.Create(), S_OK);
    const Bytes sample = Joined(Frames(each.frames, {.bufferSize = 3}).packets);
    uint32_t score = 0;
    H264StreamInfo info{};
    // Only the common part is passed, yet the H.264 fields behind it are filled as well, so the
    // pointer must lead to a whole H264StreamInfo.
    EXPECT_EQ(
        host.api().Probe(host.decoder(), sample.data(), sample.size(), kProbeData, nullptr, 0, &score, &info.common),
        each.status);
    EXPECT_EQ(score, each.score);
    if (each.status == S_OK) {
      EXPECT_THAT((std::array{info.common.width, info.profileIdc, info.sampleAspectX, info.sampleAspectY}),
                  ElementsAre(16, 88, 4, 3));
    }
    // A probe by name needs no data and accepts a null info; its score does not depend on the
    // engine.
    EXPECT_EQ(host.api().Probe(host.decoder(), nullptr, 0, kProbeName, u"avc", 0, &score, nullptr), S_OK);
    EXPECT_EQ(score, 0x7FFFU);
  }
}

TEST(H264Auto, ChoosesByProfileAndLosesNothingOfALargeFirstBuffer) {
  for (const auto& [profile, engine] : {std::pair{66, kH264EngineBaseline}, {77, kH264EngineFull}}) {
    TestHost host("h264-auto");
    ASSERT_EQ(host.Open(), S_OK);
    EXPECT_EQ(Word(host, kParamEngineChoice), kH264EngineUndecided);
    // The whole stream comes in one buffer, so the pictures read while the engine is still
    // undecided must reach the chosen one too: 100 go in and 100 come out.
    EXPECT_EQ(host.Feed({Joined(Frames(100, {.profile = profile}).packets)}, kInputEndOfStream), S_OK);
    EXPECT_EQ(Word(host, kParamEngineChoice), engine);
    EXPECT_EQ(host.pictures.size(), 100U);
  }
}

TEST(H264Auto, TakesTheFullEngineAfterAMegabyteOrWhenTold) {
  TestHost host("h264-auto");
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(host.api().AddRef(host.decoder()), 2);
  EXPECT_EQ(host.api().Release(host.decoder()), 2);
  size_t offset = 0;
  // Bytes of 0x55 hold no start code. Exactly one mebibyte is consumed before the choice falls,
  // and the last five bytes are left to the caller.
  EXPECT_EQ(host.Decode({Bytes((1 << 20) + 5, 0x55)}, offset, 0), S_OK);
  EXPECT_EQ(offset, 1U << 20);
  EXPECT_EQ(Word(host, kParamEngineChoice), kH264EngineFull);

  // Naming the engine that is gone must not free the object under its holder.
  EXPECT_EQ(host.api().AddRef(host.decoder()), 2);
  ASSERT_EQ(host.SetParam(kParamEngineChoice, uint32_t{kH264EngineBaseline}), S_OK);
  EXPECT_EQ(host.api().Release(host.decoder()), 1);

  TestHost told("h264-auto");
  ASSERT_EQ(told.Open(), S_OK);
  // Profile 66 alone would lead to the baseline engine, which refuses slice groups. Choosing the
  // full one beforehand makes this picture decodable.
  ASSERT_EQ(told.SetParam(kParamEngineChoice, uint32_t{kH264EngineFull}), S_OK);
  EXPECT_EQ(told.Play(Frames(1, {.profile = 66, .dispersedGroups = true}).packets).size(), 1U);
}

}  // namespace
}  // namespace quobrin::test
