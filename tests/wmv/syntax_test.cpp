// Corners of the syntax that the clips do not reach.

#include <gtest/gtest.h>

#include "support/bit_writer.h"
#include "wmv/coefficients.h"
#include "wmv/headers.h"

namespace quobrin::wmv {
namespace {

using test::BitWriter;

// Each call reads its header from the first bit, while `state` carries over, so a test can show
// what one header leaves behind for the next.
std::optional<PictureHeader> Parse(const SequenceHeader& sequence, StreamState& state, const BitWriter& writer) {
  BitReader bits(writer.bytes());
  return ParsePictureHeader(bits, sequence, state);
}

BitWriter Wmv1IntraHeader(int sliceCode, int bitRate, bool roundingToggles) {
  return BitWriter().Put("00").Put(4, 5).Put(sliceCode, 5).Put(25, 5).Put(bitRate, 11).PutFlag(roundingToggles);
}

TEST(WmvSyntax, TheFirstAcceptedSliceCodeHolds) {
  const SequenceHeader sequence = {Format::kWmv1, 64, 18 * 16};
  StreamState state(sequence);
  // A refused header must not fix the slice code, or the next one would not be accepted with its
  // own.
  EXPECT_FALSE(Parse(sequence, state, Wmv1IntraHeader(22, 0, false)));
  // Code 25 means 25 - 22 = 3 slices, and 18 macroblock rows make 6 rows for each.
  EXPECT_EQ(Parse(sequence, state, Wmv1IntraHeader(25, 0, false))->sliceRows, 6);
  // Code 31 alone would mean nine slices of 2 rows, but the first accepted code stays in force.
  EXPECT_EQ(Parse(sequence, state, Wmv1IntraHeader(31, 0, false))->sliceRows, 6);

  const SequenceHeader low = {Format::kWmv1, 64, 32};
  StreamState fresh(low);
  // Nine slices for two rows would give 0 rows each, so the result is held at 1.
  EXPECT_EQ(Parse(low, fresh, Wmv1IntraHeader(31, 0, false))->sliceRows, 1) << "more slices than rows";
}

TEST(WmvSyntax, Wmv1ForgetsToolsThatAreNoLongerAllowed) {
  const SequenceHeader sequence = {Format::kWmv1, 64, 64};
  StreamState state(sequence);
  const BitWriter inter = BitWriter().Put("01").Put(4, 5).Put("0 11 0 0");
  EXPECT_TRUE(Parse(sequence, state, Wmv1IntraHeader(23, 51, true).Put("1"))->perMbCoefTable);
  EXPECT_EQ(Parse(sequence, state, inter)->rounding, 0);
  EXPECT_EQ(Parse(sequence, state, inter)->rounding, 1);

  EXPECT_FALSE(Parse(sequence, state, Wmv1IntraHeader(23, 50, false).Put("1"))->perMbCoefTable);
  // Two pictures are needed, as rounding that still toggled would be 0 for the first and 1 only
  // for the second.
  for (int picture = 0; picture < 2; ++picture) {
    const std::optional<PictureHeader> header = Parse(sequence, state, inter);
    EXPECT_EQ(header->rounding, 0);
    // With the tool off, the bits 11 are read whole as index 2. If its flag were still expected,
    // it would take the first of them.
    EXPECT_EQ(header->acTableIndex, 2);
  }
}

TEST(WmvSyntax, RefusesInvalidWmv3Headers) {
  const struct {
    const char* bits;
    bool simpleProfile, valid;
  } kCases[] = {
      {"00 1 00000", false, false},                     // PQINDEX 0.
      {"00 00 1111110 01001", false, false},            // The reserved fraction.
      {"00 00 1111111 0000000 01001", false, true},     // BI.
      {"00 1 01001 0001 1", false, true},               // Intensity compensation,
      {"00 1 01001 0001 1", true, false},               // which the Simple profile lacks.
      {"00 1 01001 1 0 11 00010 00011", false, true},   // A tile of three,
      {"00 1 01001 1 0 11 00010 00001", false, false},  // a code that is none,
      {"00 1 01001 1 0 11 00011 00011", false, false},  // and two complements.
  };
  for (const auto& [bits, simpleProfile, valid] : kCases) {
    // The format is left at its default, and the state is new for each case, so no case depends on
    // the one before. Three by two macroblocks are just enough for one tile.
    const SequenceHeader sequence = {.width = 48, .height = 32, .simpleProfile = simpleProfile, .maxBFrames = 1};
    StreamState state(sequence);
    EXPECT_EQ(Parse(sequence, state, BitWriter().Put(bits)).has_value(), valid) << bits;
  }
}

TEST(WmvSyntax, TheImplicitQuantizerFollowsPqindex) {
  const SequenceHeader sequence = {.width = 16, .height = 16};
  for (int pqIndex = 1; pqIndex < 32; ++pqIndex) {
    StreamState state(sequence);
    const std::optional<PictureHeader> header = Parse(sequence, state, BitWriter().Put("00 0 0000000").Put(pqIndex, 5));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->uniformQuant, pqIndex <= 8) << pqIndex;
    // Up to 8 the index is the quantizer. Above that 9 gives 6, both terms give 25 at 28, and from
    // 29 on the second is larger, ending at 31 for 31.
    EXPECT_EQ(header->pquant, pqIndex <= 8 ? pqIndex : std::max(pqIndex - 3, 2 * pqIndex - 31)) << pqIndex;
  }
}

TEST(WmvSyntax, BlocksEndWhereTheirSizeSays) {
  constexpr int kMidRate = 2;
  // Codes one coefficient of level 1 after each run of zeros and returns the position where
  // decoding ended, or -1 if the reader failed.
  const auto reach = [](Format format, int count, std::initializer_list<int> runs, bool last) {
    BitWriter writer;
    for (const int& run : runs) {
      writer
          .PutCode(msmpeg4::kInterCodingSets[kMidRate].table.codes,
                   RunLevel::Pack(run, 1, last && &run == runs.end() - 1))
          .Put("0");
    }
    // Bits to spare, so that a failure comes from the block's size and not from running out of
    // data.
    writer.Put(-1, 32);
    CoefficientReader reader(BitReader(writer.bytes()), format, PictureHeader());
    CoefBlock coefs;
    const int end = reader.DecodeInterCoeffs(kMidRate, kInterScans[kTransform8x4], count, {2, 0, 0}, coefs.values);
    return reader.Failed() ? -1 : end;
  };
  // 20 zeros and a coefficient take 21 positions, and 10 zeros and a coefficient the other 11,
  // which fills the block exactly. A run of 11 would put the last one at position 33.
  EXPECT_EQ(reach(Format::kWmv2, 32, {20, 10}, true), 32);
  EXPECT_EQ(reach(Format::kWmv2, 32, {20, 11}, true), -1);
  // Without an end mark WMV2 goes on to expect another coefficient, for which a full block has no
  // room.
  EXPECT_EQ(reach(Format::kWmv2, 32, {20, 10}, false), -1);
  EXPECT_EQ(reach(Format::kWmv3, 32, {20, 10}, false), 32) << "a full block needs no end mark";
}

}  // namespace
}  // namespace quobrin::wmv
