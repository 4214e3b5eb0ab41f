/*
 * Tests decoded pictures sample by sample. Real clips are compared by checksum, while small
 * streams from StreamWriter give each macroblock one flat value, so a picture can be written as a
 * short list and a wrong reference, a lost macroblock or a wrong output order shows at once. Most
 * streams pass through Decode, which also checks that threading changes nothing. Expected lists
 * are in output order, which follows the picture order count and not the order of the slices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/start_code.h"
#include "stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using h264::kBottomField;
using h264::kTopField;
using h264::NalType;
using h264::SliceType;
using testing::ElementsAre;

// What a missing reference holds.
constexpr int kBlank = 16;
// What lost macroblocks get that have nothing to be copied from.
constexpr int kGrey = 128;

// Decodes twice, with the default settings and with three threads, and returns the first result
// once both have been compared.
Pictures Decode(const std::vector<Packet>& packets, const char* format = "h264") {
  const Pictures pictures = DecodeClip(format, {.packets = packets});
  EXPECT_EQ(DecodeClip(format, {.packets = packets}, {.threads = 3}), pictures);
  return pictures;
}

MbValues Values(const StreamWriter& stream) { return ValuesOf(Decode(stream.packets)); }

TEST(H264, DecodesEncodedClipsExactly) {
  const struct {
    const char* name;
    uint32_t crc;
    bool baseline;
  } kCases[] = {{"high", 0x6009228C},       {"mbaff", 0x6C05504B}, {"high422-cavlc", 0x6796A842},
                {"monochrome", 0x88F0AD94}, {"fine", 0x6F8AA490},  {"baseline", 0x91301514, true}};
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.name);
    const Clip clip = LoadClip(std::string("h264/") + each.name + ".h264");
    const Pictures pictures = Decode(clip.packets);
    EXPECT_EQ(Crc32(pictures), each.crc);
    EXPECT_EQ(DecodeClip("h264-auto", clip), pictures);
    EXPECT_EQ(DecodeClip("h264-baseline", clip), each.baseline ? pictures : Pictures());
  }
}

TEST(H264, TheOrderOfSlicesDoesNotChangeTheDeblockedPictures) {
  const Bytes stream = LoadFile("h264/baseline.h264");
  std::vector<Packet> units;
  // Cuts the clip into units that each begin with their start code. The search begins one byte in,
  // so that it does not find the unit's own start code again; the added 1 makes up for that byte.
  for (ByteSpan rest = ByteSpan(stream).subspan(FindZeroPair(stream, 1, 1)); !rest.empty();) {
    const size_t size = 1 + FindZeroPair(rest.subspan(1), 1, 1);
    units.push_back({Bytes(rest.begin(), rest.begin() + size)});
    rest = rest.subspan(size);
  }
  for (auto unit = units.begin(); unit != units.end(); ++unit) {
    // Byte 3 is the NAL header, right after the three-byte start code. Types above an IDR slice
    // are parameter sets and the like, and must stay in place.
    if (h264::NalTypeOf(unit->bytes[3]) > NalType::kIdrSlice) continue;
    // Each picture of this clip has three slices in a row. They are reversed in place, and the
    // step of two plus the loop's own moves on to the next picture.
    std::reverse(unit, unit + 3);
    unit += 2;
  }
  EXPECT_EQ(Crc32(Decode(units, "h264-baseline")), 0x91301514U);
}

TEST(H264, SliceGroupsNeedTheFullEngine) {
  // Two dispersed groups form a chequerboard on the 2 by 2 picture: macroblocks 0 and 3 are in
  // one, 1 and 2 in the other. The slice for 1 and 2 comes first, so slices also arrive out of
  // order here.
  StreamWriter stream({.height = 2, .profile = 66, .dispersedGroups = true});
  stream.Intra({.idr = true, .firstMb = 1}, {30, 40}).Intra({.idr = true}, {10, 20});
  EXPECT_EQ(Values(stream), (MbValues{{10, 30, 40, 20}}));
  EXPECT_TRUE(Decode(stream.packets, "h264-baseline").empty());
}

TEST(H264, RedundantAndRepeatedSlicesOverwriteNothing) {
  StreamWriter stream;
  stream.Intra({.idr = true}, {10}).Intra({.idr = true, .firstMb = 1, .redundantCount = 1}, {99});
  // The redundant slice came before the primary one and still must not claim the macroblock. The
  // repeated slice comes too late, since both macroblocks are already decoded.
  stream.Intra({.idr = true, .firstMb = 1}, {20}).Intra({.idr = true}, {98, 97});
  EXPECT_EQ(Values(stream), (MbValues{{10, 20}}));
}

TEST(H264, LostAndDamagedMacroblocksAreCopiedFromTheReference) {
  StreamWriter stream({.width = 3});
  stream.Intra({.idr = true}, {10, 20});
  // Macroblock 0 is copied from the picture before, and so is macroblock 2, which was itself lost
  // there and therefore stays grey.
  stream.Intra({.frameNum = 1, .firstMb = 1}, {50});

  // A PCM macroblock, then one with a reference index beyond the list, then one that is not reached.
  const SliceOptions damaged = {.frameNum = 2, .referenceCount = 3};
  BitWriter bits = stream.Header(damaged, SliceType::kP);
  // In a P slice, type 30 is a PCM macroblock: the five inter types come first, then I_PCM as
  // number 25 of the intra types. The 1 before it is a skip run of 0.
  PutPcmSamples(PutUe(bits.Put("1"), 30), 60);
  // The list has three entries, 0 to 2, so index 3 is the first one out of range. Decoding of the
  // slice stops here, and this macroblock and the next are copied from the picture before, 50 and
  // grey.
  PutUe(bits.Put("1 1"), 3).Put("1 1 1");
  stream.SliceUnit(damaged, PutPcmSamples(PutUe(bits.Put("1"), 30), 99));
  EXPECT_EQ(Values(stream), (MbValues{{10, 20, kGrey}, {10, 50, kGrey}, {60, 50, kGrey}}));
}

TEST(H264, WhatNothingGivesComesFromThePictureDecodedLastOrIsGrey) {
  for (const uint32_t threads : {1, 3}) {
    TestHost host("h264", {}, {.threads = threads});
    ASSERT_EQ(host.Open(), S_OK);
    host.Play(StreamWriter().Intra({.idr = true}, {99, 99}).packets);
    // After the flush the old picture must not be used for concealment: the lost macroblock below
    // comes out grey, not 99.
    ASSERT_EQ(host.Flush(), S_OK);
    host.pictures.clear();
    EXPECT_EQ(ValuesOf(host.Play(StreamWriter().Intra({.idr = true}, {20}).packets)), (MbValues{{20, kGrey}}));

    // Before the recovery point these P pictures find no reference.
    StreamWriter stream;
    // The intra picture is not a reference, but it is the one decoded last, so the skipped
    // pictures take 30 and 40 from it. Frame 5 + 2 is the recovery point, which makes the last
    // picture one that is shown.
    stream.RecoveryPoint(2).Intra({.reference = false, .frameNum = 5, .poc = 8}, {30, 40});
    stream.Skipped({.frameNum = 5, .poc = 10}).Skipped({.frameNum = 6, .poc = 12}).Skipped({.frameNum = 7, .poc = 14});
    host.pictures.clear();
    EXPECT_EQ(ValuesOf(host.Play(stream.packets)).back(), (std::vector{30, 40})) << threads;
  }
}

TEST(H264, IntraPredictionTakesAMissingNeighbourAsGrey) {
  StreamWriter stream;
  stream.Intra({.idr = true}, {200});
  const SliceOptions second = {.idr = true, .firstMb = 1};
  BitWriter bits = stream.Header(second, SliceType::kI);
  PutUe(bits, 0);                                              // I_NxN.
  for (int block = 0; block < 16; ++block) bits.Put("0 001");  // Horizontal: the left is another slice's.
  PutUe(PutUe(bits, 1), 3);                                    // Chroma horizontal too, and no residual.
  EXPECT_EQ(Values(stream.SliceUnit(second, bits)), (MbValues{{200, kGrey}}));
}

TEST(H264, PartitionedSlicesDecodeWithoutTheirEmptyPartitions) {
  StreamWriter stream;
  stream.Intra({.idr = true}, {10, 20});
  const auto partitionA = [&](int frameNum, std::string_view macroblocks) {
    BitWriter bits = stream.Header({.frameNum = frameNum}, SliceType::kP);
    stream.Unit(NalType::kPartitionA, true, bits.Put("010").Put(macroblocks));  // slice_id 1.
  };
  // An inter macroblock with its first quarter coded, where the first block has a DC level of 1: at QP 26 that is
  // (13 << 4) + 32 >> 6, or 3.
  constexpr std::string_view kCodedThenSkipped = "1 1 1 1 011 1  010";
  // One trailing one with a positive sign and no zeros before it, then three blocks without
  // coefficients.
  constexpr std::string_view kResidual = "01 0 1  1 1 1";
  BitWriter intra;

  // The codes are a skip run of 1 and type 30, PCM. Its samples count as intra data and so travel
  // in partition B.
  partitionA(1, "010 000011111");  // Skipped, then PCM.
  stream.Unit(NalType::kPartitionB, true, PutPcmSamples(intra.Put("010 1"), 40));
  partitionA(2, kCodedThenSkipped);
  stream.Unit(NalType::kPartitionC, true, BitWriter().Put("010 1").Put(kResidual));
  partitionA(3, kCodedThenSkipped);
  // The slice_id is 2 here, so the residual does not belong to the partition A before it. Were it
  // applied, the value would rise from 13 to 16.
  stream.Unit(NalType::kPartitionC, true, BitWriter().Put("011 1").Put(kResidual));  // Another slice's.
  partitionA(4, "011");
  EXPECT_EQ(Values(stream), (MbValues{{10, 20}, {10, 40}, {13, 40}, {13, 40}, {13, 40}}));
}

TEST(H264, FieldsArePairedAndLoneOnesAreNotShown) {
  StreamWriter stream({.width = 1, .fields = true, .bufferSize = 3});
  stream.Intra({.idr = true, .structure = kTopField}, {10}).Skipped({.structure = kBottomField, .poc = 1}, 1);
  stream.Intra({.structure = kTopField, .frameNum = 1}, {99});
  // The bottom field comes first here and has order count 4, the top field 5. The frame is
  // reported with the smaller of the two, 4.
  stream.Intra({.structure = kBottomField, .frameNum = 2}, {30})
      .Intra({.structure = kTopField, .frameNum = 2, .poc = 5}, {40});
  // The buffer is full, and these two go straight out. Each predicts from the field of its own parity.
  stream.Skipped({.reference = false, .structure = kTopField, .frameNum = 3}, 1);
  stream.Skipped({.reference = false, .structure = kBottomField, .frameNum = 3, .poc = 7}, 1);

  std::vector<std::array<int, 3>> seen;
  for (const Picture& picture : Decode(stream.packets)) {
    EXPECT_EQ(picture.frame.progressiveFrame, 0U);
    // Row 30 is even and belongs to the top field, row 15 is odd and belongs to the bottom one, so
    // the pair shows which field each half came from.
    seen.push_back({picture.At(0, 0, 30), picture.At(1, 0, 15), picture.frame.details.h264.picOrderCnt});
  }
  EXPECT_EQ(seen, (std::vector<std::array<int, 3>>{{10, 10, 0}, {40, 30, 4}, {40, 30, 6}}));
}

TEST(H264, MarkingAndListModificationChooseTheReference) {
  StreamWriter stream({.width = 1});
  // Adds a non-reference P picture that copies whatever the modified list puts first. Its odd
  // order count places it in the output just before the reference picture with the same frameNum.
  const auto show = [&](int frameNum, std::vector<uint32_t> modifications) {
    stream.Skipped({.reference = false, .frameNum = frameNum, .poc = 2 * frameNum - 1, .modifications = modifications},
                   1);
  };
  // Operation 4 with 2 allows long-term indices 0 and 1; operation 3 with 0 and 1 gives the
  // picture just before this one the index 1.
  stream.Intra({.idr = true}, {10}).Intra({.frameNum = 1, .marking = {4, 2, 3, 0, 1}}, {20});  // 10 becomes long-term.
  stream.Intra({.frameNum = 2}, {30});
  // Each pair is an operation and its value. Operation 0 goes back by the value plus one: 3 - 2 is
  // picture 1, which holds 20.
  show(3, {0, 1});
  stream.Intra({.frameNum = 3}, {40});  // The window pushes 20 out.
  // This asks for picture 4 - 3 = 1, which has just left the window, so the blank value is shown.
  show(4, {0, 2});
  // Operation 1 with 0 drops the reference just before this picture, the one that holds 40.
  stream.Intra({.frameNum = 4, .marking = {1, 0}}, {50});
  // Operation 2 names a long-term picture by its index, here 1, where the value 10 is still held.
  show(5, {2, 1});
  stream.Intra({.frameNum = 5, .marking = {5}}, {60});  // It becomes frame 0, and the only reference.
  show(1, {0, 0});
  EXPECT_EQ(Values(stream), (MbValues{{10}, {20}, {30}, {20}, {40}, {kBlank}, {50}, {10}, {60}, {60}}));
}

TEST(H264, GapsInFrameNumPushReferencesOutAndAreNotShown) {
  for (const auto& [frameNum, expected] : {std::pair{3, 10}, {4, kBlank}, {12, kBlank}}) {
    StreamWriter stream({.width = 1, .gaps = true, .bufferSize = 3});
    stream.Intra({.idr = true}, {10});
    // The modification goes back by frameNum, to picture 0. For frame 3 the gap fills in 1 and 2,
    // and picture 0 still fits into a window of three; for frame 4 the gap adds 3 as well and
    // pushes it out.
    stream.Skipped({.frameNum = frameNum, .modifications = {0, static_cast<uint32_t>(frameNum - 1)}}, 1);
    EXPECT_EQ(Values(stream), (MbValues{{10}, {expected}})) << frameNum;
  }
}

TEST(H264, ANewSizeOutputsTheOldPicturesUnlessTheStreamSaysNot) {
  for (const bool noOutput : {false, true}) {
    StreamWriter stream;
    stream.Intra({.idr = true}, {10, 20}).Sequence({.width = 1});
    stream.Intra({.idr = true, .noOutputOfPriorPics = noOutput}, {30});
    EXPECT_EQ(Values(stream), noOutput ? (MbValues{{30}}) : (MbValues{{10, 20}, {30}}));
  }
}

TEST(H264, ASizeChangeThatFindsThePoolFullIsRepeatedWithoutAskingAgain) {
  StreamWriter stream;
  MbValues expected;
  for (int i = 0; i < 24; ++i) {
    // Pictures are one or two macroblocks wide by turns, so each IDR picture changes the size, and
    // each has a value of its own that shows a lost or repeated one.
    const std::vector<int>& values = expected.emplace_back(1 + i % 2, 10 + i);
    stream.Sequence({.width = 1 + i % 2}).Intra({.idr = true, .poc = i}, values);
  }
  TestHost host("h264");
  int decisions = 0;
  host.SetDecide([&](FrameClass, const MediaTimestamp&) { return ++decisions, FrameDecision(); });
  ASSERT_EQ(host.Open(), S_OK);

  const Packet all{Joined(stream.packets)};
  // The offset keeps the place in the input between calls, so a refused call goes on where it
  // stopped once Fetch has freed pictures. The loop ends if nothing can be fetched, so it cannot
  // spin forever.
  size_t offset = 0;
  int refusals = 0;
  while (host.Decode(all, offset, kInputEndOfStream) == DEC_E_NO_FREE_FRAME && host.Fetch() > 0) ++refusals;
  host.Fetch();
  // Without at least one refusal the pool was never full and the test would prove nothing.
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(ValuesOf(host.pictures), expected);
  EXPECT_EQ(decisions, 24);
}

TEST(H264, UnitsWithValuesOutOfRangeAreRefusedAndChangeNothing) {
  // Puts the bad unit between two good pictures. Both must come out unchanged, so a refused
  // parameter set must not replace the one in use.
  const auto around = [](const Packet& hostile) {
    StreamWriter stream;
    stream.Intra({.idr = true}, {10, 20}).packets.push_back(hostile);
    return Values(stream.Intra({.frameNum = 1, .poc = 4}, {30, 40}));
  };
  // Packet 0 is the sequence and packet 2 the first slice. The second width, (2^28 + 2) * 16, is
  // 2^32 + 32 samples, which 32 bits cut down to 32, the width of the good pictures. The 33
  // modifications are one more than the 32 entries a list can have.
  const Packet kHostile[] = {
      {{0, 0, 1}},
      StreamWriter({.width = 1 << 16, .height = 1 << 16}).packets[0],  // The product wraps to 0.
      StreamWriter({.width = (1 << 28) + 2}).packets[0],               // In samples, so does this width.
      StreamWriter().Skipped({.frameNum = 1, .modifications = std::vector<uint32_t>(2 * 33, 0)}).packets[2],
      StreamWriter().Skipped({.frameNum = 1, .referenceCount = 257}).packets[2],
  };
  for (const Packet& hostile : kHostile)
    EXPECT_EQ(around(hostile), (MbValues{{10, 20}, {30, 40}})) << &hostile - kHostile;
}

TEST(H264, StartsAtARecoveryPointAndHoldsBackUntilItsFrameAfterEveryFlush) {
  StreamWriter stream({.width = 1});
  // The first picture comes before any recovery point and is dropped. The next is decoded but held
  // back, as output starts at frame 5 + 1.
  stream.Intra({.frameNum = 4}, {99}).RecoveryPoint(1).Intra({.frameNum = 5}, {98});
  stream.Intra({.frameNum = 6}, {10}).Skipped({.frameNum = 7}, 1);
  TestHost host("h264");
  ASSERT_EQ(host.Open(), S_OK);
  host.Play(stream.packets);
  // The second run starts with the same unusable picture. Two pictures from each run, and no 98 or
  // 99, show that the wait begins anew.
  EXPECT_EQ(ValuesOf(host.Play(stream.packets)), (MbValues{{10}, {10}, {10}, {10}}));
}

TEST(H264, ADamagedKeySliceStillEndsTheWait) {
  StreamWriter stream({.width = 1});
  // The slice type code 00100 is 3, SP, which is refused. Its IDR unit type alone ends the wait,
  // so the next intra picture is shown.
  stream.Intra({.frameNum = 4}, {99}).Unit(NalType::kIdrSlice, true, BitWriter().Put("1 00100"));  // An SP slice.
  stream.Intra({.frameNum = 1}, {10});
  EXPECT_EQ(Values(stream), (MbValues{{10}}));
}

TEST(H264, SkipRunsMayExceedSixteenBits) {
  // That is 36,864 macroblocks. The run of 36,863 is beyond the 32,767 that a signed 16-bit number
  // can hold.
  constexpr int kMbs = 256 * 144;
  StreamWriter stream({.width = 256, .height = 144, .level = 51});
  stream.Intra({.idr = true}, {10});
  BitWriter bits = stream.Header({.frameNum = 1}, SliceType::kP);
  stream.SliceUnit({}, PutPcmSamples(PutUe(PutUe(bits, kMbs - 1), 30), 20));
  const MbValues values = ValuesOf(DecodeClip("h264", {.packets = stream.packets}));
  ASSERT_EQ(values.size(), 2U);
  EXPECT_THAT((std::array{values[1].front(), values[1].back()}), ElementsAre(10, 20));
}

TEST(H264, LevelsAboveFiveOneSizeTheBufferByTheStandardsTable) {
  const auto values = [](int level) {
    StreamWriter stream({.level = level});
    // Order count 6 is decoded before 4, so the buffer must hold the first back for the right
    // output order. The skipped picture at the end copies the reference, 30 and 40.
    stream.Intra({.idr = true}, {10, 20}).Intra({.frameNum = 1, .poc = 6}, {30, 40});
    return Values(
        stream.Intra({.reference = false, .frameNum = 2, .poc = 4}, {50, 60}).Skipped({.frameNum = 2, .poc = 8}));
  };
  const MbValues expected = values(51);
  ASSERT_EQ(expected, (MbValues{{10, 20}, {50, 60}, {30, 40}, {30, 40}}));
  for (const int level : {52, 60, 61, 62}) EXPECT_EQ(values(level), expected) << level;
}

TEST(H264, RefusedSequencesGiveNoPicturesAndSaySo) {
  const struct {
    SequenceOptions sequence;
    // The size of 256 by 145 is one row more than the size decoded in
    // SkipRunsMayExceedSixteenBits, and a buffer of 2 is one less than the 3 that other tests use.
    const char* format = "h264";
  } kCases[] = {{{.profile = 110}},   {{.level = 14}},     {{.width = 256, .height = 145, .level = 62}},
                {{.bufferSize = 17}}, {{.bufferSize = 2}}, {{.profile = 66, .dispersedGroups = true}, "h264-baseline"}};
  for (const auto& each : kCases) {
    TestHost host(each.format);
    ASSERT_EQ(host.Open(), S_OK);
    StreamWriter stream(each.sequence);
    // Feeding still succeeds when the sequence is refused; the host learns of it through the
    // reported flags alone.
    EXPECT_EQ(host.Feed({Joined(stream.Intra({.idr = true}, {10}).packets)}, kInputEndOfStream), S_OK);
    EXPECT_TRUE(host.pictures.empty()) << &each - kCases;
    EXPECT_EQ(host.reportedFlags, kDecodeRefused) << &each - kCases;
  }
}

}  // namespace
}  // namespace quobrin::test
