/*
 * Derives a filter strength for each block edge from the quantisers of the macroblocks, and runs
 * the deblocking kernels over the three planes. Luma and chroma share the two strength vectors, so
 * a plane has to be filtered while its own strengths are in them: Deblock finishes Y before it
 * computes those for Cb and Cr.
 */
#include "rvg2/deblock.h"

#include "common/h263_codes.h"
#include "rvg2/dsp/kernels.h"

namespace quobrin::rvg2 {
namespace {

// Chooses the quantisers of the edges of one direction, in the order in which they are filtered.
class EdgeQuant {
 public:
  explicit EdgeQuant(int defaultQuant) : carries_(defaultQuant != 0), carried_(defaultQuant) {}

  // The block after the edge takes precedence over the one before. With a default of 5, quantisers
  // 0, 0, 7, 0, 0 give the edges 5, 7, 7, 7; with a default of 0 they give 0, 7, 7, 0.
  int Between(int before, int after) {
    const int quant = after != 0 ? after : before != 0 ? before : carried_;
    if (carries_) carried_ = quant;
    return quant;
  }

 private:
  const bool carries_;
  int carried_;
};

}  // namespace

void Deblocker::Deblock(const Planes& planes, const Rvg2Frame& frame, int defaultQuant) {
  upperEdges_.resize(frame.macroblocks.size() * kLumaBlocks);
  leftEdges_.resize(upperEdges_.size());
  FindStrengths<2>(frame, lumaStrengths_, defaultQuant);
  DeblockPlane(planes[kY]);

  StrengthTable chromaStrengths = lumaStrengths_;
  if (frame.header.options.modifiedQuantisation) {
    for (size_t quant = 0; quant < chromaStrengths.size(); ++quant) {
      // The records hold luma quantisers, so the table is remapped once instead of each lookup.
      chromaStrengths[quant] = lumaStrengths_[kModifiedChromaQuant[quant]];
    }
  }
  FindStrengths<1>(frame, chromaStrengths, defaultQuant);
  DeblockPlane(planes[kCb]);
  DeblockPlane(planes[kCr]);
}

template <int kBlocksPerSide>
void Deblocker::FindStrengths(const Rvg2Frame& frame, const StrengthTable& strengths, int defaultQuant) {
  const unsigned columns = frame.header.size.Columns();
  const unsigned width = columns * kBlocksPerSide;
  const unsigned height = frame.header.size.Rows() * kBlocksPerSide;
  const auto quantAt = [columns, macroblocks = frame.macroblocks.data()](unsigned x, unsigned y) {
    return macroblocks[y / kBlocksPerSide * columns + x / kBlocksPerSide].quant;
  };

  // Carries along each row; the left edges below carry down each column instead.
  EdgeQuant upper(defaultQuant);
  uint8_t* const upperEdges = upperEdges_.data();
  for (unsigned y = 1; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      upperEdges[y * width + x] = strengths[upper.Between(quantAt(x, y - 1), quantAt(x, y))];
    }
  }
  EdgeQuant left(defaultQuant);
  uint8_t* const leftEdges = leftEdges_.data();
  for (unsigned x = 1; x < width; ++x) {
    for (unsigned y = 0; y < height; ++y) {
      leftEdges[y * width + x] = strengths[left.Between(quantAt(x - 1, y), quantAt(x, y))];
    }
  }
}

// The edges above and below a row of blocks are filtered before those within it.
void Deblocker::DeblockPlane(const Plane& plane) const {
  const Rvg2KernelSet& kernels = BestKernels<Rvg2KernelSet>();
  const int width = plane.width / kBlockSize;
  const int height = plane.height / kBlockSize;
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) {
      // These edges change lines of row y too, so they come before its left edges.
      kernels.deblockUpperEdges(plane.Row((y + 1) * kBlockSize), plane.stride, &upperEdges_[(y + 1) * width], width);
    }
    kernels.deblockLeftEdges(plane.At(kBlockSize, y * kBlockSize), plane.stride, &leftEdges_[y * width + 1], width - 1);
  }
}

}  // namespace quobrin::rvg2
