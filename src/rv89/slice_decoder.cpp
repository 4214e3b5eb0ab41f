/*
 * Decodes the macroblocks of a slice in raster order, from bits to finished samples. Begin must
 * come first: it seeks to the slice and renews everything that depends on its quantiser. DecodeRow
 * is then called until it returns something other than kGoesOn. For each macroblock the type comes
 * first, then intra modes or vectors, then the prediction into the picture, with the residual
 * added on top. The bit position and nextMb_ carry over from one row to the next.
 */
#include "rv89/slice_decoder.h"

#include "rv89/motion.h"

namespace quobrin::rv89 {

// The type reader made here only fills the member, as Begin replaces it with one that has the
// slice's quantiser.
SliceDecoder::SliceDecoder(const PictureJob& job, ByteSpan packet)
    : job_(job),
      isRv8_(job.profile.isRv8),
      pictureType_(job.header().type),
      marksEdges_(job.IsDeblocked() && pictureType_ != PictureType::kI),
      intraModes_(isRv8_),
      predictor_(job),
      residual_(isRv8_, job.header()),
      bits_(packet),
      types_(isRv8_, pictureType_, 0) {}

// The new type reader drops any skip run left over from the slice before. In P and B pictures this
// is the only place where the residual's codes are selected.
void SliceDecoder::Begin(const Slice& slice) {
  slice_ = slice;
  nextMb_ = slice.firstMb;
  bits_.Seek(slice.firstBit);
  types_ = MbTypeReader(isRv8_, pictureType_, slice.qp);
  residual_.SelectCodes(slice.qp);
}

// A slice may start in mid-row: with 22 columns, macroblock 50 gives x = 6 and y = 2. On kDamaged,
// nextMb_ still names the macroblock that failed.
SliceState SliceDecoder::DecodeRow() {
  const int columns = job_.header().size.MbCols();
  MbSite site = {&job_.picture->mbInfo[nextMb_], columns, nextMb_ % columns, nextMb_ / columns};
  const auto& [luma, cb, cr] = job_.picture->samples.planes();
  MbSamples samples = {luma.At(16 * site.x, 16 * site.y), cb.At(8 * site.x, 8 * site.y), cr.At(8 * site.x, 8 * site.y),
                       luma.stride, cb.stride};
  // For the co-located macroblocks.
  if (job_.backward) job_.backward->finishedLines.WaitFor(kMbSize * site.y + 1);

  for (; site.x < columns; ++site.x, ++site.info, samples.luma += 16, samples.cb += 8, samples.cr += 8) {
    const int placeInSlice = nextMb_ - slice_.firstMb;
    // With 10 columns and a slice that starts at 13, macroblock 22 has place 9 and nothing above
    // it in the slice, while 23 has place 10 and lies below 13.
    site.flags = (site.x == 0 || placeInSlice == 0 ? kLeftMissing : 0) | (placeInSlice < columns ? kTopMissing : 0) |
                 (site.x == columns - 1 ? kTopRightMissing : 0);
    // The comparison is strict because the macroblock above left comes one earlier: in the same
    // example 23 would need 12, which precedes the slice, so 24 is the first to have one.
    site.aboveLeftInSlice = site.x > 0 && placeInSlice > columns;
    if (!DecodeMacroblock(site, samples)) return SliceState::kDamaged;
    // A skip run covers macroblocks that have no bits of their own, so the slice goes on after its
    // data until the run is used up.
    if (++nextMb_ == slice_.endMb || (DataEnded() && !types_.InSkipRun())) return SliceState::kEnded;
  }
  return SliceState::kGoesOn;
}

// Zeros fill a slice's last byte.
QUOBRIN_ALWAYS_INLINE bool SliceDecoder::DataEnded() const {
  // Five remaining bits 00000 end the slice, but 00100 does not. The test for bitsLeft <= 0 comes
  // first so that Peek is not asked for an empty or negative count.
  const int64_t bitsLeft = slice_.endBit - bits_.Position();
  return bitsLeft <= 8 && (bitsLeft <= 0 || bits_.Peek(static_cast<int>(bitsLeft)) == 0);
}

QUOBRIN_ALWAYS_INLINE bool SliceDecoder::DecodeMacroblock(const MbSite& site, const MbSamples& samples) {
  if (!types_.Read(bits_, site)) return false;
  site.info->vectors = {};
  site.info->edgeMask = 0;
  if (!(IsIntra(site.info->type) ? DecodeIntraMb(site, samples) : DecodeInterMb(site, samples))) return false;
  if (marksEdges_) MarkEdges(site);
  return true;
}

bool SliceDecoder::DecodeIntraMb(const MbSite& site, const MbSamples& samples) {
  MbInfo& mb = *site.info;
  if (!intraModes_.Read(bits_, site)) return false;
  // Must precede Read, which uses the tables chosen here.
  if (pictureType_ == PictureType::kI) residual_.SelectCodes(mb.qp);
  residual_.Read(bits_, mb.type, mb.qp);
  // Intra macroblocks count as fully coded, whatever pattern was read.
  mb.codedMask = kAllBlocks;

  if (mb.type == kMbIntra4x4) {
    ReconstructIntra4x4(site.flags, samples);
  } else {
    const IntraMode mode = intraModes_.mode(0);
    IntraPred16x16(samples.luma, samples.lumaStride, mode, site.flags);
    IntraPredChroma(samples.cb, samples.chromaStride, mode, site.flags);
    IntraPredChroma(samples.cr, samples.chromaStride, mode, site.flags);
    residual_.AddAll(samples);
  }
  return true;
}

void SliceDecoder::ReconstructIntra4x4(NeighbourFlags flags, const MbSamples& samples) {
  for (int block = 0; block < 16; ++block) {
    // Block 6 starts 4 lines down and 8 samples to the right.
    uint8_t* const dst = samples.luma + block / 4 * 4 * samples.lumaStride + block % 4 * 4;
    // Prediction and residual alternate, since later blocks predict from the finished samples of
    // earlier ones.
    IntraPred4x4(dst, samples.lumaStride, intraModes_.mode(block), flags, block);
    residual_.AddBlock(block, dst, samples.lumaStride);
  }

  // A chroma block takes the mode of the first luma block in its quadrant.
  constexpr int kLumaBlockOfQuadrant[4] = {0, 2, 8, 10};
  for (int block = 0; block < 4; ++block) {
    const IntraMode mode = intraModes_.mode(kLumaBlockOfQuadrant[block]);
    const ptrdiff_t offset = block / 2 * 4 * samples.chromaStride + block % 2 * 4;
    IntraPred4x4(samples.cb + offset, samples.chromaStride, mode, flags, kChromaBlockAs4x4[block]);
    IntraPred4x4(samples.cr + offset, samples.chromaStride, mode, flags, kChromaBlockAs4x4[block]);
    residual_.AddBlock(kFirstCbBlock + block, samples.cb + offset, samples.chromaStride);
    residual_.AddBlock(kFirstCrBlock + block, samples.cr + offset, samples.chromaStride);
  }
}

QUOBRIN_ALWAYS_INLINE bool SliceDecoder::DecodeInterMb(const MbSite& site, const MbSamples& samples) {
  MbInfo& mb = *site.info;
  // Direct types carry no vectors in the bits: B pictures derive them from the co-located
  // macroblock, other pictures copy forward.
  if (!IsDirect(mb.type)) {
    if (!ReadVectors(bits_, site, isRv8_)) return false;
    predictor_.PredictCoded(site, samples);
  } else if (pictureType_ == PictureType::kB) {
    predictor_.PredictDirect(site, samples, CoLocated());
  } else {
    predictor_.CopyForward(site, samples);
  }

  mb.codedMask = 0;
  if (mb.type == kMbSkip) return true;
  // With a separately coded DC, a luma block can have a coefficient although Read does not report
  // it, so all luma blocks are marked.
  mb.codedMask = residual_.Read(bits_, mb.type, mb.qp) | (HasSeparateDc(mb.type) ? kLumaBlocks : 0);
  if (mb.codedMask != 0) residual_.AddAll(samples);
  return true;
}

QUOBRIN_ALWAYS_INLINE void SliceDecoder::MarkEdges(const MbSite& site) const {
  // A direct macroblock in a B picture is judged by the co-located one, which its prediction was
  // based on.
  const MbInfo& examined = pictureType_ == PictureType::kB && IsDirect(site.info->type) ? CoLocated() : *site.info;
  isRv8_ ? EdgeMaskRv8(site, examined) : EdgeMaskRv9(site, examined);
}

}  // namespace quobrin::rv89
