// Statuses, order, times and records.

#include <gmock/gmock.h>

#include "stream_writer.h"
#include "support/bit_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using namespace rv89;
using enum PictureType;
using testing::ElementsAre;

// Leaves the header, and has the first macroblock's type run into zeros.
Packet Damaged(const Packet& packet) {
  SegmentedPacket parts(packet);
  parts.payload.resize(5);
  // Growing again after the cut fills the new bytes with zeros, while the segment table stays as
  // it was.
  parts.payload.resize(40);
  return parts.Joined();
}

// The clip is in decoding order: I0 P20 B10 P40 I60 B50 P70. StreamWriter adds 1000 to each
// timestamp for the packet's time, so the tests look for 1000 to 1070.
class Rv89Packets : public testing::Test {
 protected:
  Rv89Packets() {
    writer.Add({kI, 0}).Add({kP, 20}).Add({kB, 10}).Add({kP, 40}).Add({kI, 60}).Add({kB, 50}).Add({kP, 70});
  }

  // Calls Decode directly, so that a test can set packet flags, hand over a bent segment table and
  // read it back afterwards. With an empty table `lastSegment` wraps to 0xFFFFFFFF.
  Status DecodeParts(SegmentedPacket& parts, uint16_t packetFlags = 0) {
    const RealVideoDecodeInput input = {
        .common = {.size = sizeof input, .timestamp = {.time = static_cast<uint64_t>(parts.milliseconds)}},
        .packetFlags = packetFlags,
        .lastSegment = static_cast<uint32_t>(parts.segments.size() - 1),
        .segments = parts.segments.data()};
    return host.api().Decode(host.decoder(), &input.common, parts.payload.data(), parts.payload.size(), nullptr,
                             nullptr, &dropped, nullptr);
  }

  // The order of these members matters: `packets` refers into `writer`, and `host` is built from
  // the header of its clip.
  StreamWriter writer{false, kSizeForWorkers};
  std::vector<Packet>& packets = writer.clip.packets;
  TestHost host{"rv89", writer.clip.header};
  uint32_t dropped = 0;
};

TEST_F(Rv89Packets, PicturesLeaveOnceInDisplayOrderWithTheirRecords) {
  packets[2].milliseconds = -1;  // B pictures take their time from the bitstream.
  for (const uint32_t threads : {1, 3}) {
    const Pictures pictures = DecodeClip("rv89", writer.clip, {.threads = threads});
    ASSERT_THAT(Times(pictures), ElementsAre(1000, 1010, 1020, 1040, 1050, 1060, 1070));
    const FrameDescriptor& frame = pictures[1].frame;
    EXPECT_THAT(
        (std::vector{frame.codingType, frame.matrix, frame.aspectX, frame.aspectY, uint32_t{frame.timestamp.present}}),
        ElementsAre(2, kYuvBt601, 176, 160, 1));
    EXPECT_THAT(frame.strides, testing::Each(frame.strides[0]));
  }
}

TEST_F(Rv89Packets, TheEndOfTheStreamHandsOverTheNewestReferenceOnceAndKeepsIt) {
  const Pictures expected = DecodeClip("rv89", writer.clip);
  // An empty packet, a B picture at 50 that does not lie between the references at 0 and 20, and a
  // packet of one valid segment whose payload is the single byte 0xFF. None of them adds a picture
  // to the two references.
  const Packet endings[] = {{}, packets[5], {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF}}};
  for (const Packet& ending : endings) {
    TestHost other("rv89", writer.clip.header);
    ASSERT_EQ(other.Open(), S_OK);
    other.Feed(packets[0]);
    other.Feed(packets[1]);
    other.Feed(ending, kInputEndOfStream);
    EXPECT_EQ(other.pictures.size(), 2U);
    other.Drain();
    // The P picture at 40 still predicts from the one at 20, which has been handed over already.
    // That is why the reference has to outlive the end of the stream.
    EXPECT_EQ(other.Feed(packets[3], kInputEndOfStream), S_OK);
    other.Drain();
    EXPECT_THAT(other.pictures, ElementsAre(expected[0], expected[2], expected[3]));
  }
}

TEST_F(Rv89Packets, PacketFlagsAndEmptyPackets) {
  ASSERT_EQ(host.Open(), S_OK);
  // The table stays empty here, yet eight zero bytes give S_OK and one dropped picture. With a
  // real payload an empty table gives E_POINTER, as UnusablePicturesAreRefused shows.
  SegmentedPacket zeros;
  zeros.payload.resize(8);
  EXPECT_EQ(DecodeParts(zeros), S_OK);
  EXPECT_EQ(dropped, 1U);

  // kPacketNoOutput holds back the picture that the call would have released, not the one it
  // decodes. The P picture at 40 releases the one at 20, so 1020 is lost, and 1040 comes out with
  // the next reference.
  const uint16_t flags[] = {0, 0, kPacketNoOutput, kPacketNoOutput, kPacketEndOfStream};
  for (int i = 0; i < 5; ++i) {
    SegmentedPacket parts(packets[i]);
    EXPECT_EQ(DecodeParts(parts, flags[i]), S_OK);
    host.Fetch();
  }
  EXPECT_THAT(Times(host.pictures), ElementsAre(1000, 1040, 1060));
}

TEST_F(Rv89Packets, SkippingAReferenceWaitsForAnIPicture) {
  std::vector<FrameClass> classes;
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp& timestamp) {
    classes.push_back(frameClass);
    return FrameDecision{.skip = timestamp.time == 1020};
  });
  ASSERT_EQ(host.Open(), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(host.DecodeOnly(packets[i]), S_OK);
  // The skipped P picture at 20 leaves the decoder in the same state as a discontinuity, which can
  // be read back through the parameter.
  uint32_t waiting = 0;
  EXPECT_EQ(host.GetInfo(kParamDiscontinuity, waiting), S_OK);
  EXPECT_EQ(waiting, 1U);

  // The picture that was waiting went with the references.
  EXPECT_THAT(Times(host.Play(std::span(packets).subspan(4))), ElementsAre(1060, 1070));
  // Five questions for seven packets: the pictures at 10 and 40 are passed over without asking
  // while the decoder waits. The B picture at 50 is asked about (class 1) but does not come out,
  // as its earlier reference is gone.
  EXPECT_THAT(classes, ElementsAre(3, 2, 3, 1, 2));
}

TEST_F(Rv89Packets, DamagedPicturesVanishWithThoseThatDependOnThem) {
  const struct {
    // `damaged` and `refused` are indices into the packets in decoding order, and -1 matches no
    // packet. The damaged packet itself still returns S_OK, so its loss shows in `times`.
    int damaged, refused;
    std::vector<uint64_t> times;
  } kCases[] = {
      {2, -1, {1000, 1020, 1040, 1050, 1060, 1070}},
      {1, 2, {1000, 1060, 1070}},
      {3, 5, {1000, 1010, 1020, 1060, 1070}},  // The I picture outlives the B picture's other reference.
  };
  for (const auto& each : kCases) {
    Clip clip = writer.clip;
    clip.packets[each.damaged] = Damaged(packets[each.damaged]);
    TestHost single("rv89", clip.header);
    ASSERT_EQ(single.Open(), S_OK);
    for (int i = 0; i < 7; ++i) {
      // Without the P picture at 20 the one at 40 is lost as well, though its packet returns S_OK.
      // The B picture at 50 then lacks its earlier reference and is the second to be refused.
      const bool lacksReference = each.damaged == 1 && i == 5;
      EXPECT_EQ(single.Feed(clip.packets[i]), i == each.refused || lacksReference ? DEC_E_BAD_BITSTREAM : S_OK) << i;
    }
    single.Drain();
    EXPECT_EQ(Times(single.pictures), each.times);
    EXPECT_EQ(DecodeClip("rv89", clip, {.threads = 4}), single.pictures);
  }
}

TEST_F(Rv89Packets, UnusablePicturesAreRefused) {
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(packets[0]);
  host.Feed(packets[1]);
  // With references at 0 and 20, a B picture must lie strictly between them, which 0, 20 and 21 do
  // not. The one at 5 does, but has another size than its references.
  writer.Add({kB, 0}).Add({kB, 20}).Add({kB, 21}).Add({.type = kB, .timestamp = 5, .size = {64, 32}});
  writer.Add({.type = kP, .timestamp = 30, .size = {64, 28}});
  for (size_t i = 7; i < packets.size(); ++i) EXPECT_EQ(host.Feed(packets[i]), DEC_E_BAD_BITSTREAM) << i;

  SegmentedPacket parts(packets[3]);
  // Byte 3 holds bits 24 to 31 of the header, and the mask sets bits 25 to 29: the lowest
  // timestamp bit, the inherit flag, which is set already, and the top three of the number's nine
  // bits. The number becomes at least 448, where the picture has 110 macroblocks.
  parts.payload[3] |= 0x7C;  // The first macroblock's number.
  EXPECT_EQ(DecodeParts(parts), DEC_E_BAD_BITSTREAM);
  parts = SegmentedPacket(packets[3]);
  parts.segments.resize(129);
  EXPECT_EQ(DecodeParts(parts), DEC_E_BAD_BITSTREAM);
  // Assigning a new vector gives up the storage, so that data() is null. clear() would keep the
  // storage and its pointer.
  parts.segments = std::vector<RealVideoSegment>();
  EXPECT_EQ(DecodeParts(parts), E_POINTER);

  // The refused pictures have left both references in place, so the B picture at 10 still decodes.
  // The P picture at 20 goes on waiting, and its time is missing below.
  EXPECT_EQ(host.Feed(packets[2]), S_OK);
  parts = SegmentedPacket(packets[4]);
  parts.payload.resize(2 << 20);
  EXPECT_EQ(DecodeParts(parts), DEC_E_BAD_BITSTREAM);
  EXPECT_THAT(Times(host.pictures), ElementsAre(1000, 1010));
}

TEST_F(Rv89Packets, SegmentsThatOpenNoSliceContinueTheOneBefore) {
  packets.clear();
  writer.Add({.type = kI, .sliceStarts = {0, 8}});
  const Picture expected = DecodeClip("rv89", writer.clip).at(0);

  SegmentedPacket parts(packets[0]);
  const uint32_t second = parts.segments[1].offset;
  const auto highByte =
      std::find_if(parts.payload.begin() + 9, parts.payload.end(), [](int byte) { return byte >= 0x80; });
  const auto noHeader = static_cast<uint32_t>(highByte - parts.payload.begin());
  ASSERT_LT(noHeader, second);
  parts.segments = {{1, 0}, {1, noHeader}, {1, second}, {1, 0}, {1, second + 9}, {1, 100000}};

  // Also when the pool is full at first, and the same table comes again.
  ASSERT_EQ(host.Open(), S_OK);
  // Nothing is fetched in between, so the decoded pictures hold their frames until the pool runs
  // out.
  while (host.DecodeOnly(packets[0]) == S_OK) {
  }
  EXPECT_EQ(DecodeParts(parts), DEC_E_NO_FREE_FRAME);
  host.Fetch();
  EXPECT_EQ(DecodeParts(parts, kPacketEndOfStream), S_OK);
  host.Fetch();
  EXPECT_EQ(host.pictures.back(), expected);
  // The decoder marks the caller's table in place: this entry went in with `valid` set to 1.
  EXPECT_EQ(parts.segments[1].valid, 0U);
  EXPECT_EQ(parts.segments[2].valid, 1U);
  EXPECT_EQ(parts.segments[5].valid, 0U);
}

TEST_F(Rv89Packets, ASliceAfterALostOneKeepsItsPlace) {
  packets.clear();
  writer.Add({.type = kI, .noDeblocking = true, .sliceStarts = {0, 11}});
  Bytes expected = DecodeClip("rv89", writer.clip).at(0).samples[0];
  // Macroblock 11 starts the second row of a picture 11 macroblocks wide, so the lost slice is the
  // top 16 lines. With no picture before it, they become mid-grey. Deblocking is off because it
  // would blend the two rows.
  std::fill_n(expected.begin(), 176 * 16, 128);

  SegmentedPacket parts(packets[0]);
  parts.segments[0].valid = 0;
  packets[0] = parts.Joined();
  EXPECT_EQ(DecodeClip("rv89", writer.clip).at(0).samples[0], expected);
}

TEST_F(Rv89Packets, ALostSliceRepeatsThePictureBeforeWithAnyNumberOfThreads) {
  for (const PictureType type : {kI, kP}) {
    packets.clear();
    writer.Add({kI, 0}).Add({.type = type, .timestamp = 10, .noDeblocking = true, .sliceStarts = {0, 11}});
    SegmentedPacket parts(packets[1]);
    parts.segments[0].valid = 0;
    packets[1] = parts.Joined();
    const Pictures pictures = DecodeClip("rv89", writer.clip);
    ASSERT_EQ(pictures.size(), 2U);
    for (const int plane : {0, 1, 2}) {
      const auto before = pictures[0].samples[plane].begin();
      EXPECT_TRUE(std::equal(before, before + (plane == 0 ? 176 * 16 : 88 * 8), pictures[1].samples[plane].begin()));
    }
    EXPECT_EQ(DecodeClip("rv89", writer.clip, {.threads = 4}), pictures);
  }
}

TEST(Rv89StartCodes, TimesCountTicksAndBadHeadersHaveTheirStatuses) {
  StreamWriter writer(false, {64, 48}, Framing::kStartCodes);
  writer.Add({kI, 254}).Add({kP, 3}).Add({kB, 0});
  TestHost host("rv89", writer.clip.header);
  ASSERT_EQ(host.Open(), S_OK);
  // Timestamps have 8 bits in this framing, so 254 to 0 is two ticks and 254 to 3 is five. At
  // about a thirtieth of a second each, rounded down, that makes 66 and 166 ms.
  EXPECT_THAT(Times(host.Play(writer.clip.packets)), ElementsAre(1254, 1254 + 66, 1254 + 166));

  const struct {
    uint32_t startCode;
    const char* rest;
    Status status;
  } kCases[] = {{0x55555554, "00 1 011", DEC_E_BAD_BITSTREAM},
                {0x55555555, "01 1 011", DEC_E_BAD_BITSTREAM},
                {0x55555555, "00 1 001", E_INVALIDARG}};
  for (const auto& each : kCases) {
    SegmentedPacket parts(writer.clip.packets[0]);
    parts.payload = BitWriter().Put(each.startCode, 32).Put(0, 28).Put(each.rest).Put(0, 16).bytes();
    EXPECT_EQ(host.Feed(parts.Joined()), each.status) << each.rest;
  }
}

TEST(Rv89Open, ChecksTheFormatAndTheSizesAndSizesThePool) {
  const struct {
    uint32_t format, width, height, extraSizeCount, extraPictures;
    uint32_t poolSize;  // 0 where Open fails.
  } kCases[] = {{0x40000000, 2048, 1152, 9, 0, 5},
                {0x30200000, 32, 32, 7, 4, 7},
                {0x40800000, 32, 32, 0, ~0U, 5},
                {0x40100000, 32, 32},
                {0x40000000, 2052, 32},
                {0x40000000, 32, 28},
                {0x40000000, 34, 32},
                {0x30200000, 32, 32, 8}};
  for (const auto& each : kCases) {
    SCOPED_TRACE(&each - kCases);
    TestHost host("rv89", {}, {.extraPictures = each.extraPictures});
    auto record = host.MakeOpenRecord();
    record.rv89.format = each.format;
    record.rv89.width = each.width;
    record.rv89.height = each.height;
    record.rv89.extraSizeCount = each.extraSizeCount;
    EXPECT_EQ(host.Open(record), each.poolSize == 0 ? E_FAIL : S_OK);
    // After a failed Open the state keeps its zeros, which is why a `poolSize` of 0 can stand for
    // failure in the last check as well.
    BufferStateInfo state{};
    EXPECT_EQ(host.GetInfo(kInfoBufferState, state), each.poolSize == 0 ? E_POINTER : S_OK);
    EXPECT_EQ(state.freePictures, each.poolSize);
  }
}

TEST_F(Rv89Packets, Information) {
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(packets[0]);
  host.Feed({{}, 3000});
  StreamInfo info{};
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.bitRate, SegmentedPacket(packets[0]).payload.size() * 4);
  EXPECT_EQ(info.codecName + std::u16string(u", ") + info.profileName + u", " + info.sizeText,
            u"RV89, Real Video 9, 160p0 FPS");

  char16_t text[4];
  uint32_t written = 0;
  // Sizes are in bytes: three characters and the terminator need 8, so 6 is too small. The count
  // written leaves out the terminator and is 6.
  EXPECT_EQ(host.api().GetInfo(host.decoder(), kInfoExtensionList, text, 6, &written), E_INVALIDARG);
  EXPECT_EQ(host.api().GetInfo(nullptr, kInfoExtensionList, text, 8, &written), E_POINTER);
  EXPECT_EQ(host.api().GetInfo(host.decoder(), kInfoExtensionList, text, 8, &written), S_OK);
  EXPECT_EQ(std::u16string(text, 4), std::u16string(u".rv", 4));
  EXPECT_EQ(written, 6U);
  EXPECT_EQ(host.GetInfo(0xD0000003, written), E_NOTIMPL);
  EXPECT_EQ(host.SetParam(kParamFrameRate, FrameRate{}), E_NOT_FOUND);

  // Even a 0 is a discontinuity.
  EXPECT_EQ(host.SetParam(kParamDiscontinuity, uint32_t{0}), S_OK);
  EXPECT_THAT(Times(host.Play(std::span(packets).subspan(1))), ElementsAre(1000, 1060, 1070));
}

}  // namespace
}  // namespace quobrin::test
