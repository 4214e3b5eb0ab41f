/*
 * Checks the two exported queries through their status codes and output arguments. The version
 * query gets a buffer full of marker characters and a byte count that already holds a value, so
 * the tests see how far it writes and that it adds to the count. The interface query gets a table
 * pointer that must stay as it was when the call fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "quobrin/quobrin.h"

namespace quobrin::test {
namespace {

const std::u16string kVersion = u"Quobrin.dll : 2.0.1.19\n";
const std::u16string kRevisions =
    u"QUOBRIN: r495\nH264WRAP: r343\nH264DEC: r385\nMP2VDEC: r307\nRV89DEC: r291\nRVG2DEC: r61\nWMVDEC: r163\n"
    u"VP6DEC: r21\nVP8DEC: r48\nH263VDEC: r376\nMP43VDEC: r376\nMP4VDEC: r376\n";

TEST(Exports, TheVersionAndTheRevisionsAreEachWrittenWholeOrNotAtAll) {
  // Sizes are in bytes: the version line has 23 characters, so 46 bytes just hold it and 45 do
  // not. No room is counted for a terminator.
  const auto fullSize = static_cast<uint32_t>(2 * (kVersion + kRevisions).size());
  const struct {
    uint32_t size;
    bool withRevisions;
    std::u16string text;
  } kCases[] = {{45, true, u""},
                {46, true, kVersion},
                {fullSize - 1, true, kVersion},
                {fullSize, false, kVersion},
                {fullSize, true, kVersion + kRevisions}};
  for (const auto& [size, withRevisions, text] : kCases) {
    std::u16string buffer(300, u'#');
    uint32_t written = 10;
    EXPECT_EQ(GetZQDllVersion(buffer.data(), size, &written, withRevisions), text.empty() ? E_INVALIDARG : S_OK);
    EXPECT_EQ(written, 10 + 2 * text.size());
    EXPECT_EQ(buffer, text + std::u16string(300 - text.size(), u'#'));
  }
}

TEST(Exports, RefuseNullPointersAndUnknownIdentifiers) {
  char16_t buffer[64];
  uint32_t written = 0;
  EXPECT_EQ(GetZQDllVersion(nullptr, sizeof buffer, &written, 0), E_POINTER);
  EXPECT_EQ(GetZQDllVersion(buffer, sizeof buffer, nullptr, 0), E_POINTER);

  const DecoderInterface untouched{};
  const DecoderInterface* table = &untouched;
  QuobrinGuid unknown = IID_Vp8Decoder;
  // One flipped bit in the last byte must be enough to make the identifier unknown.
  unknown.data4[7] ^= 1;
  EXPECT_EQ(GetDllInterface(&unknown, &table), E_NOINTERFACE);
  EXPECT_EQ(GetDllInterface(nullptr, &table), E_POINTER);
  EXPECT_EQ(GetDllInterface(&IID_Vp8Decoder, nullptr), E_POINTER);
  EXPECT_EQ(table, &untouched);
}

}  // namespace
}  // namespace quobrin::test
