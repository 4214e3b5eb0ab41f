/*
 * Parses MPEG-4 video headers, from the visual object sequence down to the video packet, into
 * plain records. A VOL header yields the Layer, which then decides which fields a VOP or packet
 * header has and how wide they are, so it must be parsed before them. A VOP header in turn
 * provides the values that a packet header extension is checked against. Parsers read on without
 * looking for the end of the data, and the public ones test for an overrun before they return a
 * result. An unsupported stream is told from a damaged one by `unserved`, which comes with a
 * header instead of nothing.
 */
#include "mpeg4/headers.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "common/scans.h"

namespace quobrin::mpeg4 {
namespace {

constexpr uint32_t kMaxDimension = 4080;
// Only a default VOL can come near this limit, as the field in a VOL header has 16 bits.
constexpr uint32_t kMaxTicksPerSecond = 1 << 30;  // Keeps the clock within 63 bits.

// Markers must be one. They break up runs of zeros, so that no start code can appear inside a
// header.
bool ReadMarker(BitReader& bits) { return bits.ReadFlag(); }

// The width of a field that counts up to `count` - 1.
int BitsToCount(uint32_t count) { return std::max(static_cast<int>(std::bit_width(count - 1)), 1); }

bool IsValidSize(uint32_t width, uint32_t height) {
  return width > 0 && width <= kMaxDimension && height > 0 && height <= kMaxDimension;
}

void ParseAspectRatio(BitReader& bits, Mpeg4VolHeader& vol) {
  constexpr uint32_t kExtended = 15;
  constexpr uint8_t kRatios[][2] = {{1, 1}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};  // Table 6-12.
  const uint32_t code = bits.Read(4);
  if (code == kExtended) {
    vol.pixelWidth = bits.Read(8);
    // Codes from 6 to 14 match neither branch and leave the default of square samples.
    vol.pixelHeight = bits.Read(8);
  } else if (code < std::size(kRatios)) {
    vol.pixelWidth = kRatios[code][0];
    vol.pixelHeight = kRatios[code][1];
  }
}

bool ParseControlParameters(BitReader& bits, Mpeg4VolHeader& vol) {
  bits.Skip(3);                       // chroma_format, low_delay
  if (!bits.ReadFlag()) return true;  // vbv_parameters
  uint32_t fields[5];                 // The two halves of the bit rate, then the buffer's size and occupancy.
  // Each field is followed by a marker. The fourth entry spans two fields, 3 and 11 bits wide,
  // that have no marker between them.
  for (int i = 0; const int length : {15, 15, 15, 3 + 11, 15}) {
    fields[i++] = bits.Read(length);
    if (!ReadMarker(bits)) return false;
  }
  constexpr uint64_t kBitRateUnit = 400;
  // The two halves make 30 bits, which times 400 can exceed 32 bits, so the product is formed in
  // 64 bits and capped. Halves of 0 and 2500 give 1000000 bits per second.
  vol.bitRate = static_cast<uint32_t>(std::min<uint64_t>((fields[0] << 15 | fields[1]) * kBitRateUnit, UINT32_MAX));
  return true;
}

// Sets `unserved` for a size that the decoder lacks.
bool ParseTimingAndSize(BitReader& bits, Mpeg4VolHeader& vol) {
  Layer& layer = vol.layer;
  if (!ReadMarker(bits)) return false;
  layer.ticksPerSecond = bits.Read(16);
  // Zero has to be refused here, because the width of all later time increments is derived from
  // this number.
  if (layer.ticksPerSecond == 0 || !ReadMarker(bits)) return false;
  if (bits.ReadFlag()) vol.ticksPerVop = bits.Read(BitsToCount(layer.ticksPerSecond));
  for (int* dimension : {&layer.width, &layer.height}) {
    if (!ReadMarker(bits)) return false;
    *dimension = static_cast<int>(bits.Read(13));
  }
  // The 13-bit fields can hold up to 8191, so this limit can be exceeded by a well-formed header.
  vol.unserved = std::max(layer.width, layer.height) > static_cast<int>(kMaxDimension);
  return ReadMarker(bits) && layer.width > 0 && layer.height > 0;
}

bool ParseSpriteMode(BitReader& bits, bool version1, Layer& layer) {
  // Version 1 has a single bit, which can only tell none from static. Global motion, value 2,
  // needs the second bit.
  layer.sprite = static_cast<SpriteMode>(bits.Read(version1 ? 1 : 2));
  if (layer.sprite == SpriteMode::kGlobalMotion) {
    layer.warpingPoints = static_cast<int>(bits.Read(6));
    layer.warpingAccuracy = static_cast<int>(bits.Read(2));
    layer.brightnessChange = bits.ReadFlag();
  }
  // The field can hold up to 63, but a trajectory has room for four points.
  return layer.warpingPoints <= kMaxWarpingPoints;
}

// Without the flag the matrix keeps its default.
bool ParseMatrix(BitReader& bits, QuantMatrix& matrix) {
  if (!bits.ReadFlag()) return true;
  uint8_t weight = 0;
  bool ended = false;  // A zero repeats the last weight to the end.
  // Weights arrive in zigzag order. After a zero no more bits are read: 8, 17, 0 sets the first
  // position to 8 and all others to 17.
  for (const uint8_t position : kZigzagScan) {
    const uint8_t value = ended ? 0 : static_cast<uint8_t>(bits.Read(8));
    ended = value == 0;
    if (!ended) weight = value;
    matrix[position] = weight;
  }
  // The weight is still zero only if the very first value was, and then there is nothing to
  // repeat.
  return weight != 0;
}

// The estimates are of no use to us, so only their lengths are kept.
bool ParseComplexityEstimation(BitReader& bits, Layer& layer) {
  struct Estimate {
    VopType from;  // P-VOPs also carry those of I-VOPs, and B-VOPs all.
    int length = 8;
  };
  const auto parseGroup = [&](std::initializer_list<Estimate> estimates) {
    // The flag switches the group off, so a one means that no further bits of it follow.
    if (bits.ReadFlag()) return;
    for (const Estimate estimate : estimates) {
      if (!bits.ReadFlag()) continue;
      for (const VopType type : {VopType::kI, VopType::kP, VopType::kB}) {
        // Relies on the order I, P, B in VopType. An enabled estimate from kP adds its length to
        // P-VOPs and B-VOPs, but not to I-VOPs.
        if (type >= estimate.from) layer.complexityBits[static_cast<int>(type)] += estimate.length;
      }
    }
  };
  using enum VopType;
  const uint32_t method = bits.Read(2);
  // Other methods have no groups to read here, and the lengths stay zero.
  if (method > 1) return true;
  parseGroup({{kI}, {kI}, {kI}, {kI}, {kI}, {kI}});  // Shape.
  parseGroup({{kI}, {kP}, {kP}, {kI}});              // Kinds of blocks.
  if (!ReadMarker(bits)) return false;
  parseGroup({{kI}, {kI}, {kI}, {kI, 4}});           // Coefficients and codes.
  parseGroup({{kP}, {kP}, {kB}, {kP}, {kP}, {kP}});  // Motion compensation.
  if (!ReadMarker(bits)) return false;
  if (method == 1) parseGroup({{kI}, {kP}});  // sadct, quarterpel
  return true;
}

// Sets `unserved` for what the decoder lacks.
bool ParseCodingTools(BitReader& bits, bool version1, Layer& layer, bool& unserved) {
  layer.interlaced = bits.ReadFlag();
  bits.Skip(1);  // obmc_disable: no profile has overlapped motion compensation.
  if (!ParseSpriteMode(bits, version1, layer)) return false;
  // For a static sprite the flag is not read: ParseSpriteMode left the sprite's own fields unread,
  // so the reader is not at that flag.
  unserved = layer.sprite == SpriteMode::kStatic || bits.ReadFlag();  // not_8_bit
  if (unserved) return false;
  layer.matrixQuantisation = bits.ReadFlag();
  if (layer.matrixQuantisation && !(ParseMatrix(bits, layer.intraMatrix) && ParseMatrix(bits, layer.interMatrix))) {
    return false;
  }
  layer.quarterSample = !version1 && bits.ReadFlag();
  // The flag is a disable flag, so estimates follow when it is zero. The same goes for resync
  // markers below.
  if (!bits.ReadFlag() && !ParseComplexityEstimation(bits, layer)) return false;
  layer.resyncMarkers = !bits.ReadFlag();
  layer.dataPartitioned = bits.ReadFlag();
  // The second bit is present only with data partitioning, which the short circuit takes care of.
  layer.reversibleVlc = layer.dataPartitioned && bits.ReadFlag();
  if (!version1) {
    unserved = bits.ReadFlag();  // newpred_enable
    if (unserved) return false;
    layer.reducedResolution = bits.ReadFlag();
  }
  unserved = bits.ReadFlag();  // scalability
  return !unserved;
}

// The fields that a VOP header opens with and a header extension repeats. The zeros past the data end the loop.
bool ParseTime(BitReader& bits, const Layer& layer, Mpeg4VopHeader& vop) {
  while (bits.ReadFlag()) ++vop.seconds;
  if (!ReadMarker(bits)) return false;
  // The width follows from the layer: 30000 ticks per second take 15 bits, 25 take 5, and a single
  // tick still takes 1.
  vop.timeIncrement = bits.Read(BitsToCount(layer.ticksPerSecond));
  return vop.timeIncrement <= layer.ticksPerSecond && ReadMarker(bits);
}

int ReadDcVlcLimit(BitReader& bits) {
  // The first entry lies above every quantiser, so intra DC always keeps its own code. The last is
  // reached by every quantiser, so it never does.
  constexpr int kLimits[] = {kMaxQuantiser + 1, 13, 15, 17, 19, 21, 23, 0};  // Table 6-21.
  return kLimits[bits.Read(3)];
}

bool IsReducedResolutionVop(BitReader& bits, const Layer& layer, VopType type) {
  return layer.reducedResolution && (type == VopType::kI || type == VopType::kP) && bits.ReadFlag();
}

bool Mpeg4ParseSpriteTrajectory(BitReader& bits, const Layer& layer, SpriteTrajectory& points) {
  for (int i = 0; i < layer.warpingPoints; ++i) {
    for (const auto component : {&Displacement::x, &Displacement::y}) {
      const int length = kVlcFor<kDmvLengthCodes, 6>.Read(bits);
      if (length == kInvalidCode) return false;
      int& value = points[i].*component;
      // A length of 0 has no bits after it, and ReadDifferential needs at least one. With 3 bits,
      // 5 stays 5, and 2 becomes 2 - 7 = -5.
      value = length == 0 ? 0 : ReadDifferential(bits, length);
      if (!ReadMarker(bits)) return false;
      // Each point is coded against where the earlier ones put it.
      if (i == 1 || i == 2) value += points[0].*component;
      // The fourth point is predicted as the one that completes a parallelogram. If the first
      // three are at 2, 5 and 1, a difference of 0 puts it at 5 + 1 - 2 = 4. This works because
      // the earlier points already hold full displacements.
      if (i == 3) value += points[1].*component + points[2].*component - points[0].*component;
    }
  }
  return true;
}

bool ParseFCodes(BitReader& bits, VopType type, PacketHeader& packet) {
  if (type == VopType::kI) return true;
  packet.forwardFCode = static_cast<int>(bits.Read(3));
  if (type == VopType::kB) packet.backwardFCode = static_cast<int>(bits.Read(3));
  // Zero is not a valid code. An I-VOP has none and leaves the packet's values untouched.
  return packet.forwardFCode != 0 && (type != VopType::kB || packet.backwardFCode != 0);
}

bool ParseCodedVop(BitReader& bits, const Layer& layer, Mpeg4VopHeader& vop) {
  if (vop.type == VopType::kP || vop.type == VopType::kS) vop.roundingControl = bits.ReadFlag();
  vop.unserved = IsReducedResolutionVop(bits, layer, vop.type);
  if (vop.unserved) return false;
  // Skips the estimates, whose total length for this type was added up when the VOL header was
  // parsed. A wrong total would misplace all fields after it.
  bits.Seek(bits.Position() + layer.complexityBits[static_cast<int>(vop.type)]);
  vop.firstPacket.dcVlcLimit = ReadDcVlcLimit(bits);
  if (layer.interlaced) {
    vop.topFieldFirst = bits.ReadFlag();
    vop.alternateVerticalScan = bits.ReadFlag();
  }
  // An S-VOP in a layer with brightness change is refused, since the brightness factor is not
  // parsed.
  if (vop.type == VopType::kS && (layer.brightnessChange || !Mpeg4ParseSpriteTrajectory(bits, layer, vop.trajectory))) {
    return false;
  }
  vop.firstPacket.quantiser = static_cast<int>(bits.Read(5));
  return vop.firstPacket.quantiser != 0 && ParseFCodes(bits, vop.type, vop.firstPacket);
}

bool ParseHeaderExtension(BitReader& bits, const Layer& layer, const Mpeg4VopHeader& vop, PacketHeader& packet) {
  Mpeg4VopHeader copy;
  // The repeated fields go into a scratch header that is dropped at the end. The increment and the
  // type must agree with the VOP, while the seconds and the trajectory are read only to get past
  // them.
  if (!ParseTime(bits, layer, copy) || copy.timeIncrement != vop.timeIncrement) return false;
  if (static_cast<VopType>(bits.Read(2)) != vop.type) return false;
  packet.dcVlcLimit = ReadDcVlcLimit(bits);
  if (vop.type == VopType::kS && !Mpeg4ParseSpriteTrajectory(bits, layer, copy.trajectory)) return false;
  // The reduced-resolution bit comes before the f codes, so it has to be consumed first, and if
  // set it makes the extension invalid.
  return !IsReducedResolutionVop(bits, layer, vop.type) && ParseFCodes(bits, vop.type, packet);
}

}  // namespace

std::optional<uint8_t> Mpeg4ParseVos(BitReader& bits) {
  const auto profileAndLevel = static_cast<uint8_t>(bits.Read(8));
  if (bits.Overrun()) return std::nullopt;
  return profileAndLevel;
}

std::optional<Mpeg4VoHeader> Mpeg4ParseVo(BitReader& bits) {
  constexpr uint32_t kVideoObject = 1;
  if (bits.ReadFlag()) bits.Skip(7);  // visual_object_verid, visual_object_priority
  if (bits.Read(4) != kVideoObject) return std::nullopt;
  Mpeg4VoHeader vo;
  if (bits.ReadFlag()) {  // video_signal_type
    bits.Skip(3);         // video_format
    vo.fullRange = bits.ReadFlag();
    if (bits.ReadFlag()) {
      bits.Skip(16);  // colour_primaries, transfer_characteristics
      // Without a colour description the default of 1 remains.
      vo.matrixCoefficients = static_cast<int>(bits.Read(8));
    }
  }
  if (bits.Overrun()) return std::nullopt;
  return vo;
}

std::optional<uint32_t> Mpeg4ParseGov(BitReader& bits) {
  const uint32_t hours = bits.Read(5);
  const uint32_t minutes = bits.Read(6);
  // The marker lies between minutes and seconds, so it is read in its place and judged later with
  // the rest.
  const bool marker = ReadMarker(bits);
  const uint32_t seconds = bits.Read(6);
  // The fields can hold 31 hours and 63 minutes or seconds, so the ranges need a check. 1:02:03
  // gives 62 * 60 + 3 = 3723.
  if (hours >= 24 || minutes >= 60 || seconds >= 60 || !marker || bits.Overrun()) return std::nullopt;
  return (hours * 60 + minutes) * 60 + seconds;
}

std::optional<Mpeg4VolHeader> Mpeg4ParseVol(BitReader& bits) {
  constexpr uint32_t kRectangular = 0;
  Mpeg4VolHeader vol;
  bits.Skip(9);  // random_accessible_vol, video_object_type_indication
  // A layer that does not state its version counts as version 1, which leaves out several fields
  // in ParseCodingTools.
  bool version1 = true;
  if (bits.ReadFlag()) {
    version1 = bits.Read(4) == 1;
    bits.Skip(3);  // video_object_layer_priority
  }
  ParseAspectRatio(bits, vol);
  if (bits.ReadFlag() && !ParseControlParameters(bits, vol)) return std::nullopt;
  vol.unserved = bits.Read(2) != kRectangular;
  if (!vol.unserved && !ParseTimingAndSize(bits, vol)) return std::nullopt;
  // The layer is incomplete here, but the caller still gets it with `unserved` set, unless the
  // data ran out.
  if (vol.unserved) return bits.Overrun() ? std::nullopt : std::optional(vol);
  const bool valid = ParseCodingTools(bits, version1, vol.layer, vol.unserved);
  if ((!valid && !vol.unserved) || bits.Overrun()) return std::nullopt;
  return vol;
}

std::optional<Mpeg4VopHeader> Mpeg4ParseVopHeader(BitReader& bits, const Layer& layer) {
  Mpeg4VopHeader vop;
  vop.type = static_cast<VopType>(bits.Read(2));
  // Without global motion the layer has no warping points for an S-VOP to use.
  if (vop.type == VopType::kS && layer.sprite != SpriteMode::kGlobalMotion) return std::nullopt;
  if (!ParseTime(bits, layer, vop)) return std::nullopt;
  vop.coded = bits.ReadFlag();
  // A VOP that is not coded is valid and ends here. A failure within a coded one is forgiven only
  // if it was due to `unserved`.
  if ((vop.coded && !ParseCodedVop(bits, layer, vop) && !vop.unserved) || bits.Overrun()) return std::nullopt;
  return vop;
}

std::optional<Mpeg4VolHeader> Mpeg4MakeDefaultVol(uint32_t width, uint32_t height, uint32_t ticksPerSecond) {
  if (!IsValidSize(width, height) || ticksPerSecond == 0 || ticksPerSecond > kMaxTicksPerSecond) return std::nullopt;
  // All other fields keep their defaults, so such a layer has no optional tools, and its VOP
  // headers have none of the fields that depend on them.
  return Mpeg4VolHeader{
      {.width = static_cast<int>(width), .height = static_cast<int>(height), .ticksPerSecond = ticksPerSecond}};
}

int ResyncMarkerLength(VopType type, const PacketHeader& packet) {
  if (type == VopType::kI) return 17;
  // The marker grows with the range of the vectors. A P-VOP with code 1 has 17 bits, and a B-VOP
  // at least 18, whatever its codes.
  return 16 + (type == VopType::kB ? std::max({packet.forwardFCode, packet.backwardFCode, 2}) : packet.forwardFCode);
}

std::optional<PacketHeader> Mpeg4ParseVideoPacketHeader(BitReader& bits, const Layer& layer, const Mpeg4VopHeader& vop,
                                                        const PacketHeader& previous) {
  // Starting from the previous packet keeps its DC limit and f codes in force when no header
  // extension replaces them.
  PacketHeader packet = previous;
  // The width depends on the picture: 352x288 has 22 * 18 = 396 macroblocks, so the number takes 9
  // bits.
  packet.firstMacroblock = static_cast<int>(bits.Read(BitsToCount(layer.mbCount())));
  packet.quantiser = static_cast<int>(bits.Read(5));
  if (packet.firstMacroblock > layer.mbCount() || packet.quantiser == 0) return std::nullopt;
  if ((bits.ReadFlag() && !ParseHeaderExtension(bits, layer, vop, packet)) || bits.Overrun()) return std::nullopt;
  return packet;
}

}  // namespace quobrin::mpeg4
