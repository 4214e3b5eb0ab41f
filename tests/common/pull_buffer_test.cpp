/*
 * Pulls six bytes through a decoder that takes two at a time and then stops with an error. Each
 * further Pull must offer the bytes left over, with the same time and end mark, and not read the
 * source again. Only when they are used up does Pull report the end of the data.
 */
#include "common/pull_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace quobrin::test {
namespace {

TEST(PullBuffer, AnInterruptedPullResumesWithItsBytesTimeAndEndMark) {
  int reads = 0;
  const SourceRecord source{
      .context = &reads,
      .read = [](void* context, uint8_t* buffer, uint32_t, uint32_t* bytesRead, ReadDescriptor* descriptor) {
        ++*static_cast<int*>(context);
        // The assignment sets the count reported to the caller and the length of the copy at once.
        std::memcpy(buffer, "abcdef", *bytesRead = 6);
        descriptor->timestamp.time = 40;
        return Status{1};
      }};
  std::string seen;
  const auto decodeTwoBytes = [&](const DecodeInput& input, ByteSpan data, uint32_t& consumed) {
    EXPECT_EQ(input.timestamp.time, 40U);
    EXPECT_EQ(input.flags, kInputEndOfStream);
    if (data.empty()) return S_OK;
    // Two bytes count as consumed even though the call then fails.
    seen.append(data.begin(), data.begin() + (consumed = 2));
    return DEC_E_NO_FREE_FRAME;
  };

  PullBuffer buffer;
  for (int call = 0; call < 3; ++call) EXPECT_EQ(buffer.Pull(source, kScaleFull, decodeTwoBytes), DEC_E_NO_FREE_FRAME);
  EXPECT_EQ(buffer.Pull(source, kScaleFull, decodeTwoBytes), DEC_E_END_OF_DATA);
  EXPECT_EQ(seen, "abcdef");
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace quobrin::test
