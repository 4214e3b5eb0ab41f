/*
 * Expands the compact codings of one flag per macroblock into a raster array of bytes, each 0 or
 * 1. DecodeBitplane reads an invert bit and a mode, has a FlagReader fill the array by lines,
 * pairs or tiles, then undoes prediction or inverts. DecodeSkipMap drives the same reader from a
 * two-bit layout. Everything comes from one shared BitReader, so the order of the reads is part of
 * the format.
 */
#include "wmv/bitplane.h"

#include "wmv/tables.h"

namespace quobrin::wmv {
namespace {

enum Imode { kRaw, kNorm2, kDiff2, kNorm6, kDiff6, kRowSkip, kColumnSkip };

// These codes cover every four-bit pattern, so a mode has no invalid code to test for.
constexpr VlcCode kImodeCodes[] = {{"0000", kRaw},   {"10", kNorm2},    {"001", kDiff2},     {"11", kNorm6},
                                   {"0001", kDiff6}, {"010", kRowSkip}, {"011", kColumnSkip}};

// The first macroblock of the pair is bit 0.
constexpr VlcCode kNorm2Codes[] = {{"0", 0}, {"100", 1}, {"101", 2}, {"11", 3}};

class FlagReader {
 public:
  // A row or column opens with a bit. If that equals `uniform`, so do all its flags; otherwise they follow.
  FlagReader(BitReader& bits, Geometry geometry, bool uniform)
      : bits_(bits), cols_(geometry.mbCols), rows_(geometry.mbRows), uniform_(uniform), flags_(geometry.mbCount()) {}

  void ReadAll() {
    for (uint8_t& flag : flags_) flag = bits_.ReadFlag();
  }

  void ReadRows() {
    for (int y = 0; y < rows_; ++y) ReadLine(y * cols_, 1, cols_);
  }

  void ReadColumns(int count) {
    for (int x = 0; x < count; ++x) ReadLine(x, cols_, rows_);
  }

  // Pairs run in raster order, across row ends too. An odd count puts a single flag first: 15
  // macroblocks give one bit, then seven pairs. Code 100 is value 1, which sets the first flag of
  // its pair and clears the second.
  void DecodeNorm2() {
    size_t index = flags_.size() % 2;
    if (index != 0) flags_[0] = bits_.ReadFlag();
    for (; index < flags_.size(); index += 2) {
      const int pair = kVlcFor<kNorm2Codes, 3>.Read(bits_);
      flags_[index] = pair & 1;
      flags_[index + 1] = static_cast<uint8_t>(pair >> 1);
    }
  }

  // The tiles leave over the first columns and the first row.
  bool DecodeNorm6() {
    // With 10 columns and 7 rows the tiles are 3x2 and start at column 1, row 1. Column 0 follows
    // at full height, then the other 9 flags of row 0. Upright tiles need a row count divisible by
    // 3, so they leave no row over.
    const bool upright = rows_ % 3 == 0 && cols_ % 3 != 0;
    if (!(upright ? ReadTiles<2, 3>() : ReadTiles<3, 2>())) return false;
    const int spareCols = cols_ % (upright ? 2 : 3);
    ReadColumns(spareCols);
    if (!upright && rows_ % 2 != 0) ReadLine(spareCols, 1, cols_ - spareCols);
    return true;
  }

  // Each flag so far is a difference from a prediction: `invert` for the first, the left neighbour
  // in the first row, the one above in the first column. Elsewhere it is the value on which left
  // and above agree. Raster order matters, because the neighbours must already be restored. Needs
  // at least one macroblock.
  void UndoDifferences(bool invert) {
    flags_[0] ^= invert;
    for (int x = 1; x < cols_; ++x) flags_[x] ^= flags_[x - 1];
    for (int y = 1; y < rows_; ++y) {
      uint8_t* const row = &flags_[y * cols_];
      const uint8_t* const above = row - cols_;
      unsigned left = row[0] ^= above[0];
      // Where left and above differ, the prediction is `invert`.
      for (int x = 1; x < cols_; ++x) left = row[x] ^= invert ? left | above[x] : left & above[x];
    }
  }

  void Invert() {
    for (uint8_t& flag : flags_) flag ^= 1;
  }

  // Moves the flags out, so it must be the last call on a reader.
  Bitplane Take() { return {.flags = std::move(flags_)}; }

 private:
  // For bitplanes an opening 0 clears the whole line; for skip maps an opening 1 sets it. The step
  // is 1 along a row and the column count down a column.
  void ReadLine(int first, int step, int count) {
    const bool isUniform = bits_.ReadFlag() == uniform_;
    for (int i = 0; i < count; ++i) flags_[first + i * step] = isUniform ? uniform_ : bits_.ReadFlag();
  }

  template <int kWidth, int kHeight>
  bool ReadTiles() {
    for (int y = rows_ % kHeight; y < rows_; y += kHeight) {
      for (int x = cols_ % kWidth; x < cols_; x += kWidth) {
        const int pattern = kNorm6Table.Read(bits_);
        if (pattern == kInvalidCode) return false;
        uint8_t* const tile = &flags_[y * cols_ + x];
        // Bit k fills the tile in raster order: bit 4 lands in row 1, column 1 of a 3x2 tile, but
        // in row 2, column 0 of a 2x3 one.
        for (int k = 0; k < 6; ++k) tile[k / kWidth * cols_ + k % kWidth] = pattern >> k & 1;
      }
    }
    return true;
  }

  BitReader& bits_;
  const int cols_;
  const int rows_;
  const bool uniform_;
  std::vector<uint8_t> flags_;
};

}  // namespace

std::optional<Bitplane> DecodeBitplane(BitReader& bits, Geometry geometry) {
  const bool invert = bits.ReadFlag();
  const int mode = kVlcFor<kImodeCodes, 4>.Read(bits);
  // The invert bit has been read but does not apply to raw flags, which Bitplane::Read takes
  // later, macroblock by macroblock.
  if (mode == kRaw) return Bitplane{.raw = true};

  FlagReader reader(bits, geometry, false);
  if (mode == kRowSkip) {
    reader.ReadRows();
  } else if (mode == kColumnSkip) {
    reader.ReadColumns(geometry.mbCols);
  } else if (mode == kNorm2 || mode == kDiff2) {
    reader.DecodeNorm2();
  } else if (!reader.DecodeNorm6()) {
    return std::nullopt;
  }

  // In the difference modes `invert` is part of the prediction, so the result is not inverted
  // again.
  if (mode == kDiff2 || mode == kDiff6) {
    reader.UndoDifferences(invert);
  } else if (invert) {
    reader.Invert();
  }
  return reader.Take();
}

Bitplane DecodeSkipMap(BitReader& bits, Geometry geometry) {
  enum Layout { kNoneSkipped, kPerMacroblock, kPerRow, kPerColumn };
  const uint32_t layout = bits.Read(2);
  // The empty plane reads as clear for every macroblock and takes no more bits.
  if (layout == kNoneSkipped) return {};

  FlagReader reader(bits, geometry, true);
  if (layout == kPerMacroblock) reader.ReadAll();
  if (layout == kPerRow) reader.ReadRows();
  if (layout == kPerColumn) reader.ReadColumns(geometry.mbCols);
  return reader.Take();
}

}  // namespace quobrin::wmv
