// Picture, slice and group-of-blocks headers of H.263 and of RealVideo G2.
#pragma once

#include <optional>

#include "common/bit_reader.h"
#include "common/dsp/resample.h"
#include "rvg2/open_params.h"
#include "rvg2/segments.h"

namespace quobrin::rvg2 {

// Numbered as in MPPTYPE and in StreamInfo.
enum class PictureType { kI, kP, kImprovedPb, kB, kEi, kEp };

// The fields that every slice header of a RealVideo G2 picture repeats.
struct G2PictureFields {
  bool operator==(const G2PictureFields&) const = default;

  enum Type { kIntra, kKeyIntra, kP, kB };

  Type type = kIntra;
  int tr = 0;
  uint32_t sizeIndex = 0;
  bool roundingControl = false;
  uint32_t trbAndDbquant = 0;
};

// H.263 annex P: how to warp the forward reference.
struct ResamplingParams {
  RprWarp warp{};
  RprFill fill{};
};

struct Rvg2PictureHeader {
  bool IsEnhancement() const { return type == PictureType::kEi || type == PictureType::kEp; }
  bool IsKey() const { return g2.type == G2PictureFields::kKeyIntra; }

  int tr = 0;
  PictureType type = PictureType::kI;
  bool pbFrame = false;  // Of annex G or M.
  PictureSize size;
  bool plusType = false;
  CodingOptions options;
  bool reducedResolution = false;
  bool roundingControl = false;
  bool filterOff = false;  // No deblocking, whatever the options say.
  std::optional<ResamplingParams> resampling;
  int layer = 1;
  int referenceLayer = 1;
  int quant = 0;
  int trb = 0;
  int dbquant = 0;
  bool fromTrailer = false;
  // It asks for what the decoder lacks: a custom picture clock, continuous presence, rectangular or unordered slices.
  // The fields after that are not read.
  bool unserved = false;

  // The picture header of RealVideo G2 is the header of its first slice.
  G2PictureFields g2;
  int firstAddress = 0;
};

// What an H.263 header without its optional part leaves in force.
struct PictureFormat {
  PictureSize size;
  CodingOptions options;
};

// Where a slice or a group of blocks begins. The address is not checked.
struct SliceHeader {
  int address;
  int quant;
};

// Reads as much as the host's decision needs. Both move to the next slice if the first was lost.
std::optional<Rvg2PictureHeader> ParseH263PictureHeader(BitReader& bits, const SegmentMap& segments,
                                                        const PictureFormat& inForce);
std::optional<Rvg2PictureHeader> ParseG2PictureHeader(BitReader& bits, SegmentMap& segments,
                                                      const Rvg2OpenParams& params);

// The rest of an H.263 header. `spatial` tells that an EP picture differs in size from the picture it refines.
bool ParseH263PictureHeaderTail(BitReader& bits, bool spatial, Rvg2PictureHeader& header);

// False for the modes, layers and sizes that the decoder lacks.
bool IsServed(const Rvg2PictureHeader& header);
// Also false for a picture that is damaged.
bool IsDecodable(const Rvg2PictureHeader& header);

// Switches off the options that do not apply to the picture's type.
void RestrictOptions(Rvg2PictureHeader& header);

// Skips a start code of a slice or a group of blocks, with its stuffing, if one comes next.
bool SkipStartCode(BitReader& bits);

// The first slice of an H.263 picture has no start code and a shorter header.
std::optional<SliceHeader> ParseH263SliceHeader(BitReader& bits, const Rvg2PictureHeader& picture, bool first);
std::optional<SliceHeader> ParseG2SliceHeader(BitReader& bits, const Rvg2PictureHeader& picture,
                                              const Rvg2OpenParams& params);
std::optional<SliceHeader> ParseGobHeader(BitReader& bits, PictureSize size);

int MacroblocksPerGob(PictureSize size);

}  // namespace quobrin::rvg2
