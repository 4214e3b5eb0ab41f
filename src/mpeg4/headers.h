// The headers of ISO/IEC 14496-2 6.2, for rectangular 8-bit layers without scalability. Each parser starts after the
// start code's value, and gives nothing for a header that is damaged, cut short or not supported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/bit_reader.h"
#include "mpeg4/tables.h"
#include "quobrin/records.h"

namespace quobrin::mpeg4 {

enum StartCode : uint8_t {
  kFirstVolCode = 0x20,
  kLastVolCode = 0x2F,
  kVosCode = 0xB0,
  kGovCode = 0xB3,
  kVoCode = 0xB5,
  kVopCode = 0xB6,
};

constexpr bool IsVolCode(int code) { return code >= kFirstVolCode && code <= kLastVolCode; }

enum class VopType { kI, kP, kB, kS };
enum class SpriteMode { kNone, kStatic, kGlobalMotion, kReserved };

inline constexpr int kMaxWarpingPoints = 4;
inline constexpr int kMaxQuantiser = 31;

struct Mpeg4VoHeader {
  bool fullRange = false;
  int matrixCoefficients = 1;
};

// All of a video object layer that decoding depends on.
struct Layer {
  bool operator==(const Layer&) const = default;

  int mbColumns() const { return DivideRoundingUp(width, 16); }
  int mbRows() const { return DivideRoundingUp(height, 16); }
  int mbCount() const { return mbColumns() * mbRows(); }

  int width = 0;
  int height = 0;
  uint32_t ticksPerSecond = 0;
  bool interlaced = false;
  SpriteMode sprite = SpriteMode::kNone;
  int warpingPoints = 0;
  int warpingAccuracy = 0;  // Positions have one more fractional bit than this.
  bool brightnessChange = false;
  bool matrixQuantisation = false;  // quant_type 1.
  QuantMatrix intraMatrix = kDefaultIntraMatrix;
  QuantMatrix interMatrix = kDefaultInterMatrix;
  bool quarterSample = false;
  std::array<int, 4> complexityBits = {};  // By VopType: what a VOP header spends on complexity estimates.
  bool resyncMarkers = false;
  bool dataPartitioned = false;
  bool reversibleVlc = false;
  bool reducedResolution = false;
};

struct Mpeg4VolHeader {
  Layer layer;
  uint32_t pixelWidth = 1;  // The aspect ratio of a sample.
  uint32_t pixelHeight = 1;
  uint32_t ticksPerVop = 0;  // 0 unless the rate is fixed.
  uint32_t bitRate = 0;
  bool unserved = false;  // It asks for what the decoder lacks, and the fields after that are not read.
};

// In half samples.
struct Displacement {
  int x = 0;
  int y = 0;
};

// How far each warping point has moved.
using SpriteTrajectory = std::array<Displacement, kMaxWarpingPoints>;

// What a VOP header sets and the header of a video packet may change.
struct PacketHeader {
  int firstMacroblock = 0;
  int quantiser = 0;
  int dcVlcLimit = 0;  // From this quantiser on, an intra DC is coded like the other coefficients.
  int forwardFCode = 0;
  int backwardFCode = 0;
};

struct Mpeg4VopHeader {
  VopType type = VopType::kI;
  uint32_t seconds = 0;  // modulo_time_base.
  uint32_t timeIncrement = 0;
  bool coded = false;  // If not, the header ends here.
  int roundingControl = 0;
  bool topFieldFirst = false;
  bool alternateVerticalScan = false;
  SpriteTrajectory trajectory = {};
  PacketHeader firstPacket;
  bool unserved = false;  // A reduced-resolution VOP, which the decoder lacks. The fields after that are not read.
};

// Gives profile_and_level_indication.
std::optional<uint8_t> Mpeg4ParseVos(BitReader& bits);
std::optional<Mpeg4VoHeader> Mpeg4ParseVo(BitReader& bits);
// Gives the time code in seconds.
std::optional<uint32_t> Mpeg4ParseGov(BitReader& bits);
// A layer that asks for what the decoder lacks comes with `unserved`.
std::optional<Mpeg4VolHeader> Mpeg4ParseVol(BitReader& bits);
// Likewise a VOP.
std::optional<Mpeg4VopHeader> Mpeg4ParseVopHeader(BitReader& bits, const Layer& layer);

// For a stream that comes without a VOL header.
std::optional<Mpeg4VolHeader> Mpeg4MakeDefaultVol(uint32_t width, uint32_t height, uint32_t ticksPerSecond);

// A resync marker is this many bits, all zero but the last.
int ResyncMarkerLength(VopType type, const PacketHeader& packet);

// Starts after the resync marker.
std::optional<PacketHeader> Mpeg4ParseVideoPacketHeader(BitReader& bits, const Layer& layer, const Mpeg4VopHeader& vop,
                                                        const PacketHeader& previous);

// A number of `size` bits, 1 or more, whose negative values are those with a leading zero.
inline int ReadDifferential(BitReader& bits, int size) {
  const int code = static_cast<int>(bits.Read(size));
  return code >> (size - 1) ? code : code - ((1 << size) - 1);
}

}  // namespace quobrin::mpeg4
