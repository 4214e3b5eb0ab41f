#include "rv89/mb_type.h"

#include <algorithm>
#include <span>

#include "common/h263_syntax.h"
#include "rv89/codes.h"
#include "rv89/tables.h"

namespace quobrin::rv89 {
namespace {

constexpr int kTypeCodeBits = 7;

// The commonest type among the neighbours, or the lowest of several. A skipped one counts as `skippedAs`.
MbType DominantType(const MbSite& site, MbType skippedAs) {
  uint64_t counts = 0;  // Four bits per type.
  // Without neighbours the result is kMbSkip itself and not skippedAs; a counted neighbour scores
  // at least 16 and beats this.
  int bestScore = 15 - kMbSkip;
  const auto count = [&](const MbInfo& neighbour) {
    const int type = neighbour.type == kMbSkip ? skippedAs : neighbour.type;
    counts += uint64_t{1} << 4 * type;
    // The count sits above the inverted type, so ties go to the lower type: two each of
    // kMbInter16x16 and kMbInter8x8 score 45 and 44.
    bestScore = std::max(bestScore, static_cast<int>(counts >> 4 * type & 15) << 4 | (15 - type));
  };
  if (site.hasLeft()) count(site.left());
  if (site.aboveLeftInSlice) count(site.aboveLeft());
  if (site.hasTop()) count(site.above());
  if (site.hasTop() && !site.inLastColumn()) count(site.aboveRight());
  return static_cast<MbType>(15 - (bestScore & 15));
}

}  // namespace

bool MbTypeReader::Read(BitReader& bits, const MbSite& site) {
  if (pictureType_ != PictureType::kI) return isRv8_ ? ReadRv8(bits, *site.info) : ReadRv9(bits, site);
  // May change qp_, so the quantiser is stored afterwards.
  site.info->type = ReadIntraType(bits);
  site.info->qp = static_cast<uint8_t>(qp_);
  return true;
}

MbType MbTypeReader::ReadIntraType(BitReader& bits) {
  if (bits.ReadFlag()) return kMbIntra16x16;
  if (isRv8_ || bits.ReadFlag()) return kMbIntra4x4;
  ReadQuantiserUpdate(bits);
  return bits.ReadFlag() ? kMbIntra16x16 : kMbIntra4x4;
}

bool MbTypeReader::ReadRv8(BitReader& bits, MbInfo& mb) const {
  constexpr MbType kNone = kMbTypeCount;
  static constexpr MbType kPTypes[] = {kMbSkip, kMbInter16x16, kMbInter8x8, kNone, kMbIntra4x4, kMbIntra16x16};
  static constexpr MbType kBTypes[] = {kMbSkip, kMbDirect, kMbForward, kMbBackward, kMbIntra4x4, kMbIntra16x16};
  // The coded types have a second code each, which brings a quantiser for this macroblock alone.
  constexpr uint32_t kCodedTypes = 5;

  const uint32_t code = ReadInterleavedCode(bits);
  if (code > 2 * kCodedTypes) return false;
  // Codes 6 to 10 repeat 1 to 5: in a P picture, 7 is kMbInter8x8 followed by 5 bits of quantiser.
  const bool ownQp = code > kCodedTypes;
  const MbType type = (pictureType_ == PictureType::kP ? kPTypes : kBTypes)[ownQp ? code - kCodedTypes : code];
  if (type == kNone) return false;
  mb.type = type;
  mb.qp = static_cast<uint8_t>(ownQp ? bits.Read(5) : qp_);
  return true;
}

bool MbTypeReader::ReadRv9(BitReader& bits, const MbSite& site) {
  // After a run of 2, this macroblock and the next are skipped; the third counts down to 0 and is
  // coded.
  skipRun_ = skipRun_ == 0 ? ReadInterleavedCode(bits) : skipRun_ - 1;
  if (skipRun_ == kEndlessCode) return false;

  MbType type = kMbSkip;
  if (skipRun_ == 0) {
    const bool isP = pictureType_ == PictureType::kP;
    const MbType dominant = DominantType(site, isP ? kMbInter16x16 : kMbDirect);
    const Vlc codes = isP ? kVlcsFor<kPTypeCodes, kTypeCodeBits>[kPTypeContext[dominant]]
                          : kVlcsFor<kBTypeCodes, kTypeCodeBits>[kBTypeContext[dominant]];
    const std::span<const MbType> results = isP ? std::span<const MbType>(kPTypeResult) : kBTypeResult;
    size_t index = codes.Read(bits);
    // The index past the last type announces a quantiser update. The type's own code comes next
    // and then the update, which also holds for later macroblocks; a second announcement is an
    // error.
    if (index == results.size()) {
      index = codes.Read(bits);
      if (index == results.size()) return false;
      ReadQuantiserUpdate(bits);
    }
    type = results[index];
  }
  site.info->type = type;
  site.info->qp = static_cast<uint8_t>(qp_);
  return true;
}

void MbTypeReader::ReadQuantiserUpdate(BitReader& bits) { qp_ = ReadDquant(bits, qp_, /*modifiedQuantisation=*/true); }

}  // namespace quobrin::rv89
