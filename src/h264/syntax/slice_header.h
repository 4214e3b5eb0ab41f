// Slice headers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/plane.h"
#include "h264/syntax/nal_unit.h"
#include "h264/syntax/parameter_sets.h"

namespace quobrin::h264 {

enum class SliceType : uint8_t { kP, kB, kI };

// Also a set of fields: bit 0 is the top one and bit 1 the bottom one.
enum H264PictureStructure : uint8_t { kTopField = 1, kBottomField = 2, kFrame = 3 };

// 0 for top, 1 for bottom.
constexpr int ParityOf(H264PictureStructure field) { return field == kBottomField; }
constexpr H264PictureStructure FieldOf(int parity) { return parity ? kBottomField : kTopField; }

struct ListModification {
  enum Kind { kSubtract, kAdd, kLongTerm, kEnd };

  Kind kind;
  uint32_t value;  // abs_diff_pic_num_minus1 or long_term_pic_num.
};

struct PredWeight {
  bool operator==(const PredWeight&) const = default;

  int16_t weight;
  int16_t offset;
};

constexpr PredWeight NeutralWeight(int log2Denominator) { return {static_cast<int16_t>(1 << log2Denominator), 0}; }

struct PredWeightTable {
  using Entry = std::array<PredWeight, kComponentCount>;

  std::array<int, kComponentCount> log2Denominator{};
  std::array<std::vector<Entry>, 2> entries;  // By list and reference index.
};

enum class Weighting : uint8_t { kNone, kExplicit, kImplicit };

struct H264MmcoCommand {
  // Table 7-9.
  enum Operation { kEnd, kUnmarkShortTerm, kUnmarkLongTerm, kMakeLongTerm, kLimitLongTerm, kReset, kCurrentLongTerm };

  Operation operation = kEnd;
  uint32_t picNum = 0;         // difference_of_pic_nums_minus1 or long_term_pic_num.
  uint32_t longTermIndex = 0;  // long_term_frame_idx or max_long_term_frame_idx_plus1.
};

struct RefPicMarking {
  bool noOutputOfPriorPics = false;
  bool longTermReference = false;
  bool adaptive = false;
  bool resets = false;  // One of the commands is kReset.
  std::vector<H264MmcoCommand> commands;
};

struct DeblockingControl {
  enum Mode : uint8_t { kAllEdges, kOff, kWithinSlice };

  Mode mode = kAllEdges;
  int8_t alphaOffset = 0;
  int8_t betaOffset = 0;
};

// The values that all slices of a picture share, and in which consecutive pictures differ (clause 7.4.1.2.4).
struct PictureIdentity {
  bool operator==(const PictureIdentity&) const = default;

  bool idr = false;
  bool reference = false;
  H264PictureStructure structure = kFrame;
  uint32_t frameNum = 0;
  uint32_t idrPicId = 0;
  uint32_t pocLsb = 0;
  int32_t deltaPocBottom = 0;
  std::array<int32_t, 2> deltaPoc{};
};

struct SliceHeader {
  int listCount() const { return type == SliceType::kI ? 0 : type == SliceType::kP ? 1 : 2; }

  std::shared_ptr<const H264Sps> sps;
  std::shared_ptr<const H264Pps> pps;
  uint32_t firstMb = 0;  // Counts pairs in an MBAFF frame.
  SliceType type = SliceType::kI;
  PictureIdentity picture;
  bool mbaff = false;
  bool redundant = false;
  bool spatialDirect = false;
  std::array<int, 2> refCount{};
  std::array<std::vector<ListModification>, 2> modifications;
  Weighting weighting = Weighting::kNone;
  PredWeightTable weights;
  RefPicMarking marking;
  int cabacInitIdc = 0;
  int qp = 0;
  DeblockingControl deblocking;
  uint32_t sliceGroupChangeCycle = 0;
};

// Leaves `bits` after the header. None for a slice that is damaged, lacks its parameter sets or is beyond the engine.
std::optional<SliceHeader> H264ParseSliceHeader(BitReader& bits, const NalUnit& nal, const ParameterSets& sets);

// Whether a slice names a parameter set that asked for what the engine lacks, or one that names such a set.
bool H264NamesUnservedSets(BitReader bits, const ParameterSets& sets);

std::optional<RefPicMarking> H264ParseDecRefPicMarking(BitReader& bits, bool idr);

// What is kept of a picture's first slice to recognise the others.
struct H264PreviousSlice {
  explicit H264PreviousSlice(const SliceHeader& first)
      : picture(first.picture), ppsId(first.pps->id), firstMb(first.firstMb) {}

  PictureIdentity picture;
  int ppsId;
  uint32_t firstMb;
};

// The slices of one picture may use several picture parameter sets, so another set alone tells of a new picture only
// if the slice starts in the same place again.
inline bool H264IsFirstSliceOfPicture(const SliceHeader& slice, const H264PreviousSlice& previous) {
  return slice.picture != previous.picture || (slice.pps->id != previous.ppsId && slice.firstMb == previous.firstMb);
}

}  // namespace quobrin::h264
