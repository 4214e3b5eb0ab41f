// Writes H.263 and RealVideo G2 pictures by hand.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rvg2/model.h"
#include "support/bit_writer.h"
#include "support/test_host.h"

namespace quobrin::test {

// Of a picture of 4 by 3 macroblocks, unless a test says otherwise.
inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;
inline constexpr int kMacroblocks = 12;

inline constexpr uint32_t kVersion21 = 0x20100001;
inline constexpr uint32_t kVersion22 = 0x20200002;
inline constexpr uint32_t kSlicesOption = 0x20;
inline constexpr uint32_t kBPicturesOption = 0x1000;

// The packets of such a stream come with a table of segments, whatever the format.
example::StreamHeader RealVideoHeader(uint32_t format, uint32_t options, int width = kWidth, int height = kHeight);

enum PlusType { kI, kP, kImprovedPb, kB, kEi, kEp };

struct PlusHeader {
  int tr = 0;
  int type = kI;
  std::string_view annexes;  // Their letters.
  int width = kWidth;
  int height = kHeight;
  bool extendedAspect = false;
  int layer = 2;
  int referenceLayer = 1;
  std::string_view resampling;  // The bits of RPRP.
  int quant = 4;
  int trb = 1;
  std::string_view supplement;  // The bits before the last PEI.
};

BitWriter PlusPicture(const PlusHeader& header);

// Of 128x96. `ptypeFlags` are the last five bits of PTYPE. The header ends after CPM.
BitWriter BaselinePicture(int tr, std::string_view ptypeFlags, int quant = 4);

enum G2Type { kG2Intra, kG2Key, kG2P, kG2B };

// Of version 2.2, for at most 48 macroblocks.
struct G2Header {
  G2Type type = kG2Key;
  int tr = 0;
  int address = 0;
  int quant = 4;
  std::string_view sizeIndex;
};

BitWriter G2Slice(const G2Header& header);

// Six INTRADC codes.
BitWriter& PutIntraBlocks(BitWriter& bits, const Image& mosaic, int macroblock);
// The macroblocks from `first` up to `end` of an I picture.
BitWriter WithIntra(BitWriter bits, const Image& mosaic, int first = 0, int end = -1);

// The bits of coded macroblocks, from COD on, by their address.
using Coded = std::map<int, std::string>;
// Those from `first` up to `end` that are not listed are not coded.
BitWriter With(BitWriter bits, const Coded& coded, int first = 0, int end = kMacroblocks);

std::string Mvd(Motion difference);
// A macroblock of a P picture without coefficients.
inline std::string Inter(Motion difference) { return "0 1 11" + Mvd(difference); }

struct Segment {
  Segment(const BitWriter& bits, bool isValid = true) : bytes(bits.bytes()), valid(isValid) {}

  Bytes bytes;
  bool valid;
};

// A payload that would be taken for the placeholder of 8 bytes is padded.
Packet MakePacket(const std::vector<Segment>& segments, int64_t milliseconds = 0);

}  // namespace quobrin::test
