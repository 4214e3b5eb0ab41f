/*
 * Decodes VP8 streams through a TestHost and compares the results with an undisturbed decode of
 * the same clip. The tests disturb the decoder with skips, flushes, damage, discontinuities and a
 * full pool. Several rest on one rule: once a frame is lost, nothing is shown before the next key
 * frame, which here is frame 6.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/test_host.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// Twelve frames, 40 ms apart, in four token partitions.
constexpr int kSecondKeyFrame = 6;

class Vp8 : public testing::Test {
 protected:
  // What a decoder shows if it starts again at frame `first`.
  Pictures From(int first) const { return {expected.begin() + first, expected.end()}; }

  const Clip clip = LoadClip("vp8/pattern.ivf");
  const Pictures expected = DecodeClip("vp8", clip);
  TestHost host{"vp8", clip.header};
};

TEST_F(Vp8, DecodesExactlyWithAnyThreadCount) {
  EXPECT_EQ(Crc32(expected), 0x75712102U);
  EXPECT_EQ(DecodeClip("vp8", clip, {.threads = 4}), expected);
}

TEST_F(Vp8, ADecisionLevelSwitchesEitherLoopFilterOff) {
#ifndef QUOBRIN_WRAP_VPX
  // Returns from the test at once, so the cases below are compiled but not run.
  GTEST_SKIP() << "libvpx is linked dynamically";
#endif
  const struct {
    const char* name;
    uint32_t level, crc;
  } kCases[] = {{"vp8/pattern.ivf", 1, 0xDBEF0C8A},
                {"vp8/simple-filter.ivf", 0, 0xE6E9218B},
                {"vp8/simple-filter.ivf", 9, 0x1F21947F}};
  for (const auto& each : kCases) {
    TestHost other("vp8");
    other.SetDecide([&](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = each.level}; });
    ASSERT_EQ(other.Open(), S_OK);
    const Clip filtered = LoadClip(each.name);
    other.Feed(filtered.packets[0]);  // The very first frame is always filtered.
    // Play starts again with the same key frame, which is no longer the very first, so the
    // checksum covers only pictures that follow the level.
    other.pictures.clear();
    EXPECT_EQ(Crc32(other.Play(filtered.packets)), each.crc) << each.name;
  }
}

TEST_F(Vp8, QueuedPicturesKeepTheirOwnTimesAndAFullPoolLosesNothing) {
  int decisions = 0;
  host.SetDecide([&](FrameClass, const MediaTimestamp&) { return ++decisions, FrameDecision(); });
  // Two decoded pictures are then enough to fill the pool.
  host.settings().extraPictures = 2;
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(host.DecodeOnly({clip.packets[0].bytes, 0x5'0000'0007}), S_OK);
  EXPECT_EQ(host.DecodeOnly({clip.packets[1].bytes, 0x8000'0000}), S_OK);
  EXPECT_EQ(host.DecodeOnly(clip.packets[2]), DEC_E_NO_FREE_FRAME);

  BufferStateInfo state{};
  EXPECT_EQ(host.GetInfo(kInfoBufferState, state), S_OK);
  EXPECT_EQ(state.queuedPictures, 2U);
  EXPECT_EQ(state.freePictures, 0U);
  host.Fetch();
  // Times pass through 32 signed bits: 0x5'0000'0007 keeps its low half, 7, and 0x8000'0000 is
  // extended with its sign.
  EXPECT_THAT(Times(host.pictures), ElementsAre(7, 0xFFFF'FFFF'8000'0000));
  // Frame 2 is offered again after its refusal. Pictures compare by size and samples, so the odd
  // times do not matter.
  EXPECT_EQ(host.Play(std::span(clip.packets).subspan(2)), expected);
  // One decision for each of the twelve frames: the refused call for frame 2 did not use up
  // another.
  EXPECT_EQ(decisions, 12);
}

TEST_F(Vp8, ASkipDropsFramesUpToTheNextKeyFrameWithoutAskingAgain) {
  std::vector<FrameClass> asked;
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp& timestamp) {
    asked.push_back(frameClass);
    // This asks to skip frames 0 and 1, at 0 and 40 ms. Frame 0 is a key frame and is shown
    // nevertheless.
    return FrameDecision{.skip = timestamp.time <= 40};
  });
  ASSERT_EQ(host.Open(), S_OK);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(host.Feed(clip.packets[i]), S_OK);
    uint32_t waiting = 0;
    host.GetInfo(kParamDiscontinuity, waiting);
    EXPECT_EQ(waiting, i >= 1 && i < kSecondKeyFrame) << i;
  }
  // The calls are for frames 0, 1 and 7. Neither the dropped frames 2 to 5 nor key frame 6, which
  // ends the gap, lead to a question.
  EXPECT_THAT(asked, ElementsAre(kFrameClassKey, kFrameClassReference, kFrameClassReference));
  EXPECT_THAT(host.pictures, ElementsAre(expected[0], expected[6], expected[7]));

  DecodeStatistics statistics{};
  host.GetInfo(kInfoDecodeStatistics, statistics);
  // Frames 1 to 5.
  EXPECT_EQ(statistics.dropped, 5U);
}

TEST_F(Vp8, FlushDiscardsTheQueueButNotWhatTheHostHolds) {
  host.settings().extraPictures = 2;
  ASSERT_EQ(host.Open(), S_OK);
  host.DecodeOnly(clip.packets[0]);
  host.DecodeOnly(clip.packets[1]);
  // Takes frame 0 out of the queue, which leaves frame 1 for the flush to discard.
  const Picture held = host.Hold().value();
  EXPECT_EQ(host.Flush(kFlushInput), S_OK);

  // After the flush the decoder waits for a key frame, so frames 2 to 5 are not shown either.
  EXPECT_EQ(host.Play(std::span(clip.packets).subspan(2)), From(kSecondKeyFrame));
  // Copies the samples again from the held buffer, to show that later decoding has not written
  // over it.
  EXPECT_EQ(Picture(held.frame), expected[0]);
  // GetFrame gave the host one reference, and this adds the second.
  EXPECT_EQ(host.api().AddRefFrame(host.decoder(), &held.frame), 2);
}

TEST_F(Vp8, RefusesDamagedFramesAndGoesOnAtTheNextKeyFrame) {
  ASSERT_EQ(host.Open(), S_OK);
  Packet badStartCode = clip.packets[0];
  badStartCode.bytes[4] ^= 1;
  StreamInfo info{};
  // An empty packet, a frame without its reference and a spoiled start code. None of them makes
  // stream information available.
  for (const Packet& packet : {Packet(), clip.packets[1], badStartCode}) EXPECT_EQ(host.Feed(packet), E_FAIL);
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), E_UNEXPECTED);

  Packet truncated = clip.packets[0];
  truncated.bytes.resize(30);
  EXPECT_EQ(host.Feed(truncated), E_FAIL);
  EXPECT_EQ(host.Play(std::span(clip.packets).subspan(kSecondKeyFrame)), From(kSecondKeyFrame));
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.width, 96U);
  EXPECT_EQ(std::u16string(info.codecName), u"VP8");

  // GetInfo passes the size of the record along, and the size of this one does not fit the codec.
  H264StreamInfo tooLong{};
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, tooLong), E_INVALIDARG);
  EXPECT_EQ(host.SetParam(kParamPostProcess, Vp8PostProcessParams()), E_UNEXPECTED);
}

// libvpx's one thread decodes a damaged frame as well as it can and marks it corrupt; its row threads refuse the frame
// or make other samples of it. Neither is shown, nor anything before the next key frame, whatever the thread count.
TEST_F(Vp8, ADamagedFrameIsNotShownAndTheNextKeyFrameStartsAgain) {
  // Eight bytes spoiled in three places, and the frame cut short.
  std::vector<Clip> cases(4, clip);
  for (const int i : {0, 1, 2}) std::fill_n(cases[i].packets[1].bytes.begin() + std::array{20, 40, 180}[i], 8, 0xFF);
  cases[3].packets[1].bytes.resize(120);
  Pictures shown = From(kSecondKeyFrame);
  // Frame 0 precedes the damage. Frame 1 is refused, and 2 to 5 are lost with it.
  shown.insert(shown.begin(), expected[0]);
  for (const Clip& each : cases) {
    for (const uint32_t threads : {1U, 4U}) {
      TestHost other("vp8", each.header, {.threads = threads});
      ASSERT_EQ(other.Open(), S_OK);
      other.Feed(each.packets[0]);
      EXPECT_EQ(other.Feed(each.packets[1]), E_FAIL) << threads;
      EXPECT_EQ(other.Play(std::span(each.packets).subspan(2)), shown)
          << threads << " threads, case " << &each - cases.data();
    }
  }
}

TEST_F(Vp8, FragmentsMakeAFrameAndTheHostIsAskedOncePerFrame) {
  int decisions = 0;
  host.SetDecide([&](FrameClass, const MediaTimestamp&) { return ++decisions, FrameDecision(); });
  example::AnyOpenRecord record = host.MakeOpenRecord();
  record.vp8.flags = kVp8InputFragments | kVp8ErrorConcealment | kVp8PostProcessing;
  ASSERT_EQ(host.Open(record), S_OK);

  const auto feedInPieces = [&](const Bytes& frame, size_t pieces) {
    for (size_t i = 0; i < pieces; ++i) {
      // Multiplying before dividing makes the pieces meet without gaps or overlaps: 100 bytes in
      // nine pieces are cut at 11, 22 and so on up to 88, and the last piece takes 12.
      host.Feed({Bytes(&frame[i * frame.size() / pieces], frame.data() + (i + 1) * frame.size() / pieces)});
    }
    // An empty packet ends the frame, so its status is that of the whole frame.
    return host.Feed({});
  };
  // Ten fragments are one more than is accepted. The refusal must not keep the same frame from
  // decoding in nine right afterwards.
  EXPECT_EQ(feedInPieces(clip.packets[0].bytes, 10), E_FAIL);
  for (const Packet& packet : clip.packets) EXPECT_EQ(feedInPieces(packet.bytes, 9), S_OK);
  EXPECT_EQ(host.pictures, expected);
  // The twelve frames and the refused one.
  EXPECT_EQ(decisions, 13);
}

TEST_F(Vp8, ADiscontinuityBetweenFragmentsSparesOnlyAKeyFrame) {
  example::AnyOpenRecord record = host.MakeOpenRecord();
  record.vp8.flags = kVp8InputFragments;
  ASSERT_EQ(host.Open(record), S_OK);
  for (const int frame : {0, 1, kSecondKeyFrame}) {
    host.Feed(clip.packets[frame]);
    // The fragment has been handed over but the frame is not ended yet. Frame 1 is then dropped,
    // although its Feed reports S_OK, while the key frames need nothing from before the gap.
    ASSERT_EQ(host.SetParam(kParamDiscontinuity, uint32_t{1}), S_OK);
    EXPECT_EQ(host.Feed({}), S_OK);
  }
  EXPECT_THAT(host.pictures, ElementsAre(expected[0], expected[kSecondKeyFrame]));
}

}  // namespace
}  // namespace quobrin::test
