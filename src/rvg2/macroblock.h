// What the parse pass leaves of a picture for reconstruction, concealment and the filters.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "common/arithmetic.h"

namespace quobrin::rvg2 {

// Four of luma in raster order, then Cb and Cr.
inline constexpr int kBlocksPerMacroblock = 6;
inline constexpr int kLumaBlocks = 4;
inline constexpr int kBlockCoefficients = 64;

// In half samples.
struct alignas(4) Vector {
  // Unrestricted vectors may add up without limit, but beyond this range they all point at the same border.
  static constexpr Vector Saturated(int x, int y) { return {SaturateToInt16(x), SaturateToInt16(y)}; }

  bool operator==(const Vector&) const = default;

  int16_t x;
  int16_t y;
};

// One per luma block.
using Rvg2MacroblockVectors = std::array<Vector, kLumaBlocks>;

enum class Mode : uint8_t {
  kForward,
  kForward4v,
  kIntra,
  kUpward,  // From the picture that an EI or EP picture refines.
  kBackward,
  kBidirectional,  // In EP pictures, forward and upward.
  kDirect,         // Both ways, with vectors scaled from those of the P part.
};

// Where advanced intra coding predicts a block's coefficients from.
enum class IntraDirection : uint8_t { kDcOnly, kVertical, kHorizontal };

// A dequantised coefficient. Those of a picture lie in one pool, block after block.
struct alignas(4) Rvg2CoefficientEntry {
  // 8 * row in the lower byte and 4 * column in the upper one, which the transform scales into the places of the
  // coefficient's row and of its column's basis without taking the position apart.
  static constexpr uint16_t PositionOf(int row, int column) { return static_cast<uint16_t>(4 * column << 8 | 8 * row); }
  static constexpr uint16_t PositionOf(int raster) { return PositionOf(raster / 8, raster % 8); }

  constexpr int Row() const { return (position & 0xFF) / 8; }
  constexpr int Column() const { return position >> 10; }
  constexpr int Raster() const { return 8 * Row() + Column(); }

  // The two bytes of the position, each read by itself, which is cheaper than taking the position apart.
  uint8_t RowStart() const { return PositionBytes()[0]; }     // 8 * row
  uint8_t ColumnStart() const { return PositionBytes()[1]; }  // 4 * column

  int16_t level;
  uint16_t position;

 private:
  const uint8_t* PositionBytes() const {
    static_assert(std::endian::native == std::endian::little);
    return reinterpret_cast<const uint8_t*>(&position);
  }
};

struct MacroblockPart {
  Mode mode;
  uint8_t codedBlocks;                               // Bit b is set if block b has coefficients.
  std::array<uint8_t, kBlocksPerMacroblock> counts;  // How many.
};

// A PB frame uses both parts. In a B picture, `p.mode` and `vectors` repeat the co-located macroblock of the backward
// reference, so that direct mode reads the same fields in both. All zeros is a plain copy of the forward reference.
struct Macroblock {
  Rvg2MacroblockVectors vectors;
  Vector bForward;  // In direct mode, the correction of the scaled vectors.
  Vector bBackward;
  MacroblockPart p;
  MacroblockPart b;
  IntraDirection direction;
  uint8_t quant;  // 0 unless the macroblock is coded.
  bool missing;
  bool startsSlice;
  bool hasLeft;  // Whether these neighbours lie in the same slice or, after a header, the same group of blocks.
  bool hasAbove;
};

}  // namespace quobrin::rvg2
