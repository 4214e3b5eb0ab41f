// A macroblock's residual: the coded-block pattern, the coefficients, and their way into the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bit_reader.h"
#include "rv89/code_tables.h"
#include "rv89/dsp/transform.h"
#include "rv89/headers.h"
#include "rv89/macroblock.h"

namespace quobrin::rv89 {

// The quantiser that picks the code tables.
int CodingQp(int vlcShift, int qp);

// Reads all of a macroblock's blocks before any is transformed, which keeps the bit reader in registers. What has been
// read must be added before the next macroblock is.
class Residual {
 public:
  Residual(bool isRv8, const PictureHeader& header) : isRv8_(isRv8), header_(header) {}

  // Call it at the start of each slice and, in I pictures alone, when the quantiser changes.
  void SelectCodes(int qp);

  // Returns the blocks that have coefficients, not counting separately coded DC ones.
  BlockMask Read(BitReader& bits, MbType type, int qp);

  void AddAll(const MbSamples& samples);

  // For kMbIntra4x4, whose blocks predict from each other.
  void AddBlock(int block, uint8_t* dst, ptrdiff_t stride) {
    if (pattern_ >> block & 1) kernels_.transform4x4(dst, stride, blocks_[block]);
  }

 private:
  void ReadWithSeparateDc(BitReader& bits, MbType type, int qp);

  const TransformKernels& kernels_ = BestKernels<TransformKernels>();
  const bool isRv8_;
  const PictureHeader& header_;
  const IntraCodeSet* intraCodes_ = nullptr;
  const CodeSet* interCodes_ = nullptr;

  BlockMask pattern_ = 0;
  BlockMask dcOnly_ = 0;
  std::array<int16_t, 16> lumaDc_ = {};
  std::array<CoefficientBlock, kBlockCount> blocks_ = {};  // All zero between macroblocks.
};

}  // namespace quobrin::rv89
