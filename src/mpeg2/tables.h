// The code lists and constant tables of MPEG-1 and MPEG-2 video. Table numbers are those of ISO/IEC 13818-2.
#pragma once

#include <array>
#include <cstdint>

#include "common/vlc.h"
#include "quobrin/records.h"

namespace quobrin::mpeg2 {

// The flags of macroblock_type.
inline constexpr int kMbIntra = 1;
// Set where a coded_block_pattern follows in the stream to say which blocks carry coefficients.
// The intra entries of all three type lists below go without it, since an intra macroblock codes
// its blocks without needing a pattern, so a missing kMbPattern means "no coefficients" only if
// kMbIntra is clear too. The P list has no entry that carries no flag at all: a macroblock with
// neither vector nor coefficients is sent as a skipped address instead.
inline constexpr int kMbPattern = 2;
// Of the three type lists only the one for B pictures uses this flag. There it can stand with
// kMbForward, which asks for the average of both predictions: code 10 gives 8 | 4 = 12, and code
// 11 adds the pattern flag for 14. Each B entry without kMbIntra has at least one of the two
// direction flags, so a B macroblock that is not intra always names its reference.
inline constexpr int kMbBackward = 4;
// Says that a forward vector is in the stream, which in a P picture is not the same as being
// predicted forward. The P code 01 yields kMbPattern alone: such a macroblock is still predicted
// from the forward reference, but with a zero vector and no vector bits. Code that tested only
// this flag would take it for a macroblock without prediction. The P code 001 is the reverse case,
// a vector with no coefficients after it.
inline constexpr int kMbForward = 8;
// Set where a new quantiser_scale_code follows macroblock_type, ahead of the vectors and the
// pattern. In the lists below it comes only together with kMbPattern or kMbIntra, because a
// macroblock without coefficients has nothing to scale. The five flags are separate bits, so
// entries combine them with OR and a reader can test each alone: the P code 00010 is 8 | 2 | 16 =
// 26, a forward vector, a pattern and a new scale. Giving two flags a common bit would break these
// tests.
inline constexpr int kMbQuant = 16;

// Stands in both coefficient lists beside packed pairs and kEscapeCode, so it has to differ from
// all of them for a decoder to tell the end of a block from a coefficient. Its code depends on the
// list: 10 in the first, 0110 in the second. In the first list a block that may not be empty can
// open with the one-bit code 1 for run 0, level 1. That form cannot be listed, as it is a prefix
// of both 11 and 10, so it needs handling before the list is used.
inline constexpr int kEndOfBlock = -3;

// Packs what a coefficient code stands for: `run` zero coefficients, then one whose magnitude is
// `level`. The sign is a separate bit after the code, so levels here are positive and one entry
// serves both signs: 000110 in the first list is Coefficient(1, 2), one zero and then 2 or -2. The
// lists hold runs of 0 to 31 and levels of 1 to 40, but not each combination: level 40 exists only
// for run 0, and runs above 16 only with level 1. Other pairs are sent after kEscapeCode. Being
// constexpr, it lets the lists be compile-time constants.
constexpr int Coefficient(int run, int level) { return RunLevel::Pack(run, level, false); }

// Table B.1. Only MPEG-1 has stuffing.
inline constexpr VlcCode kMbAddressIncrementCodes[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"00011", 6},
    {"00010", 7},
    {"0000111", 8},
    {"0000110", 9},
    {"00001011", 10},
    {"00001010", 11},
    {"00001001", 12},
    {"00001000", 13},
    {"00000111", 14},
    {"00000110", 15},
    {"0000010111", 16},
    {"0000010110", 17},
    {"0000010101", 18},
    {"0000010100", 19},
    {"0000010011", 20},
    {"0000010010", 21},
    {"00000100011", 22},
    {"00000100010", 23},
    {"00000100001", 24},
    {"00000100000", 25},
    {"00000011111", 26},
    {"00000011110", 27},
    {"00000011101", 28},
    {"00000011100", 29},
    {"00000011011", 30},
    {"00000011010", 31},
    {"00000011001", 32},
    {"00000011000", 33},
    {"00000001000", kEscapeCode},
    {"00000001111", kStuffingCode},
};

// Table B.2.
inline constexpr VlcCode kMbTypeICodes[] = {
    {"1", kMbIntra},
    {"01", kMbIntra | kMbQuant},
};

// Table B.3.
inline constexpr VlcCode kMbTypePCodes[] = {
    {"1", kMbForward | kMbPattern},
    {"01", kMbPattern},
    {"001", kMbForward},
    {"00001", kMbPattern | kMbQuant},
    {"00010", kMbForward | kMbPattern | kMbQuant},
    {"00011", kMbIntra},
    {"000001", kMbIntra | kMbQuant},
};

// Table B.4.
inline constexpr VlcCode kMbTypeBCodes[] = {
    {"10", kMbForward | kMbBackward},
    {"11", kMbForward | kMbBackward | kMbPattern},
    {"010", kMbBackward},
    {"011", kMbBackward | kMbPattern},
    {"0010", kMbForward},
    {"0011", kMbForward | kMbPattern},
    {"00010", kMbForward | kMbBackward | kMbPattern | kMbQuant},
    {"00011", kMbIntra},
    {"000001", kMbIntra | kMbQuant},
    {"000010", kMbBackward | kMbPattern | kMbQuant},
    {"000011", kMbForward | kMbPattern | kMbQuant},
};

// Table B.9, with the one unused code read as no blocks. The highest bit is the first block.
inline constexpr VlcCode kCodedBlockPatternCodes[] = {
    {"000000000", 0},  {"000000001", 0}, {"01011", 1},      {"01001", 2},     {"001101", 3},     {"1101", 4},
    {"0010111", 5},    {"0010011", 6},   {"00011111", 7},   {"1100", 8},      {"0010110", 9},    {"0010010", 10},
    {"00011110", 11},  {"10011", 12},    {"00011011", 13},  {"00010111", 14}, {"00010011", 15},  {"1011", 16},
    {"0010101", 17},   {"0010001", 18},  {"00011101", 19},  {"10001", 20},    {"00011001", 21},  {"00010101", 22},
    {"00010001", 23},  {"001111", 24},   {"00001111", 25},  {"00001101", 26}, {"000000011", 27}, {"01111", 28},
    {"00001011", 29},  {"00000111", 30}, {"000000111", 31}, {"1010", 32},     {"0010100", 33},   {"0010000", 34},
    {"00011100", 35},  {"001110", 36},   {"00001110", 37},  {"00001100", 38}, {"000000010", 39}, {"10000", 40},
    {"00011000", 41},  {"00010100", 42}, {"00010000", 43},  {"01110", 44},    {"00001010", 45},  {"00000110", 46},
    {"000000110", 47}, {"10010", 48},    {"00011010", 49},  {"00010110", 50}, {"00010010", 51},  {"01101", 52},
    {"00001001", 53},  {"00000101", 54}, {"000000101", 55}, {"01100", 56},    {"00001000", 57},  {"00000100", 58},
    {"000000100", 59}, {"111", 60},      {"01010", 61},     {"01000", 62},    {"001100", 63},
};

// Table B.10, by magnitude and without the sign bit.
inline constexpr VlcCode kMotionCodes[] = {
    {"1", 0},           {"01", 1},          {"001", 2},         {"0001", 3},        {"000011", 4},
    {"0000101", 5},     {"0000100", 6},     {"0000011", 7},     {"000001011", 8},   {"000001010", 9},
    {"000001001", 10},  {"0000010001", 11}, {"0000010000", 12}, {"0000001111", 13}, {"0000001110", 14},
    {"0000001101", 15}, {"0000001100", 16},
};

// Table B.11.
inline constexpr VlcCode kDmvectorCodes[] = {
    {"0", 0},
    {"10", 1},
    {"11", -1},
};

// Table B.12.
inline constexpr VlcCode kDcSizeLumaCodes[] = {
    {"100", 0},   {"00", 1},     {"01", 2},      {"101", 3},      {"110", 4},        {"1110", 5},
    {"11110", 6}, {"111110", 7}, {"1111110", 8}, {"11111110", 9}, {"111111110", 10}, {"111111111", 11},
};

// Table B.13.
inline constexpr VlcCode kDcSizeChromaCodes[] = {
    {"00", 0},     {"01", 1},      {"10", 2},       {"110", 3},       {"1110", 4},        {"11110", 5},
    {"111110", 6}, {"1111110", 7}, {"11111110", 8}, {"111111110", 9}, {"1111111110", 10}, {"1111111111", 11},
};

// Table B.14, without the sign bit.
inline constexpr VlcCode kCoefficientCodesZero[] = {
    {"11", Coefficient(0, 1)},
    {"0100", Coefficient(0, 2)},
    {"00101", Coefficient(0, 3)},
    {"0000110", Coefficient(0, 4)},
    {"00100110", Coefficient(0, 5)},
    {"00100001", Coefficient(0, 6)},
    {"0000001010", Coefficient(0, 7)},
    {"000000011101", Coefficient(0, 8)},
    {"000000011000", Coefficient(0, 9)},
    {"000000010011", Coefficient(0, 10)},
    {"000000010000", Coefficient(0, 11)},
    {"0000000011010", Coefficient(0, 12)},
    {"0000000011001", Coefficient(0, 13)},
    {"0000000011000", Coefficient(0, 14)},
    {"0000000010111", Coefficient(0, 15)},
    {"00000000011111", Coefficient(0, 16)},
    {"00000000011110", Coefficient(0, 17)},
    {"00000000011101", Coefficient(0, 18)},
    {"00000000011100", Coefficient(0, 19)},
    {"00000000011011", Coefficient(0, 20)},
    {"00000000011010", Coefficient(0, 21)},
    {"00000000011001", Coefficient(0, 22)},
    {"00000000011000", Coefficient(0, 23)},
    {"00000000010111", Coefficient(0, 24)},
    {"00000000010110", Coefficient(0, 25)},
    {"00000000010101", Coefficient(0, 26)},
    {"00000000010100", Coefficient(0, 27)},
    {"00000000010011", Coefficient(0, 28)},
    {"00000000010010", Coefficient(0, 29)},
    {"00000000010001", Coefficient(0, 30)},
    {"00000000010000", Coefficient(0, 31)},
    {"000000000011000", Coefficient(0, 32)},
    {"000000000010111", Coefficient(0, 33)},
    {"000000000010110", Coefficient(0, 34)},
    {"000000000010101", Coefficient(0, 35)},
    {"000000000010100", Coefficient(0, 36)},
    {"000000000010011", Coefficient(0, 37)},
    {"000000000010010", Coefficient(0, 38)},
    {"000000000010001", Coefficient(0, 39)},
    {"000000000010000", Coefficient(0, 40)},
    {"011", Coefficient(1, 1)},
    {"000110", Coefficient(1, 2)},
    {"00100101", Coefficient(1, 3)},
    {"0000001100", Coefficient(1, 4)},
    {"000000011011", Coefficient(1, 5)},
    {"0000000010110", Coefficient(1, 6)},
    {"0000000010101", Coefficient(1, 7)},
    {"000000000011111", Coefficient(1, 8)},
    {"000000000011110", Coefficient(1, 9)},
    {"000000000011101", Coefficient(1, 10)},
    {"000000000011100", Coefficient(1, 11)},
    {"000000000011011", Coefficient(1, 12)},
    {"000000000011010", Coefficient(1, 13)},
    {"000000000011001", Coefficient(1, 14)},
    {"0000000000010011", Coefficient(1, 15)},
    {"0000000000010010", Coefficient(1, 16)},
    {"0000000000010001", Coefficient(1, 17)},
    {"0000000000010000", Coefficient(1, 18)},
    {"0101", Coefficient(2, 1)},
    {"0000100", Coefficient(2, 2)},
    {"0000001011", Coefficient(2, 3)},
    {"000000010100", Coefficient(2, 4)},
    {"0000000010100", Coefficient(2, 5)},
    {"00111", Coefficient(3, 1)},
    {"00100100", Coefficient(3, 2)},
    {"000000011100", Coefficient(3, 3)},
    {"0000000010011", Coefficient(3, 4)},
    {"00110", Coefficient(4, 1)},
    {"0000001111", Coefficient(4, 2)},
    {"000000010010", Coefficient(4, 3)},
    {"000111", Coefficient(5, 1)},
    {"0000001001", Coefficient(5, 2)},
    {"0000000010010", Coefficient(5, 3)},
    {"000101", Coefficient(6, 1)},
    {"000000011110", Coefficient(6, 2)},
    {"0000000000010100", Coefficient(6, 3)},
    {"000100", Coefficient(7, 1)},
    {"000000010101", Coefficient(7, 2)},
    {"0000111", Coefficient(8, 1)},
    {"000000010001", Coefficient(8, 2)},
    {"0000101", Coefficient(9, 1)},
    {"0000000010001", Coefficient(9, 2)},
    {"00100111", Coefficient(10, 1)},
    {"0000000010000", Coefficient(10, 2)},
    {"00100011", Coefficient(11, 1)},
    {"0000000000011010", Coefficient(11, 2)},
    {"00100010", Coefficient(12, 1)},
    {"0000000000011001", Coefficient(12, 2)},
    {"00100000", Coefficient(13, 1)},
    {"0000000000011000", Coefficient(13, 2)},
    {"0000001110", Coefficient(14, 1)},
    {"0000000000010111", Coefficient(14, 2)},
    {"0000001101", Coefficient(15, 1)},
    {"0000000000010110", Coefficient(15, 2)},
    {"0000001000", Coefficient(16, 1)},
    {"0000000000010101", Coefficient(16, 2)},
    {"000000011111", Coefficient(17, 1)},
    {"000000011010", Coefficient(18, 1)},
    {"000000011001", Coefficient(19, 1)},
    {"000000010111", Coefficient(20, 1)},
    {"000000010110", Coefficient(21, 1)},
    {"0000000011111", Coefficient(22, 1)},
    {"0000000011110", Coefficient(23, 1)},
    {"0000000011101", Coefficient(24, 1)},
    {"0000000011100", Coefficient(25, 1)},
    {"0000000011011", Coefficient(26, 1)},
    {"0000000000011111", Coefficient(27, 1)},
    {"0000000000011110", Coefficient(28, 1)},
    {"0000000000011101", Coefficient(29, 1)},
    {"0000000000011100", Coefficient(30, 1)},
    {"0000000000011011", Coefficient(31, 1)},
    {"000001", kEscapeCode},
    {"10", kEndOfBlock},
};

// Table B.15, without the sign bit.
inline constexpr VlcCode kCoefficientCodesOne[] = {
    {"10", Coefficient(0, 1)},
    {"110", Coefficient(0, 2)},
    {"0111", Coefficient(0, 3)},
    {"11100", Coefficient(0, 4)},
    {"11101", Coefficient(0, 5)},
    {"000101", Coefficient(0, 6)},
    {"000100", Coefficient(0, 7)},
    {"1111011", Coefficient(0, 8)},
    {"1111100", Coefficient(0, 9)},
    {"00100011", Coefficient(0, 10)},
    {"00100010", Coefficient(0, 11)},
    {"11111010", Coefficient(0, 12)},
    {"11111011", Coefficient(0, 13)},
    {"11111110", Coefficient(0, 14)},
    {"11111111", Coefficient(0, 15)},
    {"00000000011111", Coefficient(0, 16)},
    {"00000000011110", Coefficient(0, 17)},
    {"00000000011101", Coefficient(0, 18)},
    {"00000000011100", Coefficient(0, 19)},
    {"00000000011011", Coefficient(0, 20)},
    {"00000000011010", Coefficient(0, 21)},
    {"00000000011001", Coefficient(0, 22)},
    {"00000000011000", Coefficient(0, 23)},
    {"00000000010111", Coefficient(0, 24)},
    {"00000000010110", Coefficient(0, 25)},
    {"00000000010101", Coefficient(0, 26)},
    {"00000000010100", Coefficient(0, 27)},
    {"00000000010011", Coefficient(0, 28)},
    {"00000000010010", Coefficient(0, 29)},
    {"00000000010001", Coefficient(0, 30)},
    {"00000000010000", Coefficient(0, 31)},
    {"000000000011000", Coefficient(0, 32)},
    {"000000000010111", Coefficient(0, 33)},
    {"000000000010110", Coefficient(0, 34)},
    {"000000000010101", Coefficient(0, 35)},
    {"000000000010100", Coefficient(0, 36)},
    {"000000000010011", Coefficient(0, 37)},
    {"000000000010010", Coefficient(0, 38)},
    {"000000000010001", Coefficient(0, 39)},
    {"000000000010000", Coefficient(0, 40)},
    {"010", Coefficient(1, 1)},
    {"00110", Coefficient(1, 2)},
    {"1111001", Coefficient(1, 3)},
    {"00100111", Coefficient(1, 4)},
    {"00100000", Coefficient(1, 5)},
    {"0000000010110", Coefficient(1, 6)},
    {"0000000010101", Coefficient(1, 7)},
    {"000000000011111", Coefficient(1, 8)},
    {"000000000011110", Coefficient(1, 9)},
    {"000000000011101", Coefficient(1, 10)},
    {"000000000011100", Coefficient(1, 11)},
    {"000000000011011", Coefficient(1, 12)},
    {"000000000011010", Coefficient(1, 13)},
    {"000000000011001", Coefficient(1, 14)},
    {"0000000000010011", Coefficient(1, 15)},
    {"0000000000010010", Coefficient(1, 16)},
    {"0000000000010001", Coefficient(1, 17)},
    {"0000000000010000", Coefficient(1, 18)},
    {"00101", Coefficient(2, 1)},
    {"0000111", Coefficient(2, 2)},
    {"11111100", Coefficient(2, 3)},
    {"0000001100", Coefficient(2, 4)},
    {"0000000010100", Coefficient(2, 5)},
    {"00111", Coefficient(3, 1)},
    {"00100110", Coefficient(3, 2)},
    {"000000011100", Coefficient(3, 3)},
    {"0000000010011", Coefficient(3, 4)},
    {"000110", Coefficient(4, 1)},
    {"11111101", Coefficient(4, 2)},
    {"000000010010", Coefficient(4, 3)},
    {"000111", Coefficient(5, 1)},
    {"000000100", Coefficient(5, 2)},
    {"0000000010010", Coefficient(5, 3)},
    {"0000110", Coefficient(6, 1)},
    {"000000011110", Coefficient(6, 2)},
    {"0000000000010100", Coefficient(6, 3)},
    {"0000100", Coefficient(7, 1)},
    {"000000010101", Coefficient(7, 2)},
    {"0000101", Coefficient(8, 1)},
    {"000000010001", Coefficient(8, 2)},
    {"1111000", Coefficient(9, 1)},
    {"0000000010001", Coefficient(9, 2)},
    {"1111010", Coefficient(10, 1)},
    {"0000000010000", Coefficient(10, 2)},
    {"00100001", Coefficient(11, 1)},
    {"0000000000011010", Coefficient(11, 2)},
    {"00100101", Coefficient(12, 1)},
    {"0000000000011001", Coefficient(12, 2)},
    {"00100100", Coefficient(13, 1)},
    {"0000000000011000", Coefficient(13, 2)},
    {"000000101", Coefficient(14, 1)},
    {"0000000000010111", Coefficient(14, 2)},
    {"000000111", Coefficient(15, 1)},
    {"0000000000010110", Coefficient(15, 2)},
    {"0000001101", Coefficient(16, 1)},
    {"0000000000010101", Coefficient(16, 2)},
    {"000000011111", Coefficient(17, 1)},
    {"000000011010", Coefficient(18, 1)},
    {"000000011001", Coefficient(19, 1)},
    {"000000010111", Coefficient(20, 1)},
    {"000000010110", Coefficient(21, 1)},
    {"0000000011111", Coefficient(22, 1)},
    {"0000000011110", Coefficient(23, 1)},
    {"0000000011101", Coefficient(24, 1)},
    {"0000000011100", Coefficient(25, 1)},
    {"0000000011011", Coefficient(26, 1)},
    {"0000000000011111", Coefficient(27, 1)},
    {"0000000000011110", Coefficient(28, 1)},
    {"0000000000011101", Coefficient(29, 1)},
    {"0000000000011100", Coefficient(30, 1)},
    {"0000000000011011", Coefficient(31, 1)},
    {"000001", kEscapeCode},
    {"0110", kEndOfBlock},
};

// In raster order.
using QuantMatrix = std::array<uint8_t, 64>;

// The weights for intra blocks when the stream loads no matrix of its own. They grow from 8 to 83
// towards high frequencies, where coarser steps are harder to see. The entry for row r and column
// c is at 8 * r + c, while a matrix in the stream comes in zigzag order and must be reordered to
// match. Rows and columns cannot be swapped: entry 4 (row 0, column 4) is 26, but entry 32 (row 4,
// column 0) is 22. In MPEG-2 a level of 2 at entry 4 with scale 16 becomes 2 * 2 * 26 * 16 / 32 =
// 52.
inline constexpr QuantMatrix kMpeg2DefaultIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,  //
};

// Table 7-6, by q_scale_type and quantiser_scale_code.
inline constexpr uint8_t kMpeg2QuantiserScaleTables[2][32] = {
    {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
     32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
     24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112},
};

// Frames a second, by frame_rate_code (ISO/IEC 13818-2 table 6-4). A numerator of 0 marks a reserved code.
inline constexpr FrameRate kMpeg2FrameRateTable[16] = {
    {0, 1},  {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001},
    {60, 1}, {0, 1},        {0, 1},  {0, 1},  {0, 1},        {0, 1},  {0, 1},  {0, 1},
};

}  // namespace quobrin::mpeg2
