/*
 * Builds small RealVideo G2 packets bit by bit, sends them through a whole "rvg2" decoder and
 * compares what comes out with images computed beside them. Expected images start from mosaics,
 * move macroblocks by known vectors and pass through Smoothed at the very end, since pictures are
 * predicted from references that the post filter has not touched. Tests of a plain clip use
 * Decode; those that look between packets or set flags drive the fixture's host, which they must
 * open first. With B pictures enabled the newest reference is held back, so a B picture sent after
 * it comes out before it, and the last reference appears when the stream ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rvg2/syntax.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Second macroblock of the second row in a grid of 4 by 3, so it has neighbours on all four sides:
// 4, 6, 1 and 9.
constexpr int kMiddle = 5;

// Members are initialised in the order of declaration: `moved` and `intra` need `scene` before
// them. `moving` carries the same vector as `moved`, so decoding it after `intra` must give
// `moved`.
class Rvg2 : public testing::Test {
 protected:
  // No macroblock is coded. A P picture then repeats its reference, while a B picture still
  // averages by vectors scaled from its backward reference. The packet's time equals TR, so a test
  // that needs them to differ changes the packet afterwards.
  static Packet Still(G2Type type, int tr) { return MakePacket({With(G2Slice({type, tr}), {})}, tr); }
  static Packet Intra(const Image& image, int tr, G2Type type = kG2Key) {
    return MakePacket({WithIntra(G2Slice({type, tr}), image)}, tr);
  }

  static Pictures Decode(const std::vector<Packet>& packets) {
    return DecodeClip("rvg2", {RealVideoHeader(kVersion22, kSlicesOption | kBPicturesOption), packets});
  }

  // One call without a table of segments, with the given packet flags.
  void FeedBare(const BitWriter& bits, uint16_t flags = 0) {
    const RealVideoDecodeInput input{{sizeof input}, flags};
    uint32_t dropped = 0;
    // S_OK is expected even where no picture results: tests below pass a slice that lacks its last
    // macroblock, and an empty packet that just carries a flag.
    EXPECT_EQ(host.api().Decode(host.decoder(), &input.common, bits.bytes().data(),
                                static_cast<uint32_t>(bits.bytes().size()), nullptr, nullptr, &dropped, nullptr),
              S_OK);
    // Collects what is ready at once, so that a test can count host.pictures between two packets.
    host.Fetch();
  }

  const Image scene = Mosaic(kWidth, kHeight, 1);
  const Image other = Mosaic(kWidth, kHeight, 2);
  const Image moved = scene.With(kMiddle, MovedBy(scene, {9, -6}));
  const Packet intra = Intra(scene, 0);
  const Packet moving = MakePacket({With(G2Slice({kG2P, 120}), {{kMiddle, Inter({9, -6})}})}, 120);
  // Not yet open. Tests that use it call Open first; those that go through Decode leave it alone.
  TestHost host{"rvg2", RealVideoHeader(kVersion22, kSlicesOption | kBPicturesOption)};
};

TEST_F(Rvg2, OpenRefusesWhatItCannotDecode) {
  // Rows sit on both sides of a limit where there is one: 7 extra sizes pass and 8 fail, 2048
  // samples of width pass and 2052 fail. A height of 50 fails as it is no multiple of 4. In the
  // first row a count of 99 does no harm, so the count is not checked for that format.
  const struct {
    uint32_t format, options, width, height, extraSizes;
    Status status;
  } kCases[] = {{0, 0, 32, 32, 99, S_OK},
                {0x40400000, 0xE000, 2048, 1152, 0, S_OK},
                {kVersion21, 0, 64, 48, 7, S_OK},
                {kVersion21, 0, 64, 48, 8, E_FAIL},
                {kVersion21, 0, 64, 48, 0xFFFFFFFF, E_FAIL},
                {0x10000000, 0, 64, 48, 0, E_FAIL},
                {0x20300000, 0, 64, 48, 0, E_FAIL},
                {kVersion22, 0x60, 64, 48, 0, E_FAIL},
                {kVersion22, 0, 2052, 48, 0, E_FAIL},
                {kVersion22, 0, 64, 50, 0, E_FAIL}};
  for (const auto& each : kCases) {
    TestHost fresh("rvg2", RealVideoHeader(each.format, each.options, each.width, each.height));
    example::AnyOpenRecord record = fresh.MakeOpenRecord();
    // Set in the record alone, after it was made from the header, so that the count can be one
    // that the header's own bytes do not back up.
    record.rvg2.extraSizeCount = each.extraSizes;
    // The accepted rows show that opening works without this callback too.
    record.common.createLock = nullptr;
    EXPECT_EQ(fresh.Open(record), each.status) << &each - kCases;
  }
}

// The B picture lies 40 of 120 after the first reference. Products are cut towards zero: 9 * 85 /
// 256 gives 2 and -6 * 85 / 256 gives -1, while 9 * -170 / 256 gives -5 and -6 * -170 / 256 gives
// 3. Exact thirds would be 3, -2, -6 and 4.
TEST_F(Rvg2, BPicturesScaleDirectVectorsByRatiosAndTakeTheirTimeFromTr) {
  // A third is 85 / 256 forward and -170 / 256 backward.
  const Image b = moved.With(kMiddle, Mean(MovedBy(scene, {2, -1}), MovedBy(moved, {-5, 3})));
  Packet bPacket = Still(kG2B, 40);
  // Off by 81 from TR, yet the picture must leave at 40. The second copy at 40 and the later one
  // at 30 do not move time forward and are dropped. The last reference leaves 1 ms after its
  // packet's time, at 201.
  bPacket.milliseconds = 121;
  const Pictures pictures = Decode({intra, moving, bPacket, bPacket, Still(kG2B, 30), Still(kG2P, 200)});
  EXPECT_THAT(pictures, ElementsAre(Smoothed(scene), Smoothed(b), Smoothed(moved), Smoothed(moved)));
  EXPECT_THAT(Times(pictures), ElementsAre(0, 40, 120, 201));
}

TEST_F(Rvg2, BPicturesAreSmoothedByTheQuantisersOfTheirBackwardReference) {
  // Steps of 7 between blocks are small enough for the filter to smooth, so the quantiser shows in
  // the result. The B picture names no quantiser of 30 itself, but must look as if it had.
  const Image gentle(kWidth, kHeight, [](int, int x, int y) { return 100 + (x / 8 + y / 8) % 2 * 7; });
  const Packet p = MakePacket({With(G2Slice({.type = kG2P, .tr = 80, .quant = 30}), {})});
  EXPECT_THAT(Decode({Intra(gentle, 0), p, Still(kG2B, 40)}),
              ElementsAre(Smoothed(gentle), Smoothed(gentle, {}, 30), Smoothed(gentle, {}, 30)));
}

TEST_F(Rvg2, PicturesLeaveAtTheSizeThatTheirIndexChooses) {
  example::StreamHeader header = RealVideoHeader(kVersion22, kSlicesOption | 2 << 16);
  // Index 01 chooses 128x96, index 10 the empty size after it, and index 11 lies past both. Five
  // packets therefore make three pictures.
  header.extraBytes.insert(header.extraBytes.end(), {128 / 4, 96 / 4, 0, 0});
  // A single value survives scaling and smoothing unchanged, which leaves the size as the thing
  // under test.
  const Image flat(kWidth, kHeight, Flat(77));
  // 48 macroblocks fill 128x96. For the last packet, back at 64x48, that is more than the 12 it
  // needs.
  const auto still = [](int tr, std::string_view index) {
    return MakePacket({With(G2Slice({.type = kG2P, .tr = tr, .sizeIndex = index}), {}, 0, 48)});
  };
  const Packet first = MakePacket({WithIntra(G2Slice({.sizeIndex = "00"}), flat)});
  EXPECT_THAT(DecodeClip("rvg2", {header, {first, still(1, "01"), still(2, "10"), still(3, "11"), still(4, "00")}}),
              ElementsAre(flat, Image(128, 96, Flat(77)), flat));
}

TEST_F(Rvg2, ALostOrWrongSliceIsConcealedWithItsNeighboursVectors) {
  // Stripes that all move down by a block, so that only the neighbours' vector fits the hole.
  const Image stripes(kWidth, kHeight, [&](int plane, int, int y) { return scene.At(plane, 0, y); });
  // The first macroblock of a slice has no neighbour to predict from, so its difference is the
  // whole vector. Those after it send a difference of zero and inherit that vector.
  const auto slice = [](const G2Header& header, int count, Motion motion) {
    BitWriter bits = G2Slice(header).Put(Inter(motion));
    for (int i = 1; i < count; ++i) bits.Put(Inter({}));
    return bits;
  };
  const auto good = [&](int address, int count) { return slice({kG2P, 40, address}, count, {0, -8}); };
  // Wrong slices carry (0, 8), opposite to their neighbours, so decoding one by mistake would
  // show. In order: nothing at all, a good slice marked as lost, another TR, a zero header field,
  // an address already decoded, an address past the last macroblock, and a body that breaks off
  // after a right header.
  const Segment kHoles[] = {{BitWriter(), false},
                            {slice({kG2P, 40, kMiddle}, 1, {0, 8}), false},
                            slice({kG2P, 41, kMiddle}, 1, {0, 8}),
                            slice({kG2P, 40, kMiddle, 0}, 1, {0, 8}),
                            slice({kG2P, 40, 2}, 1, {0, 8}),
                            slice({kG2P, 40, kMacroblocks}, 1, {0, 8}),
                            G2Slice({kG2P, 40, kMiddle}).Put("0 1 000000 1")};
  for (const Segment& hole : kHoles) {
    const Packet packet = MakePacket({good(0, 4), good(4, 1), hole, good(6, 2), good(8, 4)});
    EXPECT_EQ(Decode({Intra(stripes, 0), packet}).at(1), Smoothed(Image(kWidth, kHeight, MovedBy(stripes, {0, -8}))))
        << &hole - kHoles;
  }
}

TEST_F(Rvg2, HolesInAnIntraPictureContinueTheirSurroundingsOrKeepTheOldScene) {
  // Leaves out macroblocks 0 and 1, which are marked as lost, and the whole second row, 4 to 7,
  // for which no slice is sent.
  const auto holed = [](const Image& image, int tr) {
    return MakePacket({{WithIntra(G2Slice({kG2Intra, tr}), image, 0, 2), false},
                       WithIntra(G2Slice({kG2Intra, tr, 2}), image, 2, 4),
                       WithIntra(G2Slice({kG2Intra, tr, 8}), image, 8, 12)});
  };
  const Image bright(kWidth, kHeight, Flat(200));
  EXPECT_THAT(Decode({holed(bright, 0)}), ElementsAre(bright));
  EXPECT_EQ(Decode({intra, holed(bright, 40)}).at(1), bright);

  // The blocks are the same across each edge of a macroblock, so the old scene fits perfectly.
  const Image seamless(kWidth, kHeight,
                       [&](int plane, int x, int y) { return scene.At(plane, (x + 8) / 16 * 8, (y + 8) / 16 * 8); });
  // Texture inside the missing macroblocks cannot be derived from their surroundings, so equality
  // shows that the old picture was kept. In the two checks before, there was no old picture or it
  // did not fit.
  EXPECT_EQ(Decode({Intra(seamless, 0), holed(seamless, 40)}).at(1), Smoothed(seamless));
}

TEST_F(Rvg2, AHoleIsTiledOrInterpolatedWhicheverFitsBetter) {
  const auto check = [](int left, int right, int above, int below, const Image::Rule& expected) {
    const Image image =
        Image(kWidth, kHeight, Flat(above)).With(4, Flat(left)).With(6, Flat(right)).With(9, Flat(below));
    // Macroblock 5 is the hole: the first slice ends before it and the second starts after it.
    const Packet packet =
        MakePacket({WithIntra(G2Slice({kG2Intra}), image, 0, kMiddle), WithIntra(G2Slice({kG2Intra, 0, 6}), image, 6)});
    EXPECT_THAT(Decode({packet}), ElementsAre(Smoothed(image.With(kMiddle, expected))));
  };
  // Three sides agree on 200, so the whole hole takes it and the odd left side is ignored.
  check(30, 200, 200, 200, Flat(200));
  // No one value suits all sides here. Each quarter takes the mean of its two nearest: (40 + 50) /
  // 2 = 45 at the upper left and (200 + 210) / 2 = 205 at the lower right.
  check(40, 200, 50, 210, [](int plane, int x, int y) {
    const int centre = plane == 0 ? 24 : 12;
    return ((x < centre ? 40 : 200) + (y < centre ? 50 : 210)) / 2;
  });
}

TEST_F(Rvg2, ADamagedBPictureIsDroppedAfterAnotherAndSpoilsNothing) {
  // Three of twelve macroblocks. The first such picture is shown at time 10, the one at 20 is
  // dropped, and the whole one at 40 must equal that of a stream without either.
  const auto cut = [](int tr) { return MakePacket({With(G2Slice({kG2B, tr}), {}, 0, 3)}); };
  const Pictures pictures = Decode({intra, moving, cut(10), cut(20), Still(kG2B, 40)});
  ASSERT_THAT(Times(pictures), ElementsAre(0, 10, 40, 121));
  EXPECT_EQ(pictures[2], Decode({intra, moving, Still(kG2B, 40)})[1]);
}

TEST_F(Rvg2, APacketWithoutATableIsOneSliceAndFailsWholeOnDamage) {
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(MakePacket({WithIntra(G2Slice({}), other, 0, 6), WithIntra(G2Slice({.address = 6}), other, 6, 12)}));
  // One macroblock short. Through a table this would be concealed; here the picture is dropped and
  // the next intra picture follows `other` directly.
  FeedBare(WithIntra(G2Slice({.tr = 40}), scene, 0, 11));
  FeedBare(WithIntra(G2Slice({.tr = 80}), scene));
  FeedBare({}, kPacketEndOfStream);
  EXPECT_THAT(host.pictures, ElementsAre(Smoothed(other), Smoothed(scene)));
}

TEST_F(Rvg2, PacketFlagsHideAPictureOrReleaseTheHeldOne) {
  ASSERT_EQ(host.Open(), S_OK);
  host.Feed(intra);
  host.Feed(moving);
  // The count stays at 1 since `moving` is still held and this B picture is hidden.
  FeedBare(With(G2Slice({kG2B, 40}), {}), kPacketNoOutput);
  EXPECT_EQ(host.pictures.size(), 1U);
  FeedBare(With(G2Slice({kG2B, 40}), {}), kPacketOutputPending);
  FeedBare(BitWriter(G2Slice({kG2P, 160})).Put(-1, 35));  // Eight bytes are a placeholder.
  host.Drain();
  EXPECT_THAT(host.pictures, ElementsAre(Smoothed(scene), Smoothed(moved)));
  EXPECT_THAT(Times(host.pictures), ElementsAre(0, 120));
}

TEST_F(Rvg2, FlushOrASkippedReferenceDropsEverythingUntilAnIntraPicture) {
  bool skip = false;
  std::vector<FrameClass> classes;
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp&) {
    classes.push_back(frameClass);
    // The exchange clears the wish as it is read, so one decision skips and the next ones decode.
    return FrameDecision{.skip = std::exchange(skip, false)};
  });
  ASSERT_EQ(host.Open(), S_OK);
  for (const bool byFlush : {true, false}) {
    host.DecodeOnly(intra);
    host.DecodeOnly(moving);
    skip = !byFlush;
    byFlush ? host.Flush() : host.DecodeOnly(Still(kG2P, 160));
    host.pictures.clear();
    // Cleared before the P pictures at 200 and 240, so the classes below also show that neither of
    // them, nor the B picture at 280, was put to a decision: each lacks a reference.
    classes.clear();
    EXPECT_THAT(host.Play({{Still(kG2P, 200), Still(kG2P, 240)}}), IsEmpty());
    host.Play({{Intra(other, 320, kG2Intra), Still(kG2B, 280), Still(kG2P, 400), Still(kG2B, 360), Intra(other, 440)}});
    EXPECT_THAT(Times(host.pictures), ElementsAre(320, 360, 400, 441));
    EXPECT_THAT(classes,
                ElementsAre(kFrameClassReference, kFrameClassReference, kFrameClassNonReference, kFrameClassKey));
  }
}

TEST_F(Rvg2, DecisionLevelsIgnoreHalfSamples) {
  // Rounded down, also for chroma, whose vector is (5, -3).
  const auto whole = [](const Image& from) {
    // Halves are cut downwards: 9 becomes 4 samples and -6 becomes -3, and for chroma 5 becomes 2
    // and -3 becomes -2.
    return [&from](int plane, int x, int y) {
      return plane == 0 ? from.At(0, x + 4, y - 3) : from.At(plane, x + 2, y - 2);
    };
  };
  const Packet b = MakePacket({With(G2Slice({kG2B, 40}), {{kMiddle, "0 100" + Mvd({9, -6})}})});
  // Both sides of two limits. From 4 the B picture, which leaves second, drops half samples; from
  // 7 the P picture does too.
  for (const uint32_t level : {3, 4, 6, 7, 9}) {
    TestHost late("rvg2", RealVideoHeader(kVersion22, kSlicesOption | kBPicturesOption));
    // A level above 9 keeps the one before.
    late.SetDecide([&](FrameClass frameClass, const MediaTimestamp&) {
      return FrameDecision{.level = frameClass == kFrameClassKey ? level : 12};
    });
    ASSERT_EQ(late.Open(), S_OK);
    const Image coarse = scene.With(kMiddle, whole(scene));
    EXPECT_THAT(late.Play({{intra, moving, b}}), ElementsAre(Smoothed(scene), Smoothed(level >= 4 ? coarse : moved),
                                                             Smoothed(level >= 7 ? coarse : moved)));
  }
}

TEST_F(Rvg2, AFullPoolLosesThePacket) {
  TestHost full("rvg2", RealVideoHeader(kVersion22, kSlicesOption), {.extraPictures = 0});
  ASSERT_EQ(full.Open(), S_OK);
  // Three pictures fill the pool, so the fourth packet finds no room, and still the call succeeds.
  for (const Packet& packet : {intra, Still(kG2P, 40), Still(kG2P, 80), Intra(other, 100)})
    EXPECT_EQ(full.DecodeOnly(packet), S_OK);
  BufferStateInfo state{};
  EXPECT_EQ(full.GetInfo(kInfoBufferState, state), S_OK);
  EXPECT_EQ(state.queuedPictures, 3U);
  EXPECT_EQ(state.freePictures, 0U);
  EXPECT_EQ(full.Fetch(), 3);
  // `moving` is predicted from `scene`, not from `other`, so the lost intra picture left the
  // references as they were.
  EXPECT_EQ(full.Play({{moving}}).at(3), Smoothed(moved));
}

TEST_F(Rvg2, DescribesItsPicturesAndTheStream) {
  ASSERT_EQ(host.Open(), S_OK);
  const FrameDescriptor frame =
      host.Play({{Intra(scene, 1000), Still(kG2P, 2000), Still(kG2B, 1500), Still(kG2P, 3000)}}).at(0).frame;
  EXPECT_THAT(frame.strides, ElementsAre(64, 32, 32));
  // The planes follow one another without gaps: 3072 bytes of luma and 768 of the first chroma
  // plane make 3840.
  EXPECT_EQ(frame.planes[2] - frame.planes[0], 64 * 48 * 5 / 4);
  EXPECT_EQ(frame.timestamp.timeScale, 1000U);

  // The rates run up to the last packet's time, and draining brought none.
  host.Feed(Still(kG2P, 3500));
  StreamInfo info{};
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.decoderCode, 1U);
  // Five packets hold 108 bytes over 2500 ms. The order of the divisions counts: 2500 / 8 is cut
  // to 312, and 108000 / 312 gives 346, though the exact rate is 345.6.
  EXPECT_EQ(info.bitRate, (84 + 4 * 6) * 1000U / (2500 / 8));
  EXPECT_EQ(std::u16string(info.codecName), u"RVG2");
  EXPECT_EQ(std::u16string(info.sizeText), u"48p2 FPS");
  EXPECT_EQ(std::u16string(info.profileName), u"Real Video 2 Version 2.2");

  char16_t extensions[5];
  EXPECT_EQ(host.GetInfo(kInfoExtensionList, extensions), S_OK);
  EXPECT_EQ(std::u16string(extensions), u".rv;");
  EXPECT_EQ(host.GetInfo(kParamDiscontinuity, info), E_NOTIMPL);
  EXPECT_EQ(host.SetParam(kParamDiscontinuity, 1), E_NOT_FOUND);
}

}  // namespace
}  // namespace quobrin::test
