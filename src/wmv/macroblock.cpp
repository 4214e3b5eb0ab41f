/*
 * Decodes intra pictures and holds the steps that the picture layers share. For each row,
 * DecodePicture checks for a sync marker where the stream has them, calls the derived class's
 * DecodeRow, smooths the overlap where enabled, and then finishes the row before, with deblocking
 * and margins. DecodeRow reads each macroblock's header and hands it to DecodeIntraMb, which goes
 * block by block. Patterns, intra predictors and blocks that await smoothing live in the job's
 * workspace, so macroblocks must be decoded in raster order.
 */
#include "wmv/macroblock.h"

#include "common/h263_codes.h"

namespace quobrin::wmv {
namespace {

class IntraPictureLayer final : public MacroblockLayer {
 public:
  IntraPictureLayer(const PictureJob& job, const BitReader& bits) : MacroblockLayer(job, bits) {}

 private:
  void DecodeRow(int mbY) override {
    const bool v2 = job_.sequence.format == Format::kMsMpeg4V2;
    for (MacroblockPosition mb{0, mbY}; mb.x < mbCols_; ++mb.x) {
      DecodeIntraMb(mb, v2 ? DecodeMsMpeg4V2IntraMbHeader() : DecodeIntraMbHeader(mb));
    }
  }

  MacroblockInfo DecodeMsMpeg4V2IntraMbHeader() {
    MacroblockInfo info = pictureDefaults_;
    // The chroma bits come first, then the AC prediction flag, and only then the luma bits that
    // complete the pattern.
    info.pattern = kV2IntraMcbpcTable.Read(bits());
    info.acPred = bits().ReadFlag();
    info.pattern |= ReadCbpy();
    return info;
  }

  MacroblockInfo DecodeIntraMbHeader(MacroblockPosition mb) {
    MacroblockInfo info = pictureDefaults_;
    info.pattern = PredictIntraCbp(mb, msmpeg4::kIntraCbpTable.Read(bits()));
    info.acPred = bits().ReadFlag();
    if (info.pattern != 0) ReadTableIndex(info);
    return info;
  }

  // Stores the result in the workspace, where the macroblocks to the right and below read it as a
  // neighbour, so it has to run even for an empty pattern. Neighbours outside the picture count as
  // 0.
  unsigned PredictIntraCbp(MacroblockPosition mb, unsigned pattern) {
    uint32_t* const own = &work_.patterns[IndexOf(mb)];
    const unsigned left = mb.x > 0 ? own[-1] : 0;
    const unsigned top = mb.y > 0 ? own[-mbCols_] : 0;
    const unsigned corner = mb.x > 0 && mb.y > 0 ? own[-mbCols_ - 1] : 0;
    return *own = msmpeg4::PredictIntraCbp(pattern, left, corner, top);
  }
};

}  // namespace

bool DecodeIPicture(const PictureJob& job, BitReader& bits) { return IntraPictureLayer(job, bits).DecodePicture(bits); }

// Members are initialised in the order of their declaration: `intraTransformPut_` comes last,
// because ChooseIntraTransform reads `transforms_` and `signedIntra_`.
MacroblockLayer::MacroblockLayer(const PictureJob& job, const BitReader& bits)
    : job_(job),
      header_(job.header),
      work_(job.work),
      mbCols_(header_.geometry.mbCols),
      mbRows_(header_.geometry.mbRows),
      deblocks_(job.sequence.loopFilter && (header_.type == PictureType::kB ? job.speed.deblockB : job.speed.deblock)),
      pictureDefaults_{.tableIndex = header_.acTableIndex,
                       .tableIndex2 = header_.acTableIndex2,
                       .quant = PictureQuant(job.sequence.format, header_),
                       .transformType = header_.frameTransformType},
      reader_(bits, job.sequence.format, header_),
      wmv3Inter_(job.sequence.format == Format::kWmv3 && !IsIntra(header_.type)),
      signedIntra_(wmv3Inter_ || header_.overlapActive),
      smoothsOverlap_(header_.overlapActive && job.speed.overlap),
      intraTransformPut_(ChooseIntraTransform()) {
  constexpr int kGreyDc = 1024;
  const int dcStep = pictureDefaults_.quant.dcStep;
  // The default DC level is mid-grey, rounded to the step: a step of 8 gives 1028 / 8 = 128, one
  // of 12 gives 1030 / 12 = 85. Signed blocks lack the offset, so theirs is 0.
  work_.intra.BeginPicture(signedIntra_ ? 0 : (kGreyDc + dcStep / 2) / dcStep,
                           job.sequence.format == Format::kMsMpeg4V2 ? PredDirection::kTop : PredDirection::kLeft);
  if (deblocks_) work_.loopFilter.SelectGrid();
}

TransformKernels::Kernel MacroblockLayer::ChooseIntraTransform() const {
  if (job_.sequence.format != Format::kWmv3) return transforms_.idct8x8Intra;
  return signedIntra_ ? transforms_.vc1Transform8x8PutSigned : transforms_.vc1Transform8x8Put;
}

bool MacroblockLayer::DecodePicture(BitReader& bits) {
  const bool syncMarkers = job_.sequence.syncMarkers && IsAnchor(header_.type);
  // The later formats' slices part only the vectors.
  const int intraSliceRows = job_.sequence.format == Format::kMsMpeg4V2 ? header_.sliceRows : mbRows_;
  for (int mbY = 0; mbY < mbRows_; ++mbY) {
    if (syncMarkers && mbY > 0) CheckRowSyncMarker();
    // The flag is false for the first row of a slice: rows 0, 5 and 10 with five rows to a slice,
    // or just row 0 without slices.
    work_.intra.BeginRow(mbY, mbY % intraSliceRows != 0);
    DecodeRow(mbY);
    if (reader_.Failed()) return false;
    if (smoothsOverlap_) OverlapSmoothRow(mbY);
    if (mbY > 0) FinishRow(mbY - 1);
  }
  FinishRow(mbRows_ - 1);
  bits = reader_.bits;
  return true;
}

// A set flag means that no marker follows. Otherwise the marker starts at the next byte, and its
// payload is skipped unread: 40 bits after the short one, 88 after the long one. An unknown marker
// fails the reader, which DecodePicture checks after the row.
void MacroblockLayer::CheckRowSyncMarker() {
  constexpr uint32_t kShortMarker = 0xAA;
  constexpr uint32_t kLongMarker = 0xAB;
  if (bits().ReadFlag()) return;
  bits().AlignToByte();
  const uint32_t marker = bits().Read(24);
  if (marker != kShortMarker && marker != kLongMarker) return reader_.Fail();
  const int payloadBytes = marker == kShortMarker ? 5 : 11;
  bits().Seek(bits().Position() + 8 * payloadBytes);
}

// Four of the six blocks are luma, so the shift is 2: a code value of 1111 becomes 111100, which
// leaves the low bits to chroma.
unsigned MacroblockLayer::ReadCbpy() { return reader_.ReadChecked(kVlcFor<kCbpyCodes, 6>) << (kBlocks - kLumaBlocks); }

void MacroblockLayer::DecodeIntraMb(MacroblockPosition mb, const MacroblockInfo& info) {
  for (int block = 0; block < kBlocks; ++block) {
    // The predictor is chosen only when its block is due, because the neighbours may be earlier
    // blocks of this macroblock.
    DecodeIntraBlock(mb, block, info, work_.intra.ChooseDcPredictor(mb.Block(block)));
  }
}

const Scan& MacroblockLayer::IntraScan(bool acPred, PredDirection direction) const {
  if (wmv3Inter_) return kInterScans[kTransform8x8];
  const IntraScans& scans = job_.sequence.format == Format::kMsMpeg4V2 ? kV2IntraScans : kWmvIntraScans;
  if (!acPred) return scans.plain;
  return direction == PredDirection::kTop ? scans.horizontal : scans.vertical;
}

void MacroblockLayer::DecodeIntraBlock(MacroblockPosition mb, int block, const MacroblockInfo& info,
                                       IntraPrediction prediction) {
  const BlockPosition position = mb.Block(block);
  const bool luma = block < kLumaBlocks;
  const int dcDiff = reader_.DecodeDcDiff(luma, info.quant.dcStep);
  if ((info.pattern & BlockBit(block)) != 0) {
    reader_.DecodeIntraAc(luma, luma ? info.tableIndex2 : info.tableIndex, IntraScan(info.acPred, prediction.direction),
                          coefs_);
  }
  // Without coded AC levels, `coefs_` is all zero here. Nothing in this method clears it
  // afterwards, so the calls that take it must leave it zero for the next block.
  work_.intra.Reconstruct(position, prediction, dcDiff, info.acPred, info.quant, coefs_);

  // With overlap smoothing the picture gets no samples yet: the signed block waits in the
  // workspace until OverlapSmoothRow stores it.
  if (smoothsOverlap_) {
    transforms_.vc1Transform8x8Int16(work_.overlapBlocks[position], coefs_);
  } else {
    intraTransformPut_(position.In(job_.current), job_.current[position.plane].stride, coefs_);
  }
}

// Writes the row's intra blocks. A block is stored when both its vertical edges are smoothed.
void MacroblockLayer::OverlapSmoothRow(int mbY) {
  const IntraPredictor& intra = work_.intra;
  BlockRows<SignedBlock>& blocks = work_.overlapBlocks;
  for (const int firstBlock : {0, 2, kCbBlock, kCrBlock}) {
    BlockPosition block = MacroblockPosition{0, mbY}.Block(firstBlock);
    const Plane& plane = job_.current[block.plane];
    for (const int columns = plane.width / 8; block.x < columns; ++block.x) {
      if (!intra.IsIntra(block)) continue;
      const BlockPosition right = {block.plane, block.x + 1, block.y};
      // The left edge was smoothed when the block before was the current one, so after this step
      // both vertical edges are done and the block can be stored.
      if (right.x < columns && intra.IsIntra(right)) filters_.overlapSmooth(blocks[block], blocks[right]);
      filters_.overlapSmoothStore(block.In(job_.current), plane.stride,
                                  intra.IsIntra(block.Above()) ? &blocks[block.Above()] : nullptr, blocks[block]);
    }
  }
}

// Runs a row behind decoding, because both filters work across the edge to the row below.
void MacroblockLayer::FinishRow(int mbY) {
  if (deblocks_) {
    work_.loopFilter.FilterRow(job_.sequence.format == Format::kWmv3 ? filters_.vc1 : filters_.wmv2, job_.current, mbY,
                               header_.pquant);
  }
  if (!IsAnchor(header_.type)) return;
  for (const Plane& plane : job_.current) {
    // Comes after deblocking, since the margins must repeat the final samples. A macroblock row
    // has 16 sample rows in luma and 8 in chroma.
    const int rows = plane.height / mbRows_;
    ExtendBorders(plane, rows * mbY, rows * (mbY + 1));
  }
}

}  // namespace quobrin::wmv
