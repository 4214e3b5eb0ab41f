/*
 * Compares BitReader with a plain bit-by-bit reader, then reads variable-length codes through it.
 * Random reads, seeks and alignments run on past the end of the data, where value, position and
 * overrun must still agree. The code tables are checked by writing a whole list of codes back to
 * back and reading it in the same order, so that a wrong length also upsets the codes after it.
 */
#include "common/bit_reader.h"

#include <gtest/gtest.h>

#include "common/h263_codes.h"
#include "common/vlc.h"
#include "support/bit_writer.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

uint32_t BitsAt(const Bytes& data, int64_t position, int count) {
  uint32_t value = 0;
  for (int64_t at = position; at < position + count; ++at) {
    // The top bit of a byte comes first, and bits past the end count as zeros.
    value = value << 1 | (static_cast<size_t>(at / 8) < data.size() ? data[at / 8] >> (7 - at % 8) & 1 : 0);
  }
  return value;
}

TEST(BitReader, AgreesWithReadingBitByBitUpToAndPastTheEnd) {
  Random random;
  for (size_t size = 0; size < 40; ++size) {
    const Bytes data = random.Samples(size);
    const auto end = static_cast<int64_t>(8 * size);
    BitReader bits(data);
    for (int64_t position = 0; position < end + 200;) {
      const int count = random.Between(0, BitReader::kMaxRead);
      ASSERT_EQ(bits.Read(count), BitsAt(data, position, count));
      position += count;
      if (random.OneIn(8)) bits.Seek(position += random.Between(0, 20));
      if (random.OneIn(8)) {
        bits.AlignToByte();
        position = (position + 7) / 8 * 8;
      }
      ASSERT_EQ(bits.Position(), position);
      // Reading exactly up to the end is no overrun yet.
      ASSERT_EQ(bits.Overrun(), position > end);
    }
  }
}

TEST(BitReader, UnaryCodesEndAtTheStopBitOrTheLimit) {
  const Bytes data = BitWriter().Put("0001 110 111 1").bytes();
  BitReader bits(data);
  EXPECT_EQ(bits.ReadUnary(true, 8), 3);
  EXPECT_EQ(bits.ReadUnary(false, 8), 2);
  // Three ones reach the limit, so no stop bit is taken. The last 1 is left for ReadSigned, which
  // gets binary 10, or -2.
  EXPECT_EQ(bits.ReadUnary(false, 3), 3);
  EXPECT_EQ(bits.ReadSigned(2), -2);
  EXPECT_EQ(bits.ReadUnary(true, 31), 31);
}

void ExpectEveryCodeReadsBack(std::span<const VlcCode> codes, Vlc vlc) {
  BitWriter writer;
  for (const VlcCode& code : codes) writer.Put(code.bits, code.length);
  BitReader bits(writer.bytes());
  for (const VlcCode& code : codes) ASSERT_EQ(vlc.Read(bits), code.value);
  EXPECT_EQ(bits.Position(), static_cast<int64_t>(writer.position()));
}

TEST(Vlc, ReadsEveryCodeAtAnyTableDepth) {
  ExpectEveryCodeReadsBack(kTcoefCodes, kVlcFor<kTcoefCodes, 8>);
  // The smaller the root, the more codes need a further lookup. The temporary table lives until
  // the call returns, so its view stays valid.
  for (const int rootBits : {1, 3, 13}) ExpectEveryCodeReadsBack(kMvdCodes, VlcTable(kMvdCodes, rootBits).view());

  std::vector<VlcCode> unary;
  // Length 3 gives 001: zeros up to a final one, so that no code begins another.
  for (int length = 1; length <= 32; ++length) unary.emplace_back(1, length, length);
  ExpectEveryCodeReadsBack(unary, VlcTable(unary, 7).view());
}

TEST(Vlc, ReportsBitsThatBeginNoCode) {
  for (const Vlc vlc : {kVlcFor<kTcoefCodes, 4>, kVlcFor<kTcoefCodes, 12>}) {
    BitReader zeros;
    EXPECT_EQ(vlc.Read(zeros), kInvalidCode);
  }
}

}  // namespace
}  // namespace quobrin::test
