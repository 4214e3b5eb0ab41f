// What a host sees around the samples: statuses, order, times, and the way back after trouble.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "support/test_host.h"
#include "wmv3_writer.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// Large enough that a picture which is cut short runs out of data.
constexpr Wmv3Options kWithB = {.height = 96, .bPictures = true};

Clip Write(const Wmv3Options& options, std::string_view pictures) { return Wmv3Writer(options).Add(pictures).clip(); }

// Opens in its constructor, so that a test can play a clip on a temporary. With no extra pictures
// asked for, frames run out as soon as a few decoded pictures are left unfetched.
class OpenHost : public TestHost {
 public:
  explicit OpenHost(const Clip& clip, Decide decide = {}) : TestHost("wmv", clip.header, {.extraPictures = 0}) {
    if (decide) SetDecide(std::move(decide));
    EXPECT_EQ(Open(), S_OK);
  }

  uint32_t KeyWait() {
    uint32_t value = 99;
    EXPECT_EQ(GetInfo(kParamDiscontinuity, value), S_OK);
    return value;
  }
};

TEST(WmvDecoder, OpenChecksTheRecordAndTheSequenceHeader) {
  constexpr uint32_t kMain = 0x40018001;
  constexpr uint32_t kSimple = 0x00018001;
  // Counts from the most significant bit, the first one written: bit(1) is 0x40000000, the one bit
  // in which kMain and kSimple differ.
  const auto bit = [](int position) { return 0x80000000U >> position; };
  const auto open = [](const char* fourcc, uint32_t header, uint32_t headerSize = 4, uint32_t width = 48) {
    TestHost host("wmv",
                  {.fourcc = fourcc, .width = width, .height = 32, .extraBytes = BitWriter().Put(header, 32).bytes()});
    example::AnyOpenRecord record = host.MakeOpenRecord();
    // Replaces only the stated size. The header written above stays four bytes long, whatever size
    // is claimed.
    record.wmv.sequenceHeaderSize = headerSize;
    return host.Open(record);
  };

  // These formats open with a header size of 0, so the sequence header is optional for them.
  for (const char* fourcc : {"MP42", "mp42", "WMV1", "wmv1"}) EXPECT_EQ(open(fourcc, 0, 0), S_OK) << fourcc;
  for (const char* fourcc : {"MP43", "WVP2", "WVC1"}) EXPECT_EQ(open(fourcc, kMain), DEC_E_BAD_BITSTREAM) << fourcc;
  for (const char* fourcc : {"WMV3", "wmv3", "WMVP", "wmvp"}) {
    EXPECT_EQ(open(fourcc, kSimple, 16), S_OK) << fourcc;
    // The exclusive or flips a bit. Bit 15 is set in kMain and is cleared here, while the other
    // four are clear and become set, so either wrong value is refused.
    for (const int reserved : {0, 2, 3, 13, 15}) {
      EXPECT_EQ(open(fourcc, kMain ^ bit(reserved)), DEC_E_BAD_BITSTREAM) << fourcc << ", bit " << reserved;
    }
  }
  // The same flip must pass with kMain and fail with kSimple. Bit 16 is set in both constants, so
  // there it is the cleared bit that only kMain may have.
  for (const int mainOnly : {12, 14, 16, 17, 19, 23, 24, 27}) {
    EXPECT_EQ(open("WMV3", kMain ^ bit(mainOnly)), S_OK) << mainOnly;
    EXPECT_EQ(open("WMV3", kSimple ^ bit(mainOnly)), DEC_E_BAD_BITSTREAM) << mainOnly;
  }
  // 4 and 16 are accepted above, so 3 and 17 lie just outside the range. Bad sizes are reported as
  // bad arguments, not as a bad bitstream.
  for (const uint32_t headerSize : {3, 17}) EXPECT_EQ(open("WMV2", 0, headerSize), E_INVALIDARG);
  for (const uint32_t width : {0, 4097}) EXPECT_EQ(open("WMV3", kMain, 4, width), E_INVALIDARG);
}

TEST(WmvDecoder, ReordersWithTwoPicturesOfDelay) {
  const Clip clip = Write(kWithB, "IPBBP");
  std::vector<FrameClass> classes;
  // The callback is asked in decoding order, while the pictures come out in display order, so the
  // two lists differ.
  OpenHost host(clip, [&](FrameClass frameClass, const MediaTimestamp&) {
    classes.push_back(frameClass);
    return FrameDecision();
  });
  std::vector<size_t> counts;
  for (const Packet& packet : clip.packets) {
    // The last packet is decoded before it ends the stream.
    EXPECT_EQ(host.Feed(packet, &packet == &clip.packets.back() ? kInputEndOfStream : 0), S_OK);
    counts.push_back(host.pictures.size());
  }
  // From the third packet on, each packet brings out one picture. The last brings three: the one
  // that is due and the two still held back, which the end of the stream releases.
  EXPECT_THAT(counts, ElementsAre(0, 0, 1, 2, 5));
  // Packets are 40 ms apart in decoding order and a picture keeps the time of its packet. The P
  // picture of 40 ms is shown after both B pictures, so the times do not rise steadily.
  EXPECT_THAT(Times(host.pictures), ElementsAre(0, 80, 120, 40, 160));
  EXPECT_THAT(classes, ElementsAre(3, 2, 1, 1, 2));
  EXPECT_EQ(host.pictures[0].frame.details.wmv.hasBPictures, 1);

  EXPECT_EQ(host.Play(clip.packets).size(), 5U) << "nothing is decoded after the end";
  // Flush lifts the end of the stream. Play returns all that the host has collected so far, so ten
  // is the five old pictures and five new ones.
  host.Flush();
  EXPECT_EQ(host.Play(clip.packets).size(), 10U);
}

TEST(WmvDecoder, MakesUpMissingTimesFromTheFrameRate) {
  Clip clip = Write({}, "IPPPP");
  // A time of -1 marks a packet without one, so only the third keeps its 80 ms. The last picture
  // is at 80 + 2 * 38.46 = 156.9, rounded to 157; adding to the already rounded 118 would give
  // 156.
  for (const int untimed : {0, 1, 3, 4}) clip.packets[untimed].milliseconds = -1;
  const Pictures pictures = DecodeClip("wmv", clip);
  // The sequence header's 26 frames per second replace those of the open record: 3000 / 26 and 1000 / 26 units a
  // frame, counted from 0 and from 80 ms.
  EXPECT_THAT(Times(pictures), ElementsAre(115, 231, 80, 118, 157));
  EXPECT_EQ(pictures[1].frame.timestamp.timeScale, 3000U);
  EXPECT_EQ(pictures[4].frame.timestamp.timeScale, 1000U);
}

TEST(WmvDecoder, MadeUpTimesKeepTheRateOverALongRun) {
  constexpr size_t kPictures = 100'000;
  constexpr size_t kInputAt = kPictures / 2;
  constexpr int64_t kInputTime = 7'000'000;
  // One macroblock a picture keeps a run of this length cheap.
  Clip clip = Write({.width = 16, .height = 16}, "I" + std::string(kPictures - 1, 'C'));
  for (Packet& packet : clip.packets) packet.milliseconds = -1;
  clip.packets[kInputAt].milliseconds = kInputTime;
  const Pictures pictures = DecodeClip("wmv", clip);
  ASSERT_EQ(pictures.size(), kPictures);
  // 26 frames a second, first at 3000 units a second from one frame after 0, then in milliseconds from the input.
  for (size_t picture = 0; picture < kPictures; ++picture) {
    const MediaTimestamp& time = pictures[picture].frame.timestamp;
    const bool afterInput = picture >= kInputAt;
    // The input time belongs to picture kInputAt itself, hence no + 1 in that branch. The unsigned
    // difference cannot wrap, because the branch is taken only from kInputAt on.
    const long double exact =
        afterInput ? kInputTime + (picture - kInputAt) * 1000.0L / 26 : (picture + 1) * 3000.0L / 26;
    ASSERT_EQ(time.timeScale, afterInput ? 1000U : 3000U) << picture;
    // Half a unit allows for rounding each time once, but not for errors that add up: steps of 38
    // in place of 38.46 ms would be some 23 seconds off after 50,000 pictures.
    ASSERT_LE(std::abs(static_cast<long double>(time.time) - exact), 0.5L) << picture;
  }
}

TEST(WmvDecoder, ASkippedFrameRepeatsTheLastPicture) {
  const Pictures pictures = DecodeClip("wmv", Write({}, "sIPssPPPPP"));
  // The first skipped frame has no picture to repeat and leaves no trace. The two after the P
  // picture add no picture either, and show only in its repeat count.
  EXPECT_EQ(pictures, DecodeClip("wmv", Write({}, "IPPPPPP")));
  std::vector<uint32_t> repeats;
  for (const Picture& picture : pictures) repeats.push_back(picture.frame.details.wmv.repeatCount);
  EXPECT_THAT(repeats, ElementsAre(0, 2, 0, 0, 0, 0, 0));
}

TEST(WmvDecoder, ASkippedOrDamagedAnchorLeavesTheLastGoodOneOnBothSides) {
  const Pictures anchors = DecodeClip("wmv", Write(kWithB, "IPP"));
  // The two in the middle are the B pictures. With the first P picture as reference on both sides
  // they come out equal to it, and the skipped frames themselves add nothing.
  const Pictures expected = {anchors[0], anchors[1], anchors[1], anchors[1], anchors[2]};
  Clip clip = Write(kWithB, "sIPssBsBP");
  EXPECT_EQ(OpenHost(clip).Play(clip.packets), expected);

  // Two P pictures, so that the rounding control comes out the same.
  Packet damaged = clip.packets.back();
  // Twelve bytes hold the start of the picture but not all of its macroblocks, so decoding begins
  // and then fails.
  damaged.bytes.resize(12);
  clip.packets[3] = clip.packets[4] = damaged;
  clip.packets.erase(clip.packets.begin() + 6);
  EXPECT_EQ(OpenHost(clip).Play(clip.packets), expected);
}

TEST(WmvDecoder, DropsPicturesThatLackAReference) {
  Clip clip = Write(kWithB, "PBIPBIBPB");
  clip.packets[2].bytes.resize(12);
  OpenHost host(clip);
  // With the wait for a key picture lifted, only the missing references can drop pictures.
  EXPECT_EQ(host.SetParam(kParamDiscontinuity, uint32_t{0}), S_OK);
  EXPECT_THAT(Times(host.Play(clip.packets)), ElementsAre(200, 320, 280));
}

TEST(WmvDecoder, ADiscontinuityWaitsForAnIPictureAndTheAnchorAfterIt) {
  const Clip clip = Write(kWithB, "IPPBIBPB");
  OpenHost host(clip);
  std::vector<uint32_t> waits;
  for (const Packet& packet : clip.packets) {
    // Set just before the second P picture. Writing 1 starts the whole wait, which then reads back
    // as 2.
    if (&packet == &clip.packets[2]) host.SetParam(kParamDiscontinuity, uint32_t{1});
    host.Feed(packet);
    waits.push_back(host.KeyWait());
  }
  EXPECT_THAT(waits, ElementsAre(1, 0, 2, 2, 1, 1, 0, 0));
  EXPECT_THAT(Times(host.Play({})), ElementsAre(0, 40, 160, 280, 240));
}

TEST(WmvDecoder, ARefusedCallLeavesTheWaitForAKeyPicture) {
  const Clip clip = Write({}, "IPPPI");
  OpenHost host(clip);
  // Nothing is fetched here, so these four pictures use up the frames and the fifth finds none.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(host.DecodeOnly(clip.packets[i]), S_OK);
  host.SetParam(kParamDiscontinuity, uint32_t{1});
  EXPECT_EQ(host.DecodeOnly(clip.packets[4], kInputEndOfStream), DEC_E_NO_FREE_FRAME);
  EXPECT_EQ(host.KeyWait(), 2U);
  // Play fetches, which frees frames for the retry. The result equals an undisturbed run, so the
  // refused end of stream left nothing behind either.
  EXPECT_EQ(host.Play({&clip.packets[4], 1}), DecodeClip("wmv", clip));
}

TEST(WmvDecoder, SkippingAnAnchorFlushesButSkippingABPictureDoesNot) {
  const Clip clip = Write(kWithB, "IPBBPBPIP");
  const auto shownWithout = [&](uint64_t time) {
    OpenHost host(clip, [=](FrameClass, const MediaTimestamp& at) { return FrameDecision{.skip = at.time == time}; });
    return Times(host.Play(clip.packets));
  };
  // Only the skipped picture is missing, since no other picture is predicted from a B picture.
  EXPECT_THAT(shownWithout(80), ElementsAre(0, 120, 40, 200, 160, 240, 280, 320));
  EXPECT_THAT(shownWithout(160), ElementsAre(0, 80, 280, 320));
}

// The pictures up to the next key picture are lost, but the clock goes on: made-up times never go back.
TEST(WmvDecoder, MadeUpTimesGoOnAfterASkippedAnchor) {
  Clip clip = Write(kWithB, "IPBBPBPIP");
  for (Packet& packet : clip.packets) packet.milliseconds = -1;
  int asked = 0;
  // Without input times the picture to skip is found by counting: the fifth one asked about is the
  // P picture of 160 ms in the test above.
  OpenHost host(clip, [&](FrameClass, const MediaTimestamp&) { return FrameDecision{.skip = ++asked == 5}; });
  // As when skipping by time above, four pictures are shown. 26 frames a second, in 3000ths.
  EXPECT_THAT(Times(host.Play(clip.packets)), ElementsAre(115, 231, 346, 462));
}

TEST(WmvDecoder, AReleasedReferenceStillServesBPictures) {
  const Clip clip = Write(kWithB, "IPBBBBBBPBBB");
  const Pictures pictures = OpenHost(clip).Play(clip.packets);
  ASSERT_EQ(pictures.size(), clip.packets.size());
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(pictures[i], pictures[1]) << i;
}

TEST(WmvDecoder, AnotherThreadMayFetchThePictures) {
  const Clip clip = LoadClip("wmv/wmv3-rare-tools.ivf");
  OpenHost host(clip);
  std::atomic<bool> fed = false;
  std::thread fetcher([&] {
    while (!fed) host.Fetch();
  });
  // A refused packet may be offered again unchanged, so the loop simply retries until the other
  // thread has freed a frame.
  for (const Packet& packet : clip.packets) {
    while (host.DecodeOnly(packet) == DEC_E_NO_FREE_FRAME) std::this_thread::yield();
  }
  fed = true;
  // Joined before Play, so that from here on one thread alone touches the host. Play then brings
  // out the pictures still held back.
  fetcher.join();
  EXPECT_EQ(host.Play({}), DecodeClip("wmv", clip));
}

TEST(WmvDecoder, RunningOutOfDataIsAnErrorOnlyBeyondTheSlack) {
  Clip clip = Write({}, "IC");
  const Pictures whole = DecodeClip("wmv", clip);

  // A skip plane whose rows are all empty, inverted: the macroblocks read nothing, and the header ends in zeros.
  clip.packets[1].bytes = BitWriter().Put("00 1 01001 1 1 010").bytes();
  // The 13 bits fill two bytes. What is read after them counts as zeros and is little enough to be
  // forgiven.
  EXPECT_EQ(DecodeClip("wmv", clip), whole);

  // Not inverted, all macroblocks are read from beyond the end.
  clip.packets[1].bytes = BitWriter().Put("00 1 01001 1 0 010").bytes();
  EXPECT_EQ(DecodeClip("wmv", clip), Pictures{whole[0]});
}

TEST(WmvDecoder, DescribesThePicture) {
  const Pictures pictures = DecodeClip("wmv", Write({.width = 37, .height = 21}, "I"));
  ASSERT_EQ(pictures.size(), 1U);
  const FrameDescriptor& frame = pictures[0].frame;
  // Odd sizes are halved downwards for the chroma planes: 37 gives 18 and 21 gives 10.
  EXPECT_THAT(frame.widths, ElementsAre(37, 18, 18));
  EXPECT_THAT(frame.heights, ElementsAre(21, 10, 10));
  EXPECT_EQ(frame.aspectX, 37U);
  EXPECT_EQ(frame.aspectY, 21U);
  EXPECT_EQ(frame.details.wmv.hasBPictures, 0);
}

TEST(WmvDecoder, DropsBPicturesOfTheOlderFormats) {
  for (const char* name : {"wmv/mp42.ivf", "wmv/wmv1.ivf"}) {
    Clip clip = LoadClip(name);
    const Pictures plain = DecodeClip("wmv", clip);
    // The third picture once more, with the type 10 in place of 01.
    Packet claimsB = clip.packets[2];
    ASSERT_EQ(claimsB.bytes[0] >> 6, 1) << name;
    // Flips both type bits, 01 to 10. This works only for a P picture, which the assertion above
    // makes sure of.
    claimsB.bytes[0] ^= 0xC0;
    clip.packets.insert(clip.packets.begin() + 2, claimsB);
    // The extra packet must leave no trace: the P picture after it still finds the reference and
    // state it was coded for.
    EXPECT_EQ(DecodeClip("wmv", clip), plain) << name;
  }
}

TEST(WmvDecoder, DescribesTheStream) {
  const Clip clip = LoadClip("wmv/mp42.ivf");
  TestHost host("wmv", clip.header);
  StreamInfo info{};
  example::AnyOpenRecord record = host.MakeOpenRecord();
  // With no rate in the record the text starts with 0, and a rate that appears later can only come
  // from the stream.
  record.wmv.frameRate = 0;
  ASSERT_EQ(host.Open(record), S_OK);
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(std::u16string(info.sizeText), u"24p0 FPS");

  size_t bytes = 0;
  for (const Packet& packet : clip.packets) {
    host.Feed(packet);
    bytes += packet.bytes.size();
  }
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(std::u16string(info.sizeText), u"24p25 FPS") << "from the end of the I picture";
  EXPECT_EQ(std::u16string(info.codecName), u"WMV");
  EXPECT_EQ(std::u16string(info.profileName), u"Microsoft Mpeg4 V2");
  EXPECT_EQ(info.width, 40U);
  EXPECT_EQ(info.decoderCode, 1U);
  // The bytes of all packets count, but the time runs from 40 to 200 ms, as a time of zero is not
  // taken for a start.
  EXPECT_EQ(info.bitRate, bytes * 8 * 1000 / (200 - 40)) << "counted from the first time that is not zero";

  char16_t extensions[6];
  uint32_t written = 0;
  // The list needs no open decoder, hence the null handle. Five characters and the terminator are
  // six units of two bytes, the 12 expected in `written`.
  EXPECT_EQ(host.api().GetInfo(nullptr, kInfoExtensionList, extensions, sizeof extensions, &written), S_OK);
  EXPECT_EQ(std::u16string(extensions), u".rcv;");
  EXPECT_EQ(written, 12U);
  // The parameter is known, but a buffer of 12 bytes is not the size of a StreamInfo.
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, extensions), E_INVALIDARG);
  EXPECT_EQ(host.GetInfo(kInfoBufferState, info), E_NOTIMPL);
  EXPECT_EQ(host.SetParam(kParamFrameRate, FrameRate{}), E_NOT_FOUND);
}

}  // namespace
}  // namespace quobrin::test
