// The filters' strengths and weights, and the macroblock types beyond those of common/h263_codes.h.
#pragma once

#include <array>
#include <cstdint>

#include "common/vlc.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

// By QUANT.
using StrengthTable = std::array<uint8_t, 32>;

// Set 0 is H.263 table J.2; a RealVideo G2 stream may choose another.
inline constexpr StrengthTable kRvg2DeblockStrengthSets[] = {
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5},
    {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 7},
    {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9},
    {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 11, 11},
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12},
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 14},
};

inline constexpr StrengthTable kHorizontalSmoothingStrengths = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                                                2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
inline constexpr StrengthTable kVerticalSmoothingStrengths = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                              2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3};

// H.263 figures F.3 and F.4: the weights, in eighths, of the predictions with the vectors of the neighbours above or
// below, and left or right. The block's own vector has the rest.
inline constexpr uint8_t kVerticalOverlapWeights[64] = {
    2, 2, 2, 2, 2, 2, 2, 2,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    2, 2, 2, 2, 2, 2, 2, 2,  //
};
inline constexpr uint8_t kHorizontalOverlapWeights[64] = {
    2, 1, 1, 1, 1, 1, 1, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 2, 1, 1, 1, 1, 2, 2,  //
    2, 1, 1, 1, 1, 1, 1, 2,  //
};

// What MCBPC or MBTYPE says of a macroblock.
struct MacroblockType {
  enum Field {
    kTexture = 1,       // CBPY follows.
    kSeparateCbpc = 2,  // CBPC is a code of its own.
    kDquant = 4,
    kForwardMvd = 8,
    kBackwardMvd = 16,
    kPatterns = kTexture | kSeparateCbpc,
  };

  static constexpr int Pack(Mode mode, int fields, int cbpc) {
    return fields << 5 | static_cast<int>(mode) << 2 | cbpc;
  }
  static constexpr MacroblockType Unpack(int value) {
    return {static_cast<Mode>(value >> 2 & 7), value >> 5, value & 3};
  }

  constexpr bool Has(Field field) const { return (fields & field) != 0; }

  Mode mode;
  int fields;
  int cbpc;
};

namespace macroblock_types {

using enum Mode;
using enum MacroblockType::Field;

constexpr int Type(Mode mode, int fields, int cbpc = 0) { return MacroblockType::Pack(mode, fields, cbpc); }

// H.263 table O.1.
inline constexpr VlcCode kB[] = {
    {"11", Type(kDirect, kPatterns)},
    {"0001", Type(kDirect, kPatterns | kDquant)},
    {"100", Type(kForward, kForwardMvd)},
    {"101", Type(kForward, kForwardMvd | kPatterns)},
    {"00110", Type(kForward, kForwardMvd | kPatterns | kDquant)},
    {"010", Type(kBackward, kBackwardMvd)},
    {"011", Type(kBackward, kBackwardMvd | kPatterns)},
    {"00111", Type(kBackward, kBackwardMvd | kPatterns | kDquant)},
    {"00100", Type(kBidirectional, kForwardMvd | kBackwardMvd)},
    {"00101", Type(kBidirectional, kForwardMvd | kBackwardMvd | kPatterns)},
    {"00001", Type(kBidirectional, kForwardMvd | kBackwardMvd | kPatterns | kDquant)},
    {"000001", Type(kIntra, kPatterns)},
    {"0000001", Type(kIntra, kPatterns | kDquant)},
    {"000000001", kStuffingCode},
};

// H.263 table O.2.
inline constexpr VlcCode kEp[] = {
    {"1", Type(kForward, kForwardMvd | kPatterns)},
    {"001", Type(kForward, kForwardMvd | kPatterns | kDquant)},
    {"010", Type(kUpward, 0)},
    {"011", Type(kUpward, kPatterns)},
    {"00001", Type(kUpward, kPatterns | kDquant)},
    {"00010", Type(kBidirectional, 0)},
    {"00011", Type(kBidirectional, kForwardMvd | kPatterns)},
    {"000001", Type(kBidirectional, kForwardMvd | kPatterns | kDquant)},
    {"0000001", Type(kIntra, kPatterns)},
    {"00000001", Type(kIntra, kPatterns | kDquant)},
    {"000000001", kStuffingCode},
};

// H.263 table O.3.
inline constexpr VlcCode kEi[] = {
    {"1", Type(kUpward, kTexture, 0)},
    {"001", Type(kUpward, kTexture, 1)},
    {"010", Type(kUpward, kTexture, 2)},
    {"011", Type(kUpward, kTexture, 3)},
    {"0001", Type(kUpward, kTexture | kDquant, 0)},
    {"0000001", Type(kUpward, kTexture | kDquant, 1)},
    {"0000010", Type(kUpward, kTexture | kDquant, 2)},
    {"0000011", Type(kUpward, kTexture | kDquant, 3)},
    {"00000001", Type(kIntra, kTexture, 0)},
    {"00001000", Type(kIntra, kTexture, 0)},
    {"00001001", Type(kIntra, kTexture, 1)},
    {"00001010", Type(kIntra, kTexture, 2)},
    {"00001011", Type(kIntra, kTexture, 3)},
    {"00001100", Type(kIntra, kTexture | kDquant, 0)},
    {"00001101", Type(kIntra, kTexture | kDquant, 1)},
    {"00001110", Type(kIntra, kTexture | kDquant, 2)},
    {"00001111", Type(kIntra, kTexture | kDquant, 3)},
    {"000000001", kStuffingCode},
};

}  // namespace macroblock_types

// H.263 table O.4.
inline constexpr VlcCode kCbpcCodes[] = {{"0", 0}, {"10", 1}, {"111", 2}, {"110", 3}};

// What MODB says of the B part of a PB macroblock.
struct Modb {
  Mode mode;
  bool mvdb;
  bool cbpb;
};

// H.263 tables 11 and M.1, by the number of ones that the code begins with.
inline constexpr Modb kModb[] = {
    {Mode::kDirect, false, false}, {Mode::kDirect, true, false}, {Mode::kDirect, true, true}};
inline constexpr Modb kImprovedModb[] = {{Mode::kDirect, false, false},   {Mode::kDirect, false, true},
                                         {Mode::kForward, true, false},   {Mode::kForward, true, true},
                                         {Mode::kBackward, false, false}, {Mode::kBackward, false, true}};

}  // namespace quobrin::rvg2
