// Constants that depend on the quantiser, and the codes of the macroblock types.
#pragma once

#include <array>
#include <cstdint>

#include "rv89/macroblock.h"

namespace quobrin::rv89 {

// The quantiser indexes the tables below directly, so it must lie between 0 and 31.
inline constexpr int kQpCount = 32;

// Dequantisation factors, in sixteenths.
using QuantScales = std::array<int16_t, kQpCount>;
// The factor doubles about every six steps: 60, 121, 242, 481, 963 and 1978 stand at 0, 6, 12, 18,
// 24 and 30. In sixteenths, 60 is 3.75.
inline constexpr QuantScales kQuantScale = {60,  67,  76,  85,   96,   108,  121,  136,  152,  171, 192,
                                            216, 242, 272, 305,  341,  383,  432,  481,  544,  606, 683,
                                            767, 854, 963, 1074, 1212, 1392, 1566, 1708, 1978, 2211};
// Equals kQuantScale up to 17, then climbs more slowly and stays at 767 from 28 on.
inline constexpr QuantScales kQuantScaleIntraDc = {60,  67,  76,  85,  96,  108, 121, 136, 152, 171, 192,
                                                   216, 242, 272, 305, 341, 383, 432, 432, 481, 481, 481,
                                                   544, 544, 544, 606, 606, 606, 767, 767, 767, 767};
// Equals kQuantScale up to 20, then lags behind it and ends at 963.
inline constexpr QuantScales kQuantScaleInterDc = {60,  67,  76,  85,  96,  108, 121, 136, 152, 171, 192,
                                                   216, 242, 272, 305, 341, 383, 432, 481, 544, 606, 606,
                                                   683, 683, 767, 854, 854, 854, 963, 963, 963, 963};
// Runs two steps behind kQuantScale from 2 to 17, so that 10 gives 152, which kQuantScale has at
// 8. Above that it falls further behind.
inline constexpr QuantScales kQuantScaleChromaDc = {60,  60,  60,  67,  76,  85,  96,  108, 121, 136, 152,
                                                    171, 192, 216, 242, 272, 305, 341, 341, 383, 432, 481,
                                                    481, 544, 606, 606, 683, 683, 767, 767, 854, 854};
// Equals kQuantScale up to 17 and repeats 432 at 18, which puts it a step behind. Further repeats
// from 22 on widen the gap.
inline constexpr QuantScales kQuantScaleChromaAc = {60,  67,  76,  85,  96,  108, 121, 136, 152,  171, 192,
                                                    216, 242, 272, 305, 341, 383, 432, 432, 481,  544, 606,
                                                    606, 683, 767, 767, 854, 854, 963, 963, 1074, 1074};
// Equals kQuantScale up to 22, holds 767 up to 24 and ends at 1074.
inline constexpr QuantScales kQuantScaleRv8IntraDc = {60,  67,  76,  85,  96,  108, 121, 136, 152,  171, 192,
                                                      216, 242, 272, 305, 341, 383, 432, 481, 544,  606, 683,
                                                      767, 767, 767, 854, 854, 854, 963, 963, 1074, 1074};

using ByQp = std::array<uint8_t, kQpCount>;
// Falls as the quantiser rises, unlike the deblocking tables after it: 128 up to 9, then down to 1
// at 31.
inline constexpr ByQp kDeblockAlpha = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 122, 96, 75, 59, 47, 37,
                                       29,  23,  18,  15,  13,  11,  10,  9,   8,   7,   6,   5,  4,  3,  2,  1};
// Zero below 8, then rising from 3 to 17.
inline constexpr ByQp kDeblockBeta = {0, 0, 0, 0, 0, 0, 0,  0,  3,  3,  3,  4,  4,  4,  6,  6,
                                      6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 14, 15, 16, 17};
// Zero below 11 and 5 at most.
inline constexpr ByQp kDeblockClipNormal = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                            1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5};
// At no quantiser smaller than kDeblockClipNormal; it leaves zero at 9 instead of 11 and reaches
// 9.
inline constexpr ByQp kDeblockClipStrong = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1,
                                            1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9};
// Zero below 11, and 5 from 29 on.
inline constexpr ByQp kRv8DeblockLimit = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                          2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};

// RealVideo 9's macroblock types. The commonest type among the neighbours picks a context, and the context a list of
// code words, each written with a 1 before its first bit. The last word of a list announces a quantiser update.
inline constexpr MbType kPTypeResult[] = {kMbIntra4x4,  kMbIntra16x16, kMbInter16x16,  kMbInter8x8,
                                          kMbInter16x8, kMbInter8x16,  kMbInter16x16Dc};
// The values are row numbers of kPTypeCodes, so the two tables must change together. Several types
// share row 0.
inline constexpr uint8_t kPTypeContext[kMbTypeCount] = {0, 1, 2, 3, 0, 0, 0, 0, 4, 5, 0, 6};
// Column i stands for kPTypeResult[i], and the eighth column, which has no type, for the quantiser
// update. The leading 1 keeps the length: in row 0, 0b101 is the word 01 and gives kMbIntra16x16,
// while 0b10000000 is seven zeros and gives the update. Within a row, no word may begin another.
inline constexpr uint8_t kPTypeCodes[7][8] = {
    {0b11, 0b101, 0b1001, 0b1000001, 0b100001, 0b10001, 0b10000001, 0b10000000},
    {0b1001, 0b11, 0b101, 0b10000001, 0b1000001, 0b100001, 0b10001, 0b10000000},
    {0b101101, 0b10101, 0b11, 0b10100, 0b1001, 0b1000, 0b10111, 0b101100},
    {0b11001, 0b110001, 0b101, 0b100, 0b1101, 0b111, 0b1100001, 0b1100000},
    {0b100001, 0b1000001, 0b11, 0b10001, 0b101, 0b1001, 0b10000001, 0b10000000},
    {0b100001, 0b1000001, 0b11, 0b10001, 0b1001, 0b101, 0b10000001, 0b10000000},
    {0b1000001, 0b1001, 0b101, 0b10000001, 0b100001, 0b10001, 0b11, 0b10000000},
};

inline constexpr MbType kBTypeResult[] = {kMbIntra4x4, kMbIntra16x16, kMbForward, kMbBackward, kMbBidir, kMbDirect};
// The values are row numbers of kBTypeCodes.
inline constexpr uint8_t kBTypeContext[kMbTypeCount] = {0, 1, 0, 0, 2, 3, 0, 5, 0, 0, 4, 0};
// Laid out like kPTypeCodes, with six types and then the update: in row 0 the word 00 is in column
// 2, kMbForward, and 10000 is the update.
inline constexpr uint8_t kBTypeCodes[6][7] = {
    {0b101, 0b1101, 0b100, 0b111, 0b110001, 0b11001, 0b110000},
    {0b10001, 0b11, 0b1001, 0b101, 0b1000001, 0b100001, 0b1000000},
    {0b1000001, 0b10001, 0b11, 0b101, 0b100001, 0b1001, 0b1000000},
    {0b101001, 0b1001, 0b1000, 0b11, 0b10101, 0b1011, 0b101000},
    {0b1000001, 0b100001, 0b1001, 0b101, 0b10001, 0b11, 0b1000000},
    {0b1000001, 0b100001, 0b1001, 0b11, 0b10001, 0b101, 0b1000000},
};

}  // namespace quobrin::rv89
