/*
 * Drives the MPEG-4 decoder through its host interface and checks the pictures, times, flags and
 * stream details that come back. Most tests open the decoder with a VOL, play packets of one VOP
 * each in coding order, and then look at the pictures in display order. Settings that matter from
 * the start are changed before Open. A time given to VopPacket stands for the host's input time,
 * while the VOP's own time is in ticks of 40 ms.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/host_records.h"
#include "mpeg4/packetiser.h"
#include "stream_writer.h"

namespace quobrin::test {
namespace {

using enum VopType;
using testing::ElementsAre;

// Without the VOL header that the writer begins with.
Packet VopPacket(VopType type, int time, int64_t milliseconds = -1) {
  StreamWriter stream;
  // The constructor has already written a VOL, so the packet starts from the size reached here.
  const size_t start = stream.bytes().size();
  stream.Vop(UniformVop(type, time));
  return {Bytes(stream.bytes().begin() + start, stream.bytes().end()), milliseconds};
}

std::string Types(const Pictures& pictures) {
  std::string types;
  // The coding type is an index into the letters and must be 0 to 3.
  for (const Picture& picture : pictures) types += "IPBS"[picture.frame.codingType];
  return types;
}

class Mpeg4Host : public testing::Test {
 protected:
  void Open(const VolSyntax& vol = {}) {
    ASSERT_EQ(host.Open(), S_OK);
    // The VOL goes in as a packet of its own, which is why the packets of VopPacket can do without
    // one.
    host.Feed({StreamWriter(vol).bytes()});
  }

  const Pictures& Play(std::vector<Packet> packets) { return host.Play(packets); }

  TestHost host{"mpeg4"};
};

TEST_F(Mpeg4Host, OpenChecksItsLimitsAndMayStandInForTheVol) {
  example::AnyOpenRecord record = host.MakeOpenRecord();
  for (uint32_t* field : {&record.mpeg4.common.size, &record.mpeg4.common.extraPictures, &record.mpeg4.threads}) {
    // Each field in turn gets a value beyond its limit and is then restored, so a failure can be
    // blamed on that field alone.
    const uint32_t valid = std::exchange(*field, 257);
    EXPECT_EQ(host.Open(record), E_INVALIDARG);
    *field = valid;
  }
  // A size of 40x30 still takes 3x2 macroblocks, the six that UniformVop writes.
  record.mpeg4.width = 40;
  record.mpeg4.height = 30;
  record.mpeg4.timeIncrementResolution = 25;
  ASSERT_EQ(host.Open(record), S_OK);
  // The first P-VOP has no reference and the B-VOP lacks its earlier one, so both are dropped.
  ASSERT_EQ(Types(Play({VopPacket(kP, 0), VopPacket(kI, 1), VopPacket(kB, 0), VopPacket(kP, 2)})), "IP");
  EXPECT_EQ(host.pictures[1].width(), 40);
}

TEST_F(Mpeg4Host, TimesComeFromTheInputOrContinueIt) {
  Open();
  host.SetParam(kParamFrameRate, FrameRate{10, 1});
  // A P-VOP without packets is marked as not coded and adds no picture: ten packets give eight
  // pictures.
  const Packet notCoded = {StreamWriter().Vop({kP, 5}).bytes()};
  // The GOV's time code is one second. It is needed because the writer's VOPs cannot themselves
  // say that a second has passed.
  const Packet nextSecond = {StreamWriter().Unit(mpeg4::kGovCode, "00000 000000 1 000001 00").bytes()};
  // The P-VOP at tick 4 is three ticks after the first, so it keeps 5000 + 120 = 5120 even though
  // the B-VOP shown before it is given 7000.
  Play({VopPacket(kI, 1, 5000), VopPacket(kP, 4), VopPacket(kB, 2), VopPacket(kB, 3, 7000), notCoded, nextSecond,
        VopPacket(kI, 0), VopPacket(kP, 1), VopPacket(kP, 1), VopPacket(kP, 1)});
  EXPECT_EQ(Types(host.pictures), "IBBPIPPP");
  // The I-VOP at the next second has increment 0 and keeps its own time, 7000 + 880 ms. The last two VOPs repeat the
  // time before them, so each follows it by a period of the rate that the host set.
  EXPECT_THAT(Times(host.pictures), ElementsAre(5000, 5040, 7000, 5120, 7880, 7920, 8020, 8120));
}

TEST_F(Mpeg4Host, ARepeatedCallDoesNotGiveItsTimeToASecondPicture) {
  host.settings().extraPictures = 0;
  Open();
  Packet packet = {{}, 1000};
  for (int time = 1; time <= 8; ++time) {
    const Bytes vop = VopPacket(kI, time).bytes;
    packet.bytes.insert(packet.bytes.end(), vop.begin(), vop.end());
  }
  // The eight VOPs share one packet and one input time. The first takes it, and the others go on
  // from it by their own ticks.
  EXPECT_THAT(Times(Play({packet})), ElementsAre(1000, 1040, 1080, 1120, 1160, 1200, 1240, 1280));
}

TEST_F(Mpeg4Host, SkippingAReferenceDropsEverythingUpToTheNextKeyPicture) {
  std::vector<FrameClass> classes;
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp& timestamp) {
    classes.push_back(frameClass);
    // An input time serves here as the mark of a VOP to skip.
    return FrameDecision{.skip = timestamp.present != 0};
  });
  Open();
  Play({VopPacket(kI, 0), VopPacket(kP, 3), VopPacket(kB, 1, 1), VopPacket(kB, 2), VopPacket(kP, 4, 2),
        VopPacket(kP, 5), VopPacket(kI, 6)});
  EXPECT_EQ(Types(host.pictures), "IBPI");
  // Skipping the B-VOP at tick 1 costs that picture alone. Skipping the P-VOP at tick 4 also costs
  // the one at tick 5, although the host is still asked about it.
  EXPECT_THAT(classes, ElementsAre(3, 2, 1, 1, 2, 2, 3));
}

TEST_F(Mpeg4Host, AScaleTakesEffectAtAnIntraPicture) {
  host.settings().threads = 3;
  Open();
  host.Feed(VopPacket(kI, 0));
  host.Feed(VopPacket(kP, 1));
  host.settings().scaleMode = kScaleHalfWidth;
  // The B-VOP is lost because its references, at ticks 1 and 3, differ in size.
  ASSERT_EQ(Types(Play({VopPacket(kI, 3), VopPacket(kB, 2), VopPacket(kP, 4)})), "IPIP");
  EXPECT_EQ(host.pictures[1].width(), 48);
  EXPECT_EQ(host.pictures[2].width(), 24);
}

TEST_F(Mpeg4Host, AScaleThatTheLayerRulesOutCostsNoPictures) {
  host.settings().scaleMode = kScaleHalfBoth;
  Open({.sprite = 2});
  ASSERT_EQ(Types(Play({VopPacket(kI, 0), VopPacket(kI, 2), VopPacket(kB, 1)})), "IBI");
  EXPECT_EQ(host.pictures[0].width(), 48);
}

TEST_F(Mpeg4Host, LongUnitsAreDecodedAndEndlessOnesRefused) {
  Open();
  Packet longUnit = VopPacket(kI, 0);
  Packet endless = longUnit;
  // Bytes of 0xFF cannot form a start code, so each packet remains one unit, 100 bytes below or
  // above the limit.
  longUnit.bytes.resize(mpeg4::Mpeg4Packetiser::kMaxUnitSize - 100, 0xFF);
  endless.bytes.resize(mpeg4::Mpeg4Packetiser::kMaxUnitSize + 100, 0xFF);
  EXPECT_EQ(Play({longUnit}).size(), 1U);
  EXPECT_EQ(host.reportedFlags, 0U);
  EXPECT_EQ(Play({endless, longUnit}).size(), 2U);
  EXPECT_EQ(host.reportedFlags, kDecodeRefused);
}

TEST_F(Mpeg4Host, DescribesTheStreamAndItsPictures) {
  ASSERT_EQ(host.Open(), S_OK);
  StreamInfo info;
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), E_FAIL);
  EXPECT_EQ(std::u16string(info.profileName), u"Unknown Profile");

  // The sequence and object headers must outlive the change of the VOL that follows them.
  StreamWriter stream;
  // The visual object signals full range and gives 6 as its matrix code, from which the BT.601
  // matrix and the range flag below follow.
  stream.Unit(mpeg4::kVosCode, "11110101").Unit(mpeg4::kVoCode, "0 0001 1 101 1 1 00000110 00000110 00000110");
  stream.Vol({.width = 44, .aspect = 2, .ticksPerVop = 5, .bitRate = 40000}).Vop(UniformVop(kI, 0));
  const FrameDescriptor frame = Play({{stream.bytes()}}).at(0).frame;
  EXPECT_EQ(frame.matrix, kYuvBt601Full | kYuvFullRangeFlag);
  // The picture's aspect is that of its samples, 12:11 for code 2, times its size.
  EXPECT_EQ(std::pair(frame.aspectX, frame.aspectY), std::pair(12U * 44, 11U * 32));

  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  // The bit rate is 40000 units of 400, and the frame rate 25 ticks over 5 a frame.
  EXPECT_THAT((std::array{info.width, info.height, info.frameRateNumerator, info.frameRateDenominator, info.bitRate}),
              ElementsAre(44, 32, 25, 5, 16000000));
  EXPECT_EQ(std::u16string(info.codecName), u"MPEG4");
  EXPECT_EQ(std::u16string(info.sizeText), u"32p5");
  EXPECT_EQ(std::u16string(info.profileName), u"Advanced Simple Profile");
}

TEST_F(Mpeg4Host, ProbesFindANameOrACompleteVol) {
  ASSERT_EQ(host.Open(), S_OK);
  StreamInfo info = {};
  const auto probe = [&](const Bytes& sample, ProbeMode mode, const char16_t* name) {
    uint32_t score = 0;
    const auto size = static_cast<uint32_t>(sample.size());
    EXPECT_EQ(host.api().Probe(host.decoder(), sample.data(), size, mode, name, 0, &score, &info), S_OK);
    return score;
  };
  StreamWriter stream;
  EXPECT_EQ(probe({}, kProbeName, u"mpg"), kNameMatchScore);
  // Nothing follows the VOL yet to mark its end, so it does not count as complete. The start code
  // of the VOP added next completes it.
  EXPECT_EQ(probe(stream.bytes(), kProbeData, u"avi"), 0U);
  EXPECT_EQ(probe(stream.Vop({}).bytes(), kProbeData, nullptr), 0x3FFFU);
  EXPECT_EQ(info.width, 48U);
}

}  // namespace
}  // namespace quobrin::test
