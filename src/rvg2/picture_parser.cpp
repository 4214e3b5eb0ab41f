/*
 * Reads the macroblocks of one picture in address order, and gets past damage by going back and
 * looking for the next slice. Parse calls ParseNext until the address reaches the end. ParseNext
 * first lets ParseSliceStart or ParseGobStart take a header, which Begin applies, and then has one
 * macroblock parsed. The next address and the next free coefficient are kept together in at_, so
 * that both go back at once after a failure. MarkMissingUpTo fills in what is skipped.
 */
#include "rvg2/picture_parser.h"

#include <algorithm>
#include <utility>

namespace quobrin::rvg2 {
namespace {

// Every coefficient takes three bits or more, except in a macroblock that runs off the end of the data.
size_t MaxCoefficients(const BitReader& bits, PictureSize size) {
  const int64_t inData = std::max<int64_t>(bits.BitsLeft(), 0) / 3;
  const int64_t inPicture = int64_t{size.Macroblocks()} * MacroblockParser::kMaxCoefficients;
  return static_cast<size_t>(std::min(inData, inPicture) + MacroblockParser::kMaxCoefficients);
}

}  // namespace

PictureParser::PictureParser(BitReader bits, SegmentMap& segments, const Rvg2OpenParams& params, Rvg2Frame& frame,
                             std::span<const Macroblock> colocated, Rvg2CoefficientPool& pool)
    : bits_(bits),
      segments_(segments),
      params_(params),
      picture_(frame.header),
      colocated_(colocated),
      macroblockParser_(bits_, picture_),
      columns_(picture_.size.Columns()),
      gobSize_(MacroblocksPerGob(picture_.size)) {
  frame.macroblocks.resize(picture_.size.Macroblocks());
  macroblocks_ = frame.macroblocks;
  const size_t capacity = MaxCoefficients(bits_, picture_.size);
  // The pool grows but does not shrink, and it must grow before its address is taken, because the
  // coefficients are written through that pointer.
  if (pool.size() < capacity) pool.Reallocate(capacity);
  at_.coefficients = pool.data();

  notCoded_.p.mode = picture_.type == PictureType::kEi ? Mode::kUpward : Mode::kForward;
  notCoded_.b.mode = Mode::kDirect;
}

std::optional<int> PictureParser::Parse() {
  const int count = static_cast<int>(macroblocks_.size());
  Progress beforeLastGood = at_;
  int64_t lastGoodBit = 0;
  while (at_.address < count) {
    const Progress before = at_;
    const int64_t start = bits_.Position();
    if (ParseNext()) {
      beforeLastGood = before;
      lastGoodBit = bits_.Position() - 1;
      continue;
    }

    const Resync resync = segments_.SkipToNextSlice(bits_, start);
    if (resync == Resync::kImpossible) return std::nullopt;
    // A macroblock that ran into a lost segment may have parsed, but its coefficients are noise.
    const bool lastIsNoise =
        beforeLastGood.coefficients != before.coefficients && !segments_.PositionInValidSegment(lastGoodBit);
    // If macroblock 41 fails and 40 is noise, the address returns to 40. As both points are now
    // the same, another failure straight after this one cannot go back any further.
    at_ = beforeLastGood = lastIsNoise ? beforeLastGood : before;
    if (resync == Resync::kAtEnd) MarkMissingUpTo(count);
    resynchronised_ = true;
  }
  if (!anyMissing_) return 0;
  // Counted at the end, since a macroblock that was marked as missing may be parsed after all once
  // the pass has gone back.
  return static_cast<int>(
      std::count_if(macroblocks_.begin(), macroblocks_.end(), [](auto& each) { return each.missing; }));
}

bool PictureParser::ParseNext() {
  if (!segments_.CurrentSegmentValid(bits_)) return false;
  if (!(picture_.options.slices ? ParseSliceStart() : ParseGobStart())) return false;

  // The address is taken after the header, which may have moved it forward.
  const int address = at_.address++;
  const int column = address % columns_;
  Macroblock& macroblock = Reset(address);
  macroblock.startsSlice = picture_.options.slices && address == sliceStart_;
  // With 11 columns and a slice that starts at 15, macroblock 15 has no left neighbour, and 25 has
  // none above because 14 lies before the slice. The first with one above is 26.
  macroblock.hasLeft = column > 0 && address > sliceStart_;
  macroblock.hasAbove = address - columns_ >= sliceStart_;

  const Macroblock* const above = macroblock.hasAbove ? &macroblock - columns_ : nullptr;
  const Neighbours near{macroblock.hasLeft ? &macroblock - 1 : nullptr, above,
                        above && column + 1 < columns_ ? above + 1 : nullptr};
  return macroblockParser_.Parse(macroblock, near, at_.coefficients);
}

bool PictureParser::ParseSliceStart() {
  const bool first = std::exchange(firstSlice_, false);
  if (params_.IsG2()) {
    if (first) return Begin(SliceHeader{picture_.firstAddress, picture_.quant});
    return !segments_.AtSegmentStart(bits_) || Begin(ParseG2SliceHeader(bits_, picture_, params_));
  }
  // The start code is tried before `first` is looked at, so that the first slice may come with or
  // without one. Later, no start code means that the current slice goes on.
  return !(SkipStartCode(bits_) || first) || Begin(ParseH263SliceHeader(bits_, picture_, first));
}

QUOBRIN_ALWAYS_INLINE bool PictureParser::ParseGobStart() {
  // After a loss, a header may come in the middle of a group.
  const bool mayFollow = std::exchange(resynchronised_, false) || at_.address % gobSize_ == 0 || segments_.trailer();
  return !mayFollow || !SkipStartCode(bits_) || Begin(ParseGobHeader(bits_, picture_.size));
}

bool PictureParser::Begin(const std::optional<SliceHeader>& slice) {
  if (!slice || slice->quant == 0) return false;
  // If 20 is next, a slice at 33 makes 20 to 32 missing. An address below 20 is refused, as it
  // would overwrite macroblocks that are already parsed.
  if (slice->address < at_.address || slice->address >= static_cast<int>(macroblocks_.size())) return false;
  MarkMissingUpTo(slice->address);
  sliceStart_ = slice->address;
  macroblockParser_.SetQuant(slice->quant);
  return true;
}

Macroblock& PictureParser::Reset(int address) {
  Macroblock& macroblock = macroblocks_[address] = notCoded_;
  if (!colocated_.empty()) {
    macroblock.p.mode = colocated_[address].p.mode;
    macroblock.vectors = colocated_[address].vectors;
  }
  return macroblock;
}

void PictureParser::MarkMissingUpTo(int end) {
  for (; at_.address < end; ++at_.address) {
    Macroblock& macroblock = Reset(at_.address);
    // A missing macroblock keeps the mode that Reset gave it, but not the vectors, which may come
    // from the backward reference.
    macroblock.vectors = {};
    macroblock.missing = anyMissing_ = true;
  }
}

}  // namespace quobrin::rvg2
