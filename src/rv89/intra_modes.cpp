#include "rv89/intra_modes.h"

#include <iterator>

#include "rv89/codes.h"
#include "rv89/intra_mode_tables.h"

namespace quobrin::rv89 {
namespace {

using Row = std::array<IntraMode, 4>;

constexpr int kNoPair = -1;

// By pair key plus 100, which makes room for a missing left neighbour.
constexpr auto kPairContexts = [] {
  std::array<int8_t, 1000> contexts{};
  contexts.fill(kNoPair);
  for (size_t i = 0; i < std::size(kIntra4x4PairKeys); ++i) {
    contexts[100 + kIntra4x4PairKeys[i]] = static_cast<int8_t>(i);
  }
  return contexts;
}();

QUOBRIN_ALWAYS_INLINE void ReadTopRowRv9(BitReader& bits, Row& row) {
  const int pattern = kVlcFor<kIntra4x4TopPatterns, 7>.Read(bits);
  for (int x = 0; x < 4; ++x) row[x] = pattern >> (3 - x) & 1 ? kModeHorizontal : kModeDc;
}

// Two blocks share a code wherever their context has a table for that.
QUOBRIN_ALWAYS_INLINE bool ReadRowRv9(BitReader& bits, int left, const Row& above, Row& row) {
  for (int x = 0; x < 4; left = row[x++]) {
    const int pairContext = x < 3 ? kPairContexts[100 * (left + 1) + 10 * above[x] + above[x + 1]] : kNoPair;
    if (pairContext != kNoPair) {
      const unsigned pair = kVlcsFor<kIntra4x4PairCodes, 8>[pairContext].Read(bits);
      row[x++] = static_cast<IntraMode>(pair / kModeCount);
      row[x] = static_cast<IntraMode>(pair % kModeCount);
    } else {
      const int mode = kVlcsFor<kIntra4x4SingleCodes, 6>[10 * (left + 1) + above[x] + 1].Read(bits);
      if (mode == kInvalidCode) return false;
      row[x] = static_cast<IntraMode>(mode);
    }
  }
  return true;
}

// A code gives the ranks of two blocks' modes, from the likeliest in their context on.
QUOBRIN_ALWAYS_INLINE bool ReadRowRv8(BitReader& bits, int left, const Row& above, Row& row) {
  for (int x = 0; x < 4;) {
    const uint32_t code = ReadInterleavedCode(bits);
    if (code >= std::size(kRv8PairRanks)) return false;
    for (const int rank : kRv8PairRanks[code]) {
      left = kRv8ModeByRank[above[x] + 1][left + 1][rank] - '0';
      if (left == kModeCount) return false;
      row[x++] = static_cast<IntraMode>(left);
    }
  }
  return true;
}

}  // namespace

bool IntraModeReader::Read(BitReader& bits, const MbSite& site) {
  if (site.info->type == kMbIntra16x16) {
    const auto mode = static_cast<IntraMode>(bits.Read(2));
    modes_.fill({mode, mode, mode, mode});
  } else if (!Read4x4(bits, site)) {
    return false;
  }
  bottomRows_[site.x] = modes_[3];
  return true;
}

bool IntraModeReader::Read4x4(BitReader& reader, const MbSite& site) {
  // What is stored belongs to a neighbour only if that one is intra.
  if (!site.hasLeft() || !IsIntra(site.left().type)) {
    for (Row& row : modes_) row[3] = site.hasLeft() ? kModeDc : kModeMissing;
  }
  Row above = bottomRows_[site.x];
  if (!site.hasTop() || !IsIntra(site.above().type)) above.fill(site.hasTop() ? kModeDc : kModeMissing);

  BitReader bits = reader;
  for (Row& row : modes_) {
    if (!isRv8_ && above[0] == kModeMissing) {
      ReadTopRowRv9(bits, row);
    } else if (!(isRv8_ ? ReadRowRv8(bits, row[3], above, row) : ReadRowRv9(bits, row[3], above, row))) {
      return false;
    }
    above = row;
  }
  reader = bits;
  return true;
}

}  // namespace quobrin::rv89
