// The codes of MS-MPEG4 version 3, which the Windows Media Video formats inherit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "common/vlc.h"

namespace quobrin::msmpeg4 {

// A look-up table, together with the list that it was built from.
struct CodeTable : Vlc {
  std::span<const VlcCode> codes;
};

template <const auto& kCodes, int kRootBits>
inline constexpr CodeTable kCodeTableFor{kVlcFor<kCodes, kRootBits>, kCodes};

// A code for run-level events, whose values are those of RunLevel::Pack or kEscapeCode. A sign bit follows every code
// but the escape.
struct AcCodingSet {
  static constexpr int kRootBits = 10;

  // The same as `table`, with a width that the compiler knows.
  Vlc vlc() const { return {table.entries, kRootBits}; }

  CodeTable table;
  // What the first two escape modes add. Both are 0 where there is no code.
  uint8_t deltaLevel[2][64] = {};  // By last and run: the largest level that has a code.
  uint8_t deltaRun[2][64] = {};    // By last and level: the longest run that has a code.
};

template <const auto& kCodes>
constexpr AcCodingSet MakeAcCodingSet() {
  AcCodingSet set{kCodeTableFor<kCodes, AcCodingSet::kRootBits>};
  for (const VlcCode& code : kCodes) {
    if (code.value == kEscapeCode) continue;
    const auto [run, level, last] = RunLevel::Unpack(code.value);
    set.deltaLevel[last][run] = std::max(set.deltaLevel[last][run], static_cast<uint8_t>(level));
    set.deltaRun[last][level] = std::max(set.deltaRun[last][level], static_cast<uint8_t>(run));
  }
  return set;
}

// An event whose level is a magnitude, and its sign.
struct SignedEvent {
  RunLevel event;
  bool negative;
};

// The third escape mode, up to MS-MPEG4 version 3. A level of zero counts as negative.
QUOBRIN_ALWAYS_INLINE SignedEvent ReadFixedLengthEvent(BitReader& bits) {
  RunLevel event{.last = bits.ReadFlag()};
  event.run = static_cast<int>(bits.Read(6));
  const int level = bits.ReadSigned(8);
  event.level = std::abs(level);
  return {event, level <= 0};
}

// What follows the escape code; none for an invalid code or another escape. `runBias` lengthens the runs of the second
// mode, and readFixedLength(bits) reads the third.
template <typename ReadFixedLength>
QUOBRIN_ALWAYS_INLINE std::optional<SignedEvent> ReadEscapedEvent(BitReader& bits, const AcCodingSet& set, int runBias,
                                                                  ReadFixedLength readFixedLength) {
  enum Mode { kLargerLevel, kLongerRun, kFixedLength };
  const int mode = bits.ReadUnary(true, 2);
  if (mode == kFixedLength) return readFixedLength(bits);

  const int code = set.vlc().Read(bits);
  if (code < 0) return std::nullopt;
  RunLevel event = RunLevel::Unpack(code);
  if (mode == kLargerLevel) {
    event.level += set.deltaLevel[event.last][event.run];
  } else {
    event.run += set.deltaRun[event.last][event.level] + runBias;
  }
  return SignedEvent{event, bits.ReadFlag()};
}

// By the picture's table index: low motion, high motion, mid rate. Intra chroma blocks use the inter sets.
extern const AcCodingSet kIntraLumaCodingSets[3];
extern const AcCodingSet kInterCodingSets[3];

// The magnitude of a DC differential, 0 to 118, or kEscapeCode.
struct DcTables {
  CodeTable luma;
  CodeTable chroma;
};
extern const DcTables kDcTableSet[2];

// The coded blocks of a macroblock of an I picture, luma block 0 in bit 5 and Cr in bit 0. The luma bits are
// differences from a prediction.
extern const CodeTable kIntraCbpTable;

// Turns those differences into the pattern, given the patterns of the macroblocks around it. Each luma bit is coded
// against the left one if the two above agree, and otherwise against the upper one.
constexpr unsigned PredictIntraCbp(unsigned pattern, unsigned left, unsigned aboveLeft, unsigned above) {
  const auto bit = [](unsigned blocks, int block) { return blocks >> (5 - block) & 1; };
  const auto predict = [&](int block, unsigned beside, unsigned diagonal, unsigned upper) {
    pattern ^= (diagonal == upper ? beside : upper) << (5 - block);
  };
  predict(0, bit(left, 1), bit(aboveLeft, 3), bit(above, 2));
  predict(1, bit(pattern, 0), bit(above, 2), bit(above, 3));
  predict(2, bit(left, 3), bit(left, 1), bit(pattern, 0));
  predict(3, bit(pattern, 2), bit(pattern, 0), bit(pattern, 1));
  return pattern;
}

// The coded blocks of a macroblock of a P picture in the same order, plus kInterMacroblock unless it is intra.
extern const CodeTable kPMbTable;
inline constexpr int kInterMacroblock = 0x40;

// The difference of a vector from its prediction in half samples, each component -32 to 31.
struct VectorDifference {
  static constexpr int Pack(int x, int y) { return (x + 32) << 6 | (y + 32); }
  static constexpr VectorDifference Unpack(int value) { return {(value >> 6) - 32, (value & 63) - 32}; }

  int x;
  int y;
};

// The values are those of VectorDifference::Pack, or kEscapeCode.
extern const CodeTable kMvTableSet[2];

inline VectorDifference ReadVectorDifference(BitReader& bits, const Vlc& table) {
  const int value = table.Read(bits);
  return VectorDifference::Unpack(value == kEscapeCode ? static_cast<int>(bits.Read(12)) : value);
}

// For one component, which stays within 63 half samples either way.
constexpr int AddVectorDifference(int predicted, int difference) {
  constexpr int kRange = 64;
  const int sum = predicted + difference;
  return sum <= -kRange ? sum + kRange : sum >= kRange ? sum - kRange : sum;
}

}  // namespace quobrin::msmpeg4
