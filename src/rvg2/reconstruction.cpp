/*
 * Turns the parsed macroblocks of one coded picture into samples: an inter part is predicted from
 * reference pictures and has its residual added, while an intra part is put directly. A single
 * Reconstructor walks the array in raster order and moves a cursor through the coefficient pool,
 * so the pool must hold the blocks in exactly the order in which they are visited. P parts go
 * before B parts, which may predict from the P samples just written.
 */
#include "rvg2/reconstruction.h"

#include <array>
#include <bit>

#include "rvg2/advanced_intra.h"

namespace quobrin::rvg2 {
namespace {

class Reconstructor {
 public:
  // The shortcut for uncoded macroblocks is decided once per picture. Overlapping could blend in
  // the vectors of neighbours even where a macroblock's own are zero, and with a B picture the
  // early return would leave out the B part.
  Reconstructor(const Rvg2PictureHeader& header, const Rvg2CoefficientEntry* coefficients,
                const ReconstructionPictures& pictures, Rvg2EffortFlags effort)
      : header_(header),
        columns_(header.size.Columns()),
        pictures_(pictures),
        effort_(effort),
        motion_(header.roundingControl),
        coefficients_(coefficients),
        copiesUncoded_(header.type != PictureType::kB && !pictures.b && pictures.forward &&
                       !header.options.advancedPrediction) {}

  // `macroblock` lies in the picture's array, among its neighbours.
  void Reconstruct(const Macroblock& macroblock, MacroblockPosition at) {
    if (copiesUncoded_ && IsUncodedCopy(macroblock.p, macroblock.vectors)) {
      return CopyMacroblock(MacroblockView::In(*pictures_.p, at), MacroblockView::In(*pictures_.forward, at));
    }
    if (header_.type != PictureType::kB) ReconstructPart<&Macroblock::p>(macroblock, at, *pictures_.p);
    if (pictures_.b) ReconstructPart<&Macroblock::b>(macroblock, at, *pictures_.b);
  }

 private:
  // The commonest macroblock of P pictures, one that is not coded, copies the forward reference, which needs none of
  // the steps of prediction.
  static bool IsUncodedCopy(const MacroblockPart& part, const Rvg2MacroblockVectors& vectors) {
    // Tests all the vectors for zero as two words; the cast compiles only while they fill exactly
    // 16 bytes.
    const auto halves = std::bit_cast<std::array<uint64_t, 2>>(vectors);
    return part.mode == Mode::kForward && part.codedBlocks == 0 && (halves[0] | halves[1]) == 0;
  }

  template <MacroblockPart Macroblock::*kPart>
  void ReconstructPart(const Macroblock& macroblock, MacroblockPosition at, const Planes& picture) {
    const MacroblockPart& part = macroblock.*kPart;
    const MacroblockView dst = MacroblockView::In(picture, at);
    if (part.mode != Mode::kIntra) {
      kPart == &Macroblock::p ? PredictP(dst, macroblock, at) : PredictB(dst, macroblock, at);
      TransformBlocks(kernels_.addTransform, dst, part);
    } else if (header_.options.advancedIntra) {
      // Steps through the array to a neighbour, -1 for the left one and -columns_ for the one
      // above. It runs only after hasLeft or hasAbove holds, as there may be no such element.
      const auto isIntra = [&](int offset) { return ((&macroblock)[offset].*kPart).mode == Mode::kIntra; };
      PutAdvancedIntraBlocks(dst, part,
                             {at.column, macroblock.direction, macroblock.hasLeft && isIntra(-1),
                              macroblock.hasAbove && isIntra(-columns_)});
    } else {
      // Overwrites only the blocks flagged in codedBlocks; the others keep what the picture held.
      TransformBlocks(kernels_.putTransform, dst, part);
    }
  }

  void PredictP(const MacroblockView& dst, const Macroblock& macroblock, MacroblockPosition at) {
    const Mode mode = macroblock.p.mode;
    if (mode == Mode::kUpward || mode == Mode::kBidirectional) {
      // The upward reference is taken at the same position, without a vector. The copy must come
      // first, because Average needs a prediction in `dst` to mix with.
      CopyMacroblock(dst, MacroblockView::In(*pictures_.upward, at));
      if (mode == Mode::kBidirectional) motion_.Average(dst, *pictures_.forward, at, macroblock.vectors, effort_.p);
    } else if (header_.options.advancedPrediction && !macroblock.missing) {
      motion_.PredictOverlapped(dst, *pictures_.forward, at, macroblock.vectors, Overlapping(macroblock, at),
                                effort_.p);
    } else if (pictures_.forward) {
      motion_.Predict(dst, *pictures_.forward, at, macroblock.vectors, effort_.p);
    }
  }

  // Overlapping stops at the edges of slices, but not at those of groups of blocks.
  OverlapNeighbours Overlapping(const Macroblock& macroblock, MacroblockPosition at) const {
    const auto vectorsAt = [&](bool available, int offset) -> const Rvg2MacroblockVectors* {
      if (!available) return nullptr;
      const Macroblock& neighbour = (&macroblock)[offset];
      // An intra neighbour counts as having no vectors, except in a PB frame, where intra
      // macroblocks carry vectors for their B part.
      return neighbour.p.mode != Mode::kIntra || header_.pbFrame ? &neighbour.vectors : nullptr;
    };
    // The column test must precede the look to the right: in column 10 of 11, the next element
    // already belongs to the row below. Vectors to the right are known because parsing is an
    // earlier pass.
    return {.left = vectorsAt(macroblock.hasLeft, -1),
            .right = vectorsAt(at.column + 1 < columns_ && !(&macroblock)[1].startsSlice, 1),
            .above = vectorsAt(header_.options.slices ? macroblock.hasAbove : at.row > 0, -columns_)};
  }

  void PredictB(const MacroblockView& dst, const Macroblock& macroblock, MacroblockPosition at) {
    const Mode mode = macroblock.b.mode;
    if (mode == Mode::kDirect) return PredictDirect(dst, macroblock, at);
    if (mode == Mode::kBackward) return motion_.Predict(dst, *pictures_.p, at, macroblock.bBackward, effort_.b);

    motion_.Predict(dst, *pictures_.forward, at, macroblock.bForward, effort_.b);
    if (mode != Mode::kBidirectional) return;
    const Vector backward = macroblock.bBackward;
    motion_.Average(dst, *pictures_.p, at, {backward, backward, backward, backward}, Precision::kHalfSample);
  }

  void PredictDirect(const MacroblockView& dst, const Macroblock& macroblock, MacroblockPosition at) {
    if (IsStill(macroblock, at)) return CopyMacroblock(dst, MacroblockView::In(*pictures_.p, at));

    const DirectScaler::Vectors vectors = pictures_.direct->Derive(macroblock, at.column, at.row);
    motion_.Predict(dst, *pictures_.forward, at, vectors.forward, effort_.b);
    // In a PB frame the P picture is still being written, and macroblocks further on lack their
    // samples, so backward prediction is confined to the P macroblock just finished.
    if (header_.pbFrame) return motion_.AverageWithinMacroblock(dst, *pictures_.p, at, vectors.backward);
    motion_.Average(dst, *pictures_.p, at, vectors.backward, Precision::kHalfSample);
  }

  // Where neither the B picture nor its backward reference is coded, nothing has changed.
  bool IsStill(const Macroblock& macroblock, MacroblockPosition at) const {
    if (macroblock.quant != 0) return false;
    if (header_.pbFrame) return !header_.options.advancedPrediction;  // Its neighbours may have moved the P part.
    return pictures_.colocated[at.row * columns_ + at.column].quant == 0;
  }

  void TransformBlocks(Rvg2KernelSet::Transform transform, const MacroblockView& dst, const MacroblockPart& part) {
    // Clears the lowest set bit each time round, so blocks come in ascending order: codedBlocks
    // 37, binary 100101, gives 0, 2 and 5.
    for (unsigned rest = part.codedBlocks; rest != 0; rest &= rest - 1) {
      const int block = std::countr_zero(rest);
      transform(dst.Block(block), dst.BlockStride(block), coefficients_, part.counts[block]);
      coefficients_ += part.counts[block];
    }
  }

  void PutAdvancedIntraBlocks(const MacroblockView& dst, const MacroblockPart& part,
                              const AdvancedIntraPredictor::Context& context) {
    // Visits uncoded blocks too, since prediction alone can give them content. Their counts must
    // be 0, or the cursor would run ahead and shift the coefficients of all later blocks.
    for (int block = 0; block < kBlocksPerMacroblock; ++block) {
      const auto whole = advancedIntra_.Predict(context, block, {coefficients_, part.counts[block]});
      kernels_.putTransform(dst.Block(block), dst.BlockStride(block), whole.data(), static_cast<int>(whole.size()));
      coefficients_ += part.counts[block];
    }
  }

  const Rvg2KernelSet& kernels_ = BestKernels<Rvg2KernelSet>();
  const Rvg2PictureHeader& header_;
  const int columns_;
  const ReconstructionPictures& pictures_;
  const Rvg2EffortFlags effort_;
  MotionCompensator motion_;
  AdvancedIntraPredictor advancedIntra_;
  const Rvg2CoefficientEntry* coefficients_;
  const bool copiesUncoded_;  // Where PredictP would copy such macroblocks, and nothing else is reconstructed.
};

}  // namespace

void Rvg2ReconstructMacroblocks(const Rvg2Frame& frame, const Rvg2CoefficientEntry* coefficients,
                                const ReconstructionPictures& pictures, Rvg2EffortFlags effort) {
  Reconstructor reconstructor(frame.header, coefficients, pictures, effort);
  const int columns = frame.header.size.Columns();
  const int rows = frame.header.size.Rows();
  // Advances in step with the loops, so the frame must hold rows times columns macroblocks.
  const Macroblock* macroblock = frame.macroblocks.data();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) reconstructor.Reconstruct(*macroblock++, {column, row});
  }
}

}  // namespace quobrin::rvg2
