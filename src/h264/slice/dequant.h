// Where coefficients go and by what they are scaled (clauses 8.5.6 to 8.5.11).
#pragma once

#include <array>
#include <cstdint>

#include "common/arithmetic.h"
#include "h264/syntax/parameter_sets.h"

namespace quobrin::h264 {

enum class BlockKind { kLumaDc, kLumaAc, kLuma4x4, kChromaDc420, kChromaAc, kLuma8x8, kChromaDc422 };

constexpr int CoefficientCount(BlockKind kind) {
  constexpr int kCounts[] = {16, 15, 16, 4, 15, 64, 8};
  return kCounts[static_cast<int>(kind)];
}

// The entropy decoders dequantise as they store, so nothing is done for the coefficients that are zero.
struct BlockCoding {
  static constexpr int kFractionBits = 6;

  // `index` counts in coding order. Hostile levels wrap.
  QUOBRIN_ALWAYS_INLINE void Store(int16_t* block, size_t index, int level) const {
    StoreAt(block, scan[index], level);
  }

  // The same by position in the block.
  QUOBRIN_ALWAYS_INLINE void StoreAt(int16_t* block, size_t position, int level) const {
    const uint32_t scaled = static_cast<uint32_t>(level) * factors[position] << shift;
    block[position] = static_cast<int16_t>((scaled + (1U << (kFractionBits - 1))) >> kFractionBits);
  }

  // For a block whose first coefficients are coded elsewhere.
  BlockCoding From(int index) const { return {scan + index, factors, shift}; }

  const uint8_t* scan;
  const uint16_t* factors;
  int shift;
};

// DC blocks are stored as they are coded, in raster order, and scaled after their transform.
BlockCoding DcCoding(BlockKind kind, bool field);

// The factors that a slice's parameter sets give.
class DequantTables {
 public:
  DequantTables(const H264Sps& sps, const H264Pps& pps);

  BlockCoding Coding4x4(int component, bool intra, int qp, bool field) const {
    return {kScans4x4[field].data(), levelScale4x4_[component + (intra ? 0 : kFirstInterList)][qp % 6], qp / 6};
  }

  // An `interleaved` scan lists the coefficients of the four 4x4 blocks of CAVLC one block after the other.
  BlockCoding Coding8x8(bool intra, int qp, bool field, bool interleaved) const {
    return {kScans8x8[2 * interleaved + field].data(), levelScale8x8_[!intra][qp % 6], qp / 6};
  }

 private:
  static const std::array<std::array<uint8_t, 16>, 2> kScans4x4;
  static const std::array<Scan, 4> kScans8x8;

  // By list, QP mod 6 and transposed position. Those of 4x4 blocks are four times LevelScale4x4.
  uint16_t levelScale4x4_[kFirst8x8List][6][16];
  uint16_t levelScale8x8_[2][6][64];
};

// Each transforms a DC block, scales it as `coding` does a 4x4 block's first value, and gives one value to each block
// of the component's coefficients.
void H264InverseLumaDc(const int16_t* dc, const BlockCoding& coding, int16_t* blocks);
void H264InverseChromaDc2x2(const int16_t* dc, const BlockCoding& coding, int16_t* blocks);
void H264InverseChromaDc2x4(const int16_t* dc, const BlockCoding& coding, int16_t* blocks);

}  // namespace quobrin::h264
