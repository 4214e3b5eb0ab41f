/*
 * Decodes the macroblocks of a slice, each parsed and reconstructed before the next is begun.
 * H264DecodeSliceData picks the entropy reader and hands the first unit to a SliceDecoder. Decode
 * cuts the slice into runs within a band, and DecodeRun takes each unit through DecodeSingle or
 * DecodePair. All steps share one Macroblock: addressing places it, the parser fills it and the
 * reconstructor uses it up. Once `ended_` is set, no further unit is decoded.
 */
#include "h264/slice/slice_decoder.h"

#include "h264/slice/addressing.h"
#include "h264/slice/cabac.h"
#include "h264/slice/cavlc.h"
#include "h264/slice/mb_parser.h"
#include "h264/slice/reconstruction.h"
#include "h264/syntax/slice_groups.h"

namespace quobrin::h264 {
namespace {

template <typename Reader>
class SliceDecoder {
 public:
  SliceDecoder(const Slice& slice, uint32_t sliceNumber, SliceTarget& target)
      : target_(target),
        layout_(target.layout),
        mayBeSkipped_(slice.header.type != SliceType::kI),
        references_(slice),
        addressing_(layout_, sliceNumber, target.columnEdges),
        reader_(slice),
        parser_(reader_, mb_, slice, references_),
        reconstructor_(layout_, slice.header, references_, target.quality.integerSamples) {
    mb_.mbaff = layout_.mbaff;
    mb_.listSet = 0;
  }

  // Goes by runs of units that lie side by side.
  void Decode(int unit) {
    while (unit < layout_.unitCount()) {
      // With 10 macroblocks to a row, unit 23 is in band 2 at x = 3, and its run may go up to unit
      // 30.
      const int band = unit / layout_.widthInMbs;
      const int length = RunLength(unit, (band + 1) * layout_.widthInMbs);
      const int decoded = DecodeRun({unit % layout_.widthInMbs, layout_.FirstRowOf(band)}, length);
      // Comes before the check for the end, so that the units of a run cut short are reported too.
      target_.OnUnitsDecoded(band, decoded);
      if (ended_) return;
      unit = H264NextMbInSliceGroup(unit + length - 1);
    }
  }

 private:
  // The map goes by macroblock address, so pair 5 of an MBAFF frame looks up address 10.
  int GroupOf(int unit) const { return target_.sliceGroups.empty() ? 0 : target_.sliceGroups[unit << layout_.mbaff]; }

  int RunLength(int first, int bandEnd) const {
    // Without slice groups the run takes the rest of the band at once; with them it grows while
    // the group stays the same.
    int end = target_.sliceGroups.empty() ? bandEnd : first + 1;
    while (end < bandEnd && GroupOf(end) == GroupOf(first)) ++end;
    return end - first;
  }

  // Gives the unit count if no unit of the group is left, which ends the loop in Decode.
  int H264NextMbInSliceGroup(int unit) const {
    int next = unit + 1;
    while (next < layout_.unitCount() && GroupOf(next) != GroupOf(unit)) ++next;
    return next;
  }

  // Returns how many units it has decoded.
  int DecodeRun(MbPosition first, int length) {
    H264MbInfo* const info = layout_.grid.info() + layout_.grid.Index(first.x, first.row);
    int count = 0;
    for (; count < length && !ended_; ++count) {
      if (target_.IsDecoded(info[count])) [[unlikely]] {
        break;
      }
      const MbPosition at = {first.x + count, first.row};
      if (!(layout_.mbaff ? DecodePair(at) : DecodeSingle(at))) [[unlikely]] {
        info[count] = kBlankMb;
        break;
      }
      ended_ = reader_.ReadEndOfSlice();
    }
    // Both breaks leave `count` short of the length, so a damaged unit or one that is already
    // decoded ends the slice and is not counted. Reader failure is checked once per run.
    ended_ |= count < length || reader_.Failed();
    return count;
  }

  QUOBRIN_ALWAYS_INLINE bool DecodeSingle(MbPosition at) {
    // The skip flag is read for the macroblock in `mb_`, so that has to be placed first.
    addressing_.StartMacroblock(mb_, at, layout_.isField());
    return DecodeMacroblock(ReadSkipFlag());
  }

  // The first macroblock that is not skipped tells whether the pair is coded as fields. Until then, and if both are
  // skipped, it is taken to be like its neighbour.
  [[gnu::noinline]] bool DecodePair(MbPosition top) {
    const MbPosition bottom = {top.x, top.row + 1};
    const H264MbInfo* const left = addressing_.LeftPair(top);
    const H264MbInfo* const above = addressing_.PairAbove(top);
    bool field = (left->available() ? left : above)->Is(H264MbInfo::kField);

    addressing_.StartMacroblockOfPair(mb_, top, field);
    const bool topSkipped = ReadSkipFlag();
    bool bottomSkipped = false;
    if (topSkipped) {
      // Set before the bottom's skip flag is read, as the top may be one of the neighbours that
      // give its context.
      mb_.info->flags |= H264MbInfo::kSkipped;
      addressing_.StartMacroblockOfPair(mb_, bottom, field);
      bottomSkipped = ReadSkipFlag();
    }
    // If the top is not skipped, `bottomSkipped` is still false, so the field flag is read here
    // and the bottom's skip flag in the loop. The argument is how many of the two neighbouring
    // pairs are fields, 0 to 2.
    if (!bottomSkipped) field = reader_.ReadFieldFlag(left->Is(H264MbInfo::kField) + above->Is(H264MbInfo::kField));

    for (const MbPosition at : {top, bottom}) {
      // Both are placed again, since the field flag may differ from the guess that the skip flags
      // were read with.
      addressing_.StartMacroblockOfPair(mb_, at, field);
      addressing_.GatherEdgesOfPair(mb_, layout_.chromaFormat);
      if (!DecodeMacroblock(at.row == top.row ? topSkipped : topSkipped ? bottomSkipped : ReadSkipFlag())) return false;
    }
    return true;
  }

  QUOBRIN_ALWAYS_INLINE bool ReadSkipFlag() { return mayBeSkipped_ && reader_.ReadSkipFlag(mb_); }

  QUOBRIN_ALWAYS_INLINE bool DecodeMacroblock(bool skipped) {
    if (skipped) {
      parser_.ParseSkipped();
    } else if (!parser_.H264ParseMacroblockLayer()) {
      return false;
    }
    // Must follow each parse: it empties the residual, to which the parser adds the areas of the
    // next macroblock.
    reconstructor_.Reconstruct(mb_);
    return true;
  }

  // Members are built in this order. The parser and the reconstructor take references to those
  // above them, so they must stay below.
  SliceTarget& target_;
  const PictureLayout& layout_;
  bool mayBeSkipped_;
  bool ended_ = false;
  Macroblock mb_;
  SliceReferences references_;
  H264MbAddressing addressing_;
  Reader reader_;
  H264MbParser<Reader> parser_;
  H264MbReconstructor reconstructor_;
};

}  // namespace

// The layout is declared first, so its width is known when the column edges, two per macroblock
// column, are allocated.
SliceTarget::SliceTarget(H264Picture& picture, const SliceHeader& firstSlice, DecodeQuality decodeQuality)
    : layout(picture, firstSlice),
      firstSliceNumber(picture.macroblocks.TakeSliceNumbers()),
      sliceGroups(H264BuildSliceGroupMaps(firstSlice)),
      columnEdges(2 * static_cast<size_t>(layout.widthInMbs)),
      quality(decodeQuality) {}

void H264DecodeSliceData(const Slice& slice, uint32_t sliceNumber, SliceTarget& target) {
  // In an MBAFF frame the header counts pairs, so this is a unit already.
  const int firstUnit = static_cast<int>(slice.header.firstMb);
  if (slice.header.pps->cabac) {
    SliceDecoder<H264Cabac>(slice, sliceNumber, target).Decode(firstUnit);
  } else {
    SliceDecoder<H264Cavlc>(slice, sliceNumber, target).Decode(firstUnit);
  }
}

}  // namespace quobrin::h264
