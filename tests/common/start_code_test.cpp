/*
 * Cuts byte streams at awkward places and checks that start codes and timestamps come out as if
 * the stream were whole. The scanner carries its state from one piece to the next, so a code split
 * between calls still counts. The timestamp history is led by hand through a similar split and
 * asked whose time the unit gets.
 */
#include "common/start_code.h"

#include <gtest/gtest.h>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

TEST(StartCodeScanner, FindsEveryCodeHoweverTheStreamIsCut) {
  Random random;
  for (int round = 0; round < 500; ++round) {
    Bytes stream(random.Between(0, 200));
    const int rarity = random.Between(1, 6);
    // Both 0 and 1 halve to 0, so zeros often meet in pairs, while 0x55 cannot belong to a code.
    for (uint8_t& byte : stream) byte = random.OneIn(rarity) ? random.Between(0, 4) / 2 * random.Between(1, 2) : 0x55;
    const uint8_t highest = random.OneIn(2) ? 1 : 3;

    std::vector<size_t> expected;
    // A code is noted by the position just after it: 00 00 01 at the very start gives 3.
    for (size_t at = 2; at < stream.size(); ++at) {
      if (!stream[at - 2] && !stream[at - 1] && stream[at] >= 1 && stream[at] <= highest) expected.push_back(at + 1);
    }

    StartCodeScanner scanner;
    std::vector<size_t> found;
    for (size_t at = 0; at < stream.size();) {
      const size_t size = std::min<size_t>(random.Between(1, round % 2 ? 4 : 80), stream.size() - at);
      const Bytes piece(stream.begin() + at, stream.begin() + at + size);
      at += scanner.SkipThrough(piece, highest);
      // SkipThrough also returns when a piece runs out, so only the scanner's state tells whether
      // a code ended here.
      if (scanner.AfterZeroPair() && scanner.LastByte() >= 1 && scanner.LastByte() <= highest) found.push_back(at);
    }
    ASSERT_EQ(found, expected) << "round " << round;
  }
}

TEST(StartCodeScanner, ReportsACodeOnlyWithTheByteAfterIt) {
  StartCodeScanner scanner;
  EXPECT_EQ(scanner.FindStartCode(Bytes{7, 0, 0, 1}), std::nullopt);
  EXPECT_EQ(scanner.FindStartCode(Bytes{}), std::nullopt);
  // The 0x65 follows the code that ended the first piece, hence index 0. After Reset that code is
  // forgotten, and the 9 at index 4 is the first byte to follow one.
  EXPECT_EQ(scanner.FindStartCode(Bytes{0x65, 0, 0, 1, 9}), 0U);
  scanner.Reset();
  EXPECT_EQ(scanner.FindStartCode(Bytes{0x65, 0, 0, 1, 9}), 4U);
}

TEST(TimestampHistory, AUnitGetsTheTimeOfThePieceInWhichItsStartCodeBegan) {
  const auto at = [](uint64_t time) { return MediaTimestamp{.present = 1, .timeScale = 1000, .time = time}; };
  TimestampHistory history;
  history.TakeInput(at(10));  // ... 00
  history.UpdateTimestampHistory(50);
  history.TakeInput(at(20));  // 00
  history.UpdateTimestampHistory(1);
  history.TakeInput(at(30));  // 01 65 ...
  // The first zero of this 00 00 01 came with time 10, the second with 20 and the 01 with 30.
  EXPECT_EQ(history.TakeForUnit(1, 0).time, 10U);
  history.UpdateTimestampHistory(50);
  EXPECT_EQ(history.TakeForUnit(0, 20).time, 30U);

  history.TakeInput(at(30));
  EXPECT_FALSE(history.TakeForUnit(0, 0).present);
  EXPECT_FALSE(history.TakeForUnit(3, 0).present);
}

}  // namespace
}  // namespace quobrin::test
