/*
 * Turns the coded body of a frame into samples. DecodeFrame lets the models read their updates,
 * starts the motion and residual state afresh, and then has a FrameDecoder work through the rows.
 * For each macroblock that reads the type and vectors, writes the prediction into the frame, reads
 * the residual and adds it in place. All these parts draw bits from one range coder, so the order
 * of the calls is the order of the stream.
 */
#include "vp6/macroblock.h"

#include "common/concealment.h"
#include "vp6/prediction.h"

namespace quobrin::vp6 {
namespace {

// A field macroblock has its even lines in blocks 0 and 1, and its odd lines in blocks 2 and 3.
BlockPosition PositionOf(int block, int column, int row, bool field) {
  if (block >= kLumaBlocks) return {kVp6BlockToPlane[block], 8 * column, 8 * row, 1};
  // Block 3 at column 2, row 1 starts at (40, 24), or in a field macroblock at (40, 17) with a
  // step of two lines.
  return {kY, 16 * column + 8 * (block & 1), 16 * row + (field ? 1 : 8) * (block >> 1), field ? 2 : 1};
}

}  // namespace

// The state that lasts for one frame.
class MacroblockLayer::FrameDecoder {
 public:
  // Construction reads eight bits of an interlaced frame, so it has to come after the model
  // updates and before the first macroblock.
  FrameDecoder(MacroblockLayer& layer, const FrameHeader& header, Vp6RangeDecoder& coder, const FramePlanes& frames)
      : layer_(layer),
        header_(header),
        coder_(coder),
        frames_(frames),
        predictor_(header, frames[kIntra]),
        interlaceProbability_(header.interlaced ? coder.ReadLiteral(8) : 0) {}

  // Answers how many macroblocks it decoded: fewer than the row has if the data has run out.
  int DecodeRow(int row) {
    layer_.residuals_.BeginRow();
    for (int column = 0; column < header_.mbColumns;) {
      DecodeMacroblock(column++, row);
      if (coder_.Exhausted()) return column;
    }
    return header_.mbColumns;
  }

 private:
  void DecodeMacroblock(int column, int row) {
    if (header_.interlaced) ReadFieldFlag(row);
    const MacroblockMotion motion =
        header_.inter ? layer_.motion_.DecodeModesAndMvs(coder_, layer_.models_, column, row) : MacroblockMotion();
    // Predicting first lets the reference's cache misses overlap with the reading of tokens.
    if (motion.reference != kIntra) Predict(motion, column, row);
    layer_.residuals_.Decode(coder_, layer_.models_, column, motion.reference, residual_);
    for (int block = 0; block < kBlocksPerMacroblock; ++block) {
      Reconstruct(block, PositionOf(block, column, row, field_), motion.reference == kIntra);
    }
  }

  // Below the first row, a macroblock is likely to be of the same kind as the one before it.
  void ReadFieldFlag(int row) {
    int probability = interlaceProbability_;
    // With 200, the chance of a 0 becomes 228 after a frame macroblock and 100 after a field one.
    if (row > 0) probability += field_ ? -(probability >> 1) : (256 - probability) >> 1;
    field_ = coder_.ReadBool(probability);
  }

  void Predict(const MacroblockMotion& motion, int column, int row) {
    const Planes& reference = frames_[motion.reference];
    // Four vectors can cancel out to a zero chroma vector, so that alone does not prove that
    // nothing moves.
    if (!motion.fourVectors && motion.chroma.IsZero()) {
      return predictor_.CopyMacroblock(reference, 16 * column, 16 * row);
    }
    for (int block = 0; block < kBlocksPerMacroblock; ++block) {
      const MotionVector vector = block < kLumaBlocks ? motion.luma[block] : motion.chroma;
      predictor_.FetchBlock(reference, PositionOf(block, column, row, field_), vector);
    }
  }

  void Reconstruct(int block, BlockPosition position, bool intra) {
    const int16_t dc = residual_.dc[block];
    const bool hasAc = residual_.hasAc[block];
    // Here the prediction already is the result. An intra block has none beneath it and must be
    // written even if all is zero.
    if (!intra && !hasAc && dc == 0) return;

    const Plane& plane = frames_[kIntra][position.plane];
    uint8_t* const dst = plane.At(position.x, position.y);
    const ptrdiff_t stride = plane.stride * position.lineStep;
    if (!intra && !hasAc) return kernels_.addDc(dst, stride, TransformDc(dc));

    TransposedBlock& coefficients = residual_.blocks[block];
    // ReadAcTokens leaves entry 0 alone, so the DC is filled in just for blocks that get the full
    // transform.
    coefficients.values[0] = dc;
    (intra ? kernels_.idctPut : kernels_.idctAdd)(dst, stride, coefficients);
  }

  MacroblockLayer& layer_;
  const FrameHeader& header_;
  Vp6RangeDecoder& coder_;
  const FramePlanes& frames_;
  const Vp6Kernels& kernels_ = BestKernels<Vp6Kernels>();
  Predictor predictor_;
  MacroblockResidual residual_;
  const int interlaceProbability_;
  // Outlives the macroblock because it is the context for the next flag, also across the end of a
  // row.
  bool field_ = false;
};

void MacroblockLayer::Resize(int mbColumns, int mbRows) {
  motion_.Resize(mbColumns, mbRows);
  residuals_.Resize(mbColumns);
}

void MacroblockLayer::DecodeFrame(const FrameHeader& header, Vp6RangeDecoder& coder, const FramePlanes& frames,
                                  const Planes* newest) {
  models_.Update(header, coder);
  motion_.BeginFrame();
  residuals_.BeginFrame(header.quantiser);

  FrameDecoder frame(*this, header, coder, frames);
  bool hasData = true;
  for (int row = 0; row < header.mbRows; ++row) {
    const int decoded = hasData ? frame.DecodeRow(row) : 0;
    // If the data ends in the last macroblock of a row, the row still counts as complete, so the
    // coder is asked again.
    hasData = decoded == header.mbColumns && !coder.Exhausted();
    if (decoded < header.mbColumns) {
      Conceal420(frames[kIntra], newest, 16 * decoded, 16 * row, 16 * (header.mbColumns - decoded), 16);
    }
    for (const Plane& plane : frames[kIntra]) {
      const int lines = plane.height / header.mbRows;
      ExtendBorders(plane, row * lines, (row + 1) * lines);
    }
  }
}

}  // namespace quobrin::vp6
