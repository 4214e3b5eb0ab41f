// The sequence and picture headers of the four formats.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bit_reader.h"
#include "wmv/bitplane.h"
#include "wmv/geometry.h"
#include "wmv/tables.h"

namespace quobrin::wmv {

enum class Format { kMsMpeg4V2, kWmv1, kWmv2, kWmv3 };

std::optional<Format> FormatOf(uint32_t fourcc);
constexpr bool HasSequenceHeader(Format format) { return format >= Format::kWmv2; }

// The values of QUANTIZER.
enum class QuantizerMode { kImplicit, kExplicit, kNonUniform, kUniform };

// What holds for a whole stream.
struct SequenceHeader {
  Geometry geometry() const { return {DivideRoundingUp(width, 16), DivideRoundingUp(height, 16)}; }

  Format format = Format::kWmv3;
  int width = 0;
  int height = 0;
  int frameRate = 0;

  // WMV2 and WMV3.
  bool loopFilter = false;
  bool transformTypeEnabled = false;
  bool perMbTablesAllowed = false;

  // WMV2.
  bool mspelAllowed = false;
  bool x8Allowed = false;
  bool mvPredictorBitEnabled = false;
  int sliceCode = 0;  // Slices per picture.

  // WMV3.
  bool simpleProfile = false;
  bool multiRes = false;
  bool fastUvMc = false;
  bool extendedMv = false;
  int dquant = 0;  // 0 for one quantizer per picture.
  bool overlap = false;
  bool syncMarkers = false;
  bool rangeRed = false;
  int maxBFrames = 0;
  QuantizerMode quantizer = QuantizerMode::kImplicit;
  bool fInterpFlag = false;
  // From encoders older than the standard, which differ in the sub-block patterns, one vector predictor and the loop
  // filter of B pictures.
  bool earlyVariant = false;
};

// Completes what the host has told of a stream from its sequence header, if the format has one. None for a stream that
// needs more than the Simple and Main profiles have.
std::optional<SequenceHeader> ParseSequenceHeader(SequenceHeader stated, ByteSpan bytes);

// The values are those that StreamInfo reports.
enum class PictureType { kI = 0, kP = 1, kB = 2, kBi = 4 };

constexpr bool IsIntra(PictureType type) { return type == PictureType::kI || type == PictureType::kBi; }
constexpr bool IsAnchor(PictureType type) { return type == PictureType::kI || type == PictureType::kP; }

// What a picture header inherits from those before it.
struct StreamState {
  explicit StreamState(const SequenceHeader& sequence)
      : frameRate(sequence.frameRate),
        perMbTablesAllowed(sequence.perMbTablesAllowed),
        roundingToggles(HasSequenceHeader(sequence.format)) {}

  int frameRate;
  bool perMbTablesAllowed;
  bool roundingToggles;  // Whether prediction heeds roundingControl, which alternates among P pictures.
  bool roundingControl = false;
  bool interIntraPrediction = false;  // Small WMV1 pictures at low rates predict intra blocks from inter ones.
  int sliceRows = 0;                  // Settled by the first I picture.
  int resPic = 0;
};

enum class MvMode { kMixed, kOneMv, kHalfPel, kHalfPelBilinear };

// VOPDQUANT: how the macroblocks' quantizers differ from the picture's.
struct QuantVariation {
  enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAllEdges = 15 };

  bool varies = false;
  int edges = 0;         // Where altPquant holds. Without any, each macroblock has a code.
  bool biLevel = false;  // That code is one bit, which selects altPquant.
  int altPquant = 0;
};

struct IntensityCompensation {
  int lumScale;
  int lumShift;
};

// The distance between the anchors of a B picture, in the unit of PictureHeader::bFraction.
inline constexpr int kBFractionOne = 256;

struct PictureHeader {
  PictureType type = PictureType::kI;
  Geometry geometry;
  int pquant = 0;
  uint8_t rounding = 0;  // 1 rounds interpolated samples down.

  bool perMbCoefTable = false;
  int acTableIndex = 0;   // For inter blocks and intra chroma.
  int acTableIndex2 = 0;  // For intra luma.
  int dcTableIndex = 0;

  // P and B pictures.
  Bitplane skipped;
  const CodeTable* cbpTable = nullptr;
  const CodeTable* mvTable = nullptr;
  bool perMbTransform = false;
  TransformType frameTransformType = kTransform8x8;

  // Up to WMV2.
  int sliceRows = 1;
  bool interIntraPrediction = false;
  bool x8Picture = false;
  bool mspel = false;  // Luma half samples are filtered with four taps.

  // WMV3.
  int resPic = 0;
  bool rangeRedFrm = false;
  bool halfQuantStep = false;
  bool uniformQuant = false;
  bool highRate = false;  // The first coding sets are those for fine quantizers.
  bool overlapActive = false;
  int bFraction = 0;  // How far a B picture lies from its forward anchor.
  int mvRange = 0;
  MvMode mvMode = MvMode::kOneMv;
  std::optional<IntensityCompensation> intensityComp;
  Bitplane fourMv;
  Bitplane direct;
  QuantVariation dq;
};

// Advances `state` even if it refuses the header, so pass a copy.
std::optional<PictureHeader> ParsePictureHeader(BitReader& bits, const SequenceHeader& sequence, StreamState& state);

// The rates that WMV1 has in the header of an I picture, and MS-MPEG4 version 2 after its last macroblock.
void ParsePictureExtension(BitReader& bits, const SequenceHeader& sequence, StreamState& state);

// The code 0, 10, 11 for 0, 1, 2.
inline int ReadTernary(BitReader& bits) { return bits.ReadUnary(false, 2); }

// PQDIFF and MQDIFF: three bits to add to `base`, or 7 and then the quantizer itself.
inline int ReadQuantDiff(BitReader& bits, int base) {
  const uint32_t difference = bits.Read(3);
  return static_cast<int>(difference == 7 ? bits.Read(5) : base + difference);
}

}  // namespace quobrin::wmv
