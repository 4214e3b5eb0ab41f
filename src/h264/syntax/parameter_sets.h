// Sequence and picture parameter sets.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/bit_reader.h"
#include "h264/tables.h"

namespace quobrin::h264 {

// The Baseline engine is the full one behind parsers that refuse more.
enum class EngineKind { kFull, kBaseline };

enum ProfileIdc {
  kProfileBaseline = 66,
  kProfileMain = 77,
  kProfileExtended = 88,
  kProfileHigh = 100,
  kProfileHigh422 = 122
};

enum class ChromaFormat : uint8_t { kMonochrome, k420, k422 };

inline constexpr int kMaxFrameMbs = 36864;
inline constexpr int kMaxDpbFrames = 16;
inline constexpr int kMaxReferences = 32;
inline constexpr int kMaxSliceGroups = 8;
inline constexpr int kSpsCount = 32;
inline constexpr int kPpsCount = 256;

// Intra Y, Cb and Cr and inter Y, Cb and Cr of 4x4 blocks, then intra and inter Y of 8x8 blocks.
inline constexpr int kScalingListCount = 8;
inline constexpr int kFirstInterList = 3;
inline constexpr int kFirst8x8List = 6;

// The lists that a parameter set states. Those that it leaves out fall back on others.
using ScalingLists = std::array<std::optional<ScalingMatrix>, kScalingListCount>;

const ScalingMatrix& DefaultScalingMatrix(int list);

// What picture timing messages need of the hypothetical reference decoder's parameters.
struct H264HrdParameters {
  bool valid = false;
  int cpbRemovalDelayLength = 1;
  int dpbOutputDelayLength = 1;
};

struct SampleAspect {
  uint32_t x = 1;
  uint32_t y = 1;
};

struct Vui {
  static constexpr int kUnspecifiedMatrix = 2;

  SampleAspect sampleAspect;
  bool fullRange = false;
  int matrixCoefficients = kUnspecifiedMatrix;
  bool hasTiming = false;
  uint32_t numUnitsInTick = 0;
  uint32_t timeScale = 1;
  bool fixedFrameRate = false;
  std::optional<H264HrdParameters> nalHrd;
  std::optional<H264HrdParameters> vclHrd;
  bool picStructPresent = false;
  std::optional<uint32_t> maxDecFrameBuffering;
};

// In the units that the chroma format and frame_mbs_only_flag imply.
struct CropOffsets {
  bool operator==(const CropOffsets&) const = default;

  uint32_t left = 0;
  uint32_t right = 0;
  uint32_t top = 0;
  uint32_t bottom = 0;
};

// The part of a sequence parameter set that cannot change without starting a new sequence.
struct SequenceFormat {
  bool operator==(const SequenceFormat&) const = default;

  int heightInMbs() const { return heightInMapUnits * (frameMbsOnly ? 1 : 2); }
  int frameMbs() const { return widthInMbs * heightInMbs(); }
  int mapUnits() const { return widthInMbs * heightInMapUnits; }
  uint32_t maxFrameNum() const { return 1U << log2MaxFrameNum; }

  int id = 0;
  int profileIdc = 0;
  std::array<bool, 3> constraintSet{};
  int levelIdc = 0;
  ChromaFormat chromaFormat = ChromaFormat::k420;
  int log2MaxFrameNum = 0;
  int pocType = 0;
  int log2MaxPocLsb = 0;
  bool deltaPocAlwaysZero = false;
  int32_t offsetForNonRefPic = 0;
  int32_t offsetForTopToBottomField = 0;
  std::vector<int32_t> offsetForRefFrame;
  int numRefFrames = 0;
  bool gapsAllowed = false;
  int widthInMbs = 0;
  int heightInMapUnits = 0;
  bool frameMbsOnly = false;
  bool mbAdaptiveFrameField = false;
  bool direct8x8Inference = false;
  std::optional<CropOffsets> crop;
  bool hasVui = false;
};

struct H264Sps : SequenceFormat {
  bool constraintSet3 = false;
  std::optional<ScalingLists> scalingLists;
  Vui vui;
};

inline bool H264SpsEquals(const SequenceFormat& a, const SequenceFormat& b) { return a == b; }

enum class SliceGroupMapType { kInterleaved, kDispersed, kForeground, kBoxOut, kRasterScan, kWipe, kExplicit };

struct SliceGroups {
  // Whether each picture states how far group 0 has grown.
  bool evolving() const { return count > 1 && type >= SliceGroupMapType::kBoxOut && type <= SliceGroupMapType::kWipe; }

  int count = 1;
  SliceGroupMapType type{};
  std::array<int, kMaxSliceGroups> runLengthMinus1{};
  std::array<uint32_t, kMaxSliceGroups> topLeft{};
  std::array<uint32_t, kMaxSliceGroups> bottomRight{};
  bool changeDirection = false;
  int changeRateMinus1 = 0;
  std::vector<uint8_t> explicitMap;
};

struct H264Pps {
  int id = 0;
  int spsId = 0;
  bool cabac = false;
  bool bottomFieldPocPresent = false;
  SliceGroups sliceGroups;
  std::array<int, 2> defaultRefCountMinus1{};
  bool weightedPred = false;
  int weightedBipredIdc = 0;
  int32_t picInitQpMinus26 = 0;
  std::array<int8_t, 2> chromaQpOffset{};  // Of Cb and Cr.
  bool deblockingControlPresent = false;
  bool constrainedIntraPred = false;
  bool redundantPicCntPresent = false;
  bool transform8x8Mode = false;
  std::optional<ScalingLists> scalingLists;
};

// What parsing a parameter set gives: none for damage. A set that asks for what the engine lacks comes with its id
// and `unserved`.
template <typename Set>
struct ParsedSet {
  std::optional<Set> set;
  std::optional<int> unserved;
};
ParsedSet<H264Sps> H264ParseSps(ByteSpan payload, EngineKind engine);
ParsedSet<H264Pps> H264ParsePps(ByteSpan payload, EngineKind engine);

// The sets received so far. A stored set never changes, so a slice on a worker can keep its own.
struct ParameterSets {
  // Both return the stored set, or null if it was refused.
  const H264Sps* H264HandleSps(ByteSpan payload);
  const H264Pps* H264HandlePps(ByteSpan payload);

  EngineKind engine = EngineKind::kFull;
  std::array<std::shared_ptr<const H264Sps>, kSpsCount> sps;
  std::array<std::shared_ptr<const H264Pps>, kPpsCount> pps;
  // The ids whose latest set asked for what the engine lacks, rather than being damaged.
  std::bitset<kSpsCount> unservedSps;
  std::bitset<kPpsCount> unservedPps;
  // Of the latest picture. None once a set with its id has announced another sequence.
  std::shared_ptr<const H264Sps> activeSps;
};

}  // namespace quobrin::h264
