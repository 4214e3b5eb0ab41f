/*
 * Turns an open record into the settings of a stream, or into none if a check fails.
 * ParseOpenRecord maps the version in the format word to an Rvg2Format, unpacks the option word
 * with the help of OptionsOf, and then checks the opened size and the slice options. A table of
 * further sizes is read for major version 2 alone, and its entries are not checked.
 */
#include "rvg2/open_params.h"

#include <algorithm>
#include <iterator>

#include "rvg2/tables.h"

namespace quobrin::rvg2 {
namespace {

constexpr uint32_t kMaxExtraSizes = 7;

enum OptionBit : uint32_t {
  kUnrestrictedVectors = 1 << 0,
  kAdvancedPrediction = 1 << 2,
  kAdvancedIntra = 1 << 3,
  kDeblocking = 1 << 4,
  kSlices = 1 << 5,
  kSliceSubmodes = 3 << 6,
  kReferenceSelection = 1 << 8,
  kIndependentSegments = 1 << 9,
  kAlternativeInterVlc = 1 << 10,
  kModifiedQuantisation = 1 << 11,
  kBPictures = 1 << 12,
};
constexpr int kStrengthSetShift = 13;

std::optional<Rvg2Format> FormatOf(uint32_t major, uint32_t minor) {
  if ((major == 0 && minor == 0) || (major == 2 && minor == 1)) return Rvg2Format::kVersion21;
  if (major == 2 && minor == 2) return Rvg2Format::kVersion22;
  if ((major == 2 && minor == 0x80) || (major == 4 && minor == 4)) return Rvg2Format::kH263;
  return std::nullopt;
}

CodingOptions OptionsOf(uint32_t word) {
  const auto has = [word](OptionBit bit) { return (word & bit) != 0; };
  return {.unrestrictedVectors = has(kUnrestrictedVectors),
          .advancedPrediction = has(kAdvancedPrediction),
          .advancedIntra = has(kAdvancedIntra),
          .deblocking = has(kDeblocking),
          .slices = has(kSlices),
          .referenceSelection = has(kReferenceSelection),
          .independentSegments = has(kIndependentSegments),
          .alternativeInterVlc = has(kAlternativeInterVlc),
          .modifiedQuantisation = has(kModifiedQuantisation)};
}

// Clamping keeps an oversized side invalid, where a cut to 16 bits could let it pass: 65536 + 176
// would become 176, but here it becomes 65535, far above the largest side.
int SaturatedSide(uint32_t side) { return static_cast<int>(std::min<uint32_t>(side, UINT16_MAX)); }

}  // namespace

std::optional<Rvg2OpenParams> ParseOpenRecord(const Rvg2OpenRecord& record) {
  // The top four bits are the major version and the next eight the minor: 0x20200000 gives 2 and
  // 2, so kVersion22.
  const uint32_t major = record.format >> 28;
  const std::optional<Rvg2Format> format = FormatOf(major, record.format >> 20 & 0xFF);
  if (!format) return std::nullopt;

  const int strengthSet = record.options >> kStrengthSetShift & 7;
  Rvg2OpenParams params{.format = *format,
                        .size = {static_cast<uint16_t>(record.width), static_cast<uint16_t>(record.height)},
                        .options = OptionsOf(record.options),
                        .reordering = (record.options & kBPictures) != 0,
                        .strengthSet = strengthSet < std::ssize(kRvg2DeblockStrengthSets) ? strengthSet : 0};
  if (!params.size.IsValid()) return std::nullopt;
  if (params.options.slices && (record.options & kSliceSubmodes) != 0) return std::nullopt;

  if (major == 2 && record.extraSizeCount != 0) {
    // The count has to be checked before the span is built, since the span takes it as the length
    // of the array.
    if (record.extraSizeCount > kMaxExtraSizes) return std::nullopt;
    // The opened size takes index 0 and the further ones follow from 1. An invalid one keeps its
    // place, or those after it would move.
    params.sizeTable.push_back(params.size);
    for (const RealVideoSize& size : std::span(record.extraSizes, record.extraSizeCount)) {
      params.sizeTable.push_back({SaturatedSide(size.width), SaturatedSide(size.height)});
    }
  }
  return params;
}

}  // namespace quobrin::rvg2
