/*
 * Decodes VP6 streams from end to end through a TestHost. Whole clips are checked by checksum, and
 * field macroblocks by a frame that RangeEncoder and PutFlatBlock build bit by bit. The Vp6Host
 * tests first decode a clip undisturbed, then feed it to a second decoder with refusals, skips,
 * cuts or a full pool, and compare the pictures with the undisturbed ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_host.h"
#include "vp6/tables.h"

namespace quobrin::test {
namespace {

using testing::Each;
using testing::ElementsAre;

TEST(Vp6, DecodesExactly) {
  EXPECT_EQ(Crc32(DecodeClip("vp6", LoadClip("vp6/modes.ivf"))), 0x0945A013U);
  EXPECT_EQ(Crc32(DecodeClip("vp6", LoadClip("vp6/far-vectors.ivf"))), 0xE0D2FCEBU);
  EXPECT_EQ(Crc32(DecodeClip("vp6", LoadClip("vp6/resize.ivf"))), 0x47746D7BU);
}

// Writes the range-coded part of a frame, keeping the lower end of the range as one long binary fraction.
class RangeEncoder {
 public:
  // A false bit takes the lower part of the range, a true one the rest. With a range of 255 and a
  // probability of 128 the split is 1 + (254 * 128 >> 8) = 128, so a true bit leaves 127, and one
  // shift makes that 254.
  void Put(int probability, bool bit) {
    Choose(1 + ((range_ - 1) * probability >> 8), bit);
    while (range_ < 128) Shift();
  }

  // Writes the highest bit first. Each bit halves the range and is followed by exactly one shift.
  void PutLiteral(int value, int bits) {
    while (bits-- > 0) {
      Choose((range_ + 1) >> 1, (value >> bits & 1) != 0);
      Shift();
    }
  }

  // Writes one false flag for each byte of the table, in memory order. This suits nested arrays of
  // uint8_t, whatever their shape, as long as the decoder asks in the same order.
  template <typename Table>
  void PutNoUpdates(const Table& probabilities) {
    for (const uint8_t probability :
         std::span(reinterpret_cast<const uint8_t*>(&probabilities), sizeof probabilities)) {
      Put(probability, false);
    }
  }

  // Packs eight digits into a byte, the first into the top bit, and fills the last byte up with
  // zeros.
  void AppendTo(Bytes& bytes) const {
    for (size_t i = 0; i < low_.size(); ++i) {
      if (i % 8 == 0) bytes.push_back(0);
      bytes.back() |= low_[i] << (7 - i % 8);
    }
  }

 private:
  void Choose(int split, bool upper) {
    range_ = upper ? range_ - split : split;
    // A true bit adds the split to the lower end, from the last digit towards the front. Adding 3
    // to the digits 001 gives 4, 2 and 1 as running sums, hence the digits 100.
    int carry = upper ? split : 0;
    for (size_t i = low_.size(); carry != 0; carry >>= 1) {
      carry += low_[--i];
      low_[i] = carry & 1;
    }
  }

  void Shift() {
    range_ <<= 1;
    // The new digit doubles the lower end along with the range, so both keep the same scale.
    low_.push_back(0);
  }

  // One binary digit per element. The first eight match the eight bits of the starting range.
  Bytes low_ = Bytes(8);
  int range_ = 255;
};

// A block without AC coefficients whose DC differs by -1, 0 or 1 from its prediction, under the models of a key frame
// without updates.
void PutFlatBlock(RangeEncoder& coder, int codedNeighbours, int difference) {
  // Both tables are indexed by codedNeighbours, which must be 0, 1 or 2.
  constexpr int kNotZero[] = {194, 118, 55};
  constexpr int kAboveOne[] = {210, 156, 81};
  coder.Put(kNotZero[codedNeighbours], difference != 0);
  if (difference != 0) {
    coder.Put(kAboveOne[codedNeighbours], false);
    coder.PutLiteral(difference < 0, 1);
  }
  coder.Put(128, false);
  coder.Put(128, false);
}

TEST(Vp6, FieldMacroblocksInterleaveTheirLumaBlocks) {
  RangeEncoder coder;
  coder.PutLiteral(0, 9);  // Scaling, filters and the Huffman flag.
  coder.PutNoUpdates(vp6::kVp6DcUpdateProbs);
  coder.Put(128, false);
  coder.PutNoUpdates(vp6::kVp6ZeroRunUpdateProbs);
  coder.PutNoUpdates(vp6::kVp6AcUpdateProbs);
  coder.PutLiteral(40, 8);

  // A field macroblock, then a frame macroblock. Their luma DCs are 0 0 1 1 and 1 1 2 2, and a step is six levels.
  coder.Put(40, true);
  // Each pair gives how many neighbours had a difference other than 0, and the block's own
  // difference. The fourth block has a DC of 1 to its left and 0 above, is predicted as 0, and so
  // needs another 1. The last two pairs are the chroma blocks.
  for (const auto& [neighbours, difference] : {std::pair{0, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}, {0, 0}}) {
    PutFlatBlock(coder, neighbours, difference);
  }
  coder.Put(20, false);
  // The first two blocks lie below DCs of 1 and repeat them with a difference of 0. The fourth
  // sees 1 above and 2 to its left, is predicted as 1 and ends at 2.
  for (const auto& [neighbours, difference] : {std::pair{1, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {0, 0}}) {
    PutFlatBlock(coder, neighbours, difference);
  }
  // Two macroblock rows of one column make a luma plane of 16x32.
  Packet frame{{0x00, 0x47, 2, 1, 2, 1}};
  coder.AppendTo(frame.bytes);

  const Pictures pictures = DecodeClip("vp6", {.packets = {frame}});
  ASSERT_EQ(pictures.size(), 1U);
  for (int y = 0; y < 32; ++y) {
    const int dc = y < 16 ? y % 2 : y / 8 - 1;
    EXPECT_THAT(std::span(pictures[0].samples[0]).subspan(16 * y, 16), Each(128 + 6 * dc)) << "line " << y;
  }
}

class Vp6Host : public testing::Test {
 protected:
  // Key frames 0, 5 and 9 set the sizes 64x48, 48x64 and 80x48.
  const Clip clip = LoadClip("vp6/resize.ivf");
  // Must stay below `clip`, since members are initialised in the order of their declaration.
  const Pictures expected = DecodeClip("vp6", clip);
  TestHost host{"vp6"};
};

TEST_F(Vp6Host, RefusedHeadersChangeNothing) {
  ASSERT_EQ(host.Open(), S_OK);
  // Frame 1 needs a reference, and no key frame has come yet.
  EXPECT_EQ(host.Feed(clip.packets[1]), E_UNEXPECTED);
  host.Feed(clip.packets[0]);
  for (const Bytes& refused : {Bytes{}, Bytes{0x01, 0x46, 1, 1}, Bytes{0x81}, Bytes{0x00, 0x44, 1, 1},
                               Bytes{0x00, 0x46, 0, 1}, Bytes{0x00, 0x46, 1, 0}}) {
    EXPECT_EQ(host.Feed({refused}), DEC_E_NOT_SUPPORTED);
  }
  // The refused headers came after frame 0, so frame 1 decodes correctly only if its reference
  // survived them.
  EXPECT_EQ(host.Play(std::span(clip.packets).subspan(1)), expected);
}

TEST_F(Vp6Host, AKeyFrameOfAnotherSizeEndsTheOldReferencesEvenIfItIsNotDecoded) {
  host.settings().extraPictures = 0;
  ASSERT_EQ(host.Open(), S_OK);
  // Three pictures that nobody fetches fill the pool, so key frame 5 finds no room. Its new size
  // has taken effect all the same, and frame 6 has no reference even after Fetch has made room.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.DecodeOnly(clip.packets[i]), S_OK);
  EXPECT_EQ(host.DecodeOnly(clip.packets[5]), DEC_E_NO_FREE_FRAME);
  host.Fetch();
  EXPECT_EQ(host.Feed(clip.packets[6]), E_UNEXPECTED);
}

TEST_F(Vp6Host, ASkipDropsTheReferencesUntilTheNextKeyFrame) {
  std::vector<FrameClass> asked;
  host.SetDecide([&](FrameClass frameClass, const MediaTimestamp&) {
    asked.push_back(frameClass);
    // Skips the second frame only. Its Feed still succeeds, but frames 2 to 4 are refused for want
    // of a reference.
    return FrameDecision{.skip = asked.size() == 2};
  });
  ASSERT_EQ(host.Open(), S_OK);
  std::vector<Status> answers;
  std::vector<uint32_t> skipped(6);
  for (int i = 0; i < 6; ++i) {
    answers.push_back(host.Feed(clip.packets[i]));
    host.GetInfo(kParamDiscontinuity, skipped[i]);
  }
  EXPECT_THAT(answers, ElementsAre(S_OK, S_OK, E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED, S_OK));
  EXPECT_THAT(skipped, ElementsAre(0, 1, 1, 1, 1, 0));
  // An entry for every one of the six frames shows that the host is asked even about those that
  // are then refused.
  EXPECT_EQ(asked[5], kFrameClassKey);
  EXPECT_THAT(host.pictures, ElementsAre(expected[0], expected[5]));
}

// What is lost comes from the frame before, or is grey, and never from what the buffer held before.
TEST_F(Vp6Host, ATruncatedFrameIsShownAsFarAsItGoesAndThenAsTheFrameBefore) {
  ASSERT_EQ(host.Open(), S_OK);
  Packet half = clip.packets[0];
  half.bytes.resize(half.bytes.size() / 2);
  // The first half has no frame before it, so its lost part is grey. The second follows a whole
  // frame, which fills in the lost part.
  for (const Packet& packet : {half, clip.packets[0], half}) EXPECT_EQ(host.Feed(packet), S_OK);
  ASSERT_EQ(host.pictures.size(), 3U);
  const auto lastRow = [](const Picture& picture) {
    return std::vector<uint8_t>(picture.samples[0].end() - picture.width(), picture.samples[0].end());
  };
  // This sample lies in the first macroblock, well before the cut.
  EXPECT_EQ(host.pictures[0].At(0, 15, 15), expected[0].At(0, 15, 15));
  EXPECT_THAT(lastRow(host.pictures[0]), Each(128));
  EXPECT_EQ(host.pictures[1], expected[0]);
  EXPECT_EQ(host.pictures[2].At(0, 15, 15), expected[0].At(0, 15, 15));
  EXPECT_EQ(lastRow(host.pictures[2]), lastRow(expected[0]));
}

TEST_F(Vp6Host, ReportsRatesFromTheTimesItWasGivenAndNeedsNoLocks) {
  example::AnyOpenRecord record = host.MakeOpenRecord();
  record.common.enterLock = nullptr;
  ASSERT_EQ(host.Open(record), S_OK);
  StreamInfo info{};
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), E_UNEXPECTED);

  size_t bytes = 0;
  for (int i = 0; i < 4; ++i) {
    host.Feed({clip.packets[i].bytes, 1000 * i});  // A time of 0 does not count as the first.
    bytes += clip.packets[i].bytes.size();
  }
  EXPECT_THAT(Times(host.pictures), ElementsAre(0, 1000, 2000, 3000));
  EXPECT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.width, 64U);
  // The times that count run from 1000 to 3000, which is 2 seconds, while the bytes of all four
  // packets are included. Four frames in 2 seconds also give the 2 FPS below.
  EXPECT_EQ(info.bitRate, bytes * 8 / 2);
  EXPECT_EQ(std::u16string(info.sizeText), u"48p2 FPS");
  EXPECT_EQ(std::u16string(info.profileName), u"On2 VP62");
}

}  // namespace
}  // namespace quobrin::test
