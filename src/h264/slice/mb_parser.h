// The macroblock layer (clause 7.3.5).
#pragma once

#include <algorithm>
#include <array>

#include "h264/slice/inter_parser.h"
#include "h264/slice/residual_parser.h"

namespace quobrin::h264 {

// Fills in a macroblock that has been started. `Reader` is H264Cavlc or H264Cabac.
template <typename Reader>
class H264MbParser {
 public:
  // One parser serves a run of macroblocks, because `qp_` starts from the slice header and carries
  // over from each macroblock to the next. The third entry of the type table is 0, so in such a
  // slice any type compares as intra.
  H264MbParser(Reader& reader, Macroblock& mb, const Slice& slice, const SliceReferences& references)
      : reader_(reader),
        mb_(mb),
        pps_(*slice.header.pps),
        inter_(reader, mb, slice.header, references),
        residual_(reader, mb, slice.header),
        chromaFormat_(slice.header.sps->chromaFormat),
        firstIntraType_(std::array{kFirstIntraTypeInP, kFirstIntraTypeInB, 0U}[static_cast<int>(slice.header.type)]),
        isolatesIntraCounts_(slice.partitionId && pps_.constrainedIntraPred),
        skippedEdge_(MbEdge::Uniform(0, pps_.constrainedIntraPred ? MbEdge::kAbsentMode : MbEdge::kDcMode)),
        qp_(QpOfComponents(slice.header.qp)) {}

  // A skipped macroblock has no residual or QP delta, so it keeps the running QP and leaves edges
  // with zero counts.
  QUOBRIN_ALWAYS_INLINE void ParseSkipped() {
    mb_.info->flags |= H264MbInfo::kInter | H264MbInfo::kSkipped;
    mb_.info->qp = qp_;
    *mb_.topEdge = *mb_.leftEdge = skippedEdge_;
    reader_.NoteNoQpDelta();
    inter_.PredictSkipped();
  }

  // False if the macroblock is damaged.
  bool H264ParseMacroblockLayer() {
    // Intra types follow the inter ones in the same numbering. In a P slice type 7 becomes intra
    // type 7 - 5 = 2, which is Intra 16x16 with index 1.
    const uint32_t type = reader_.ReadMbType(mb_);
    const bool intra = type >= firstIntraType_;
    ReplaceAbsentEdges(intra);
    // This is the QP of the previous macroblock. ReadMbQpDelta replaces it if a nonzero delta
    // follows, and PCM sets its own.
    mb_.info->qp = qp_;
    return (intra ? ParseIntra(type - firstIntraType_) : ParseInter(type)) && !reader_.Failed();
  }

 private:
  using ComponentQps = std::array<uint8_t, kComponentCount>;

  ComponentQps QpOfComponents(int qp) const {
    // The offset can push the sum out of the table, hence the clamp: a QP of 2 with an offset of
    // -5 looks up entry 0.
    const auto chromaQp = [&](int offset) { return kChromaQp[std::clamp(qp + offset, 0, kMaxQp)]; };
    return {static_cast<uint8_t>(qp), chromaQp(pps_.chromaQpOffset[0]), chromaQp(pps_.chromaQpOffset[1])};
  }

  void ReplaceAbsentEdges(bool intra) {
    static constexpr MbEdge kAbsent = MbEdge::Uniform(MbEdge::kAbsentCount, MbEdge::kAbsentMode);
    static constexpr MbEdge kEmpty = MbEdge::Uniform(0, MbEdge::kAbsentMode);
    // For an inter macroblock, CABAC takes an absent neighbour as having no coefficients, but for
    // an intra one as having some. CAVLC has to tell absent from empty, so there both kinds get
    // kAbsentCount.
    const MbEdge& replacement = Reader::kIsCabac && !intra ? kEmpty : kAbsent;
    // The intra partition must be readable without the inter one.
    const int usable = intra && isolatesIntraCounts_ ? H264MbInfo::kIntra : H264MbInfo::kIntra | H264MbInfo::kInter;
    if (!mb_.neighbours.top->Is(usable)) *mb_.topEdge = replacement;
    const bool upperUsable = mb_.neighbours.left[0]->Is(usable);
    // Only here can the two halves of the left edge differ in use, so only the unusable half is
    // hidden. The modes can stay, since under constrained intra prediction inter macroblocks leave
    // kAbsentMode in their edges.
    if (intra && isolatesIntraCounts_ && upperUsable != mb_.neighbours.left[1]->Is(usable)) {
      HideLeftCounts(upperUsable ? 1 : 0);
    } else if (!upperUsable) {
      *mb_.leftEdge = replacement;
    }
  }

  // A field macroblock beside a frame pair has another neighbour for each half of its left edge.
  void HideLeftCounts(int half) {
    for (const Component component : {kY, kCb, kCr}) {
      // Rows of 4x4 blocks in half the edge. With 4:2:0 chroma that is one, so half 1 hides entry
      // 1; for luma it hides entries 2 and 3.
      const int rows = component == kY ? 2 : 2 >> ChromaRowShift(chromaFormat_);
      std::fill_n(&mb_.leftEdge->counts[component][half * rows], rows, MbEdge::kAbsentCount);
    }
  }

  bool ParseInter(uint32_t type) {
    H264MbInfo& info = *mb_.info;
    info.flags |= H264MbInfo::kInter;
    // Later intra blocks predict their mode from these entries, so they must not keep the modes of
    // an older macroblock.
    mb_.topEdge->intraModes = mb_.leftEdge->intraModes = skippedEdge_.intraModes;
    if (!inter_.H264ParseInterPred(type)) return false;
    info.pattern = reader_.ReadCodedBlockPattern(mb_);
    // The flag follows the pattern here, while Intra NxN has it before the prediction modes. It is
    // present only if there are luma coefficients and the partitions just parsed allow the larger
    // transform.
    if ((info.pattern & H264MbInfo::kLumaPattern) != 0 && inter_.allows8x8Transform()) ParseTransformSize();
    ParseResidual();
    return true;
  }

  bool ParseIntra(uint32_t type) {
    H264MbInfo& info = *mb_.info;
    // Comes before the PCM return, so that PCM macroblocks are covered too.
    inter_.H264ClearMbMotion();
    if (type >= kMbTypePcm) return H264ReadPcmSamples();

    if (type == kMbTypeIntraNxN) {
      info.flags |= H264MbInfo::kIntraNxN;
      ParseTransformSize();
      info.Is(H264MbInfo::kTransform8x8) ? H264ParseIntraPredModes<2>() : H264ParseIntraPredModes<1>();
    } else {
      InterpretIntra16x16Type(type - 1);
    }
    if (chromaFormat_ != ChromaFormat::kMonochrome) {
      const uint32_t mode = reader_.ReadChromaPredMode(mb_);
      // Reconstruction indexes a table of four entries with this mode, so a larger value has to
      // stop here.
      if (mode > 3) return false;
      info.chromaPredMode = static_cast<uint8_t>(mode);
    }
    // Intra 16x16 already has its pattern from the type.
    if (type == kMbTypeIntraNxN) info.pattern = reader_.ReadCodedBlockPattern(mb_);
    ParseResidual();
    return true;
  }

  // The 24 types count through the prediction modes, then the chroma patterns, then the two luma patterns.
  void InterpretIntra16x16Type(uint32_t index) {
    mb_.info->flags |= H264MbInfo::kIntra16x16;
    // Index 17 gives mode 17 % 4 = 1, chroma pattern 17 / 4 % 3 = 1 and luma pattern 17 / 12 = 1,
    // so all four luma areas are coded.
    mb_.info->pattern =
        static_cast<uint8_t>(index / 4 % 3 * H264MbInfo::kChromaDcPattern + index / 12 * H264MbInfo::kLumaPattern);
    mb_.intraModes[0] = index % 4;
    mb_.topEdge->intraModes.fill(MbEdge::kDcMode);
    mb_.leftEdge->intraModes.fill(MbEdge::kDcMode);
  }

  bool H264ReadPcmSamples() {
    H264MbInfo& info = *mb_.info;
    info.flags |= H264MbInfo::kPcm;
    info.pattern = H264MbInfo::kLumaPattern | H264MbInfo::kChromaAcPattern;
    // Only the stored QP is that of 0. `qp_` stays as it was, so the next delta counts from the
    // macroblock before this one.
    info.qp = QpOfComponents(0);
    *mb_.topEdge = *mb_.leftEdge = MbEdge::Uniform(Residual::kBlockSize, MbEdge::kDcMode);
    reader_.NoteNoQpDelta();
    // With 4:2:0 this is (4 + 2) * 64 = 384 bytes, 256 of luma and 128 of chroma.
    mb_.pcmSamples = reader_.ReadPcmSamples((4 + 2 * static_cast<int>(chromaFormat_)) * Residual::kAreaSize);
    return !mb_.pcmSamples.empty();
  }

  void ParseTransformSize() {
    if (pps_.transform8x8Mode && reader_.ReadTransform8x8Flag(mb_)) mb_.info->flags |= H264MbInfo::kTransform8x8;
  }

  // The blocks are kSize 4x4 blocks wide.
  template <int kSize>
  void H264ParseIntraPredModes() {
    for (int block = 0; block < 16; block += kSize * kSize) {
      const BlockArea area = BlockInDecodingOrder(block);
      int8_t* const left = &mb_.leftEdge->intraModes[area.y];
      int8_t* const top = &mb_.topEdge->intraModes[area.x];
      // The predicted mode is the smaller of the two neighbours'. An absent one is -1 and so wins
      // the minimum, which turns the prediction into DC: left 1 and top -1 predict 2.
      const int lower = std::min(*left, *top);
      const auto mode = static_cast<int8_t>(reader_.ReadIntraPredMode(lower < 0 ? MbEdge::kDcMode : lower));
      mb_.intraModes[block] = mode;
      // Writing both edges at once lets the next blocks find this one as their left or upper
      // neighbour.
      std::fill_n(left, kSize, mode);
      std::fill_n(top, kSize, mode);
    }
  }

  void ParseResidual() {
    H264MbInfo& info = *mb_.info;
    // Intra 16x16 has a QP delta and luma DC coefficients even with an empty pattern.
    if (info.pattern == 0 && !info.Is(H264MbInfo::kIntra16x16)) {
      reader_.NoteNoQpDelta();
      return ClearCounts();
    }
    ReadMbQpDelta();
    if (reader_.BeginResidual(mb_)) return residual_.H264DecodeResidual();
    // The macroblock still counts as parsed: it goes on with its prediction alone, and its edges
    // say that it has no coefficients.
    info.flags |= H264MbInfo::kResidualLost;
    ClearCounts();
  }

  void ReadMbQpDelta() {
    constexpr int kQpCount = kMaxQp + 1;
    const int64_t delta = reader_.ReadQpDelta();
    if (delta == 0) return;
    // The QP wraps around: with 52 values, 50 + 5 gives 3 and 3 - 5 gives 50. A damaged delta such
    // as -100 on 10 leaves a negative remainder, which becomes 0.
    qp_ = QpOfComponents(std::max(static_cast<int>((qp_[kY] + delta + kQpCount) % kQpCount), 0));
    mb_.info->qp = qp_;
  }

  // Leaves the modes and vector differences in the edges alone, as they are already those of this
  // macroblock.
  void ClearCounts() {
    for (MbEdge* const edge : {mb_.topEdge, mb_.leftEdge}) {
      edge->counts = {};
      edge->dcCounts = {};
    }
  }

  Reader& reader_;
  Macroblock& mb_;
  const H264Pps& pps_;
  InterParser<Reader> inter_;
  ResidualParser<Reader> residual_;
  ChromaFormat chromaFormat_;
  uint32_t firstIntraType_;
  bool isolatesIntraCounts_;
  MbEdge skippedEdge_;
  // The QP of the latest macroblock that was not PCM, from which the next delta counts.
  ComponentQps qp_;
};

}  // namespace quobrin::h264
