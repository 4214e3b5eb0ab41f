/*
 * Translates parsed headers into the records and codes that a host understands. FindVol cuts a
 * sample into units and parses the VOL among them, DescribeVol copies its numbers into a
 * StreamInfo, and NameStream makes texts from those numbers, so it has to come after they are set.
 */
#include "mpeg4/stream_info.h"

#include "common/host_records.h"
#include "mpeg4/packetiser.h"

namespace quobrin::mpeg4 {
namespace {

// Both bounds are inclusive.
struct ProfileRange {
  uint8_t first;
  uint8_t last;
  const char* name;
};

// ISO/IEC 14496-2 table G-1.
constexpr ProfileRange kMpeg4ProfileNames[] = {
    {0x01, 0x03, "Simple Profile"},
    {0x08, 0x08, "Simple Profile"},
    {0x10, 0x12, "Simple Scalable Profile"},
    {0x21, 0x22, "Core Profile"},
    {0x32, 0x34, "Main Profile"},
    {0x42, 0x42, "N-bit Profile"},
    {0x51, 0x51, "Scalable Texture Profile"},
    {0x61, 0x62, "Simple Face Animation Profile"},
    {0x63, 0x64, "Simple FBA Profile"},
    {0x71, 0x72, "Basic Animated Texture Profile"},
    {0x81, 0x82, "Hybrid Profile"},
    {0x91, 0x94, "Advanced Real Time Simple Profile"},
    {0xA1, 0xA3, "Core Scalable Profile"},
    {0xB1, 0xB4, "Advanced Coding Efficiency Profile"},
    {0xC1, 0xC2, "Advanced Core Profile"},
    {0xD1, 0xD3, "Advanced Scalable Texture Profile"},
    {0xE1, 0xE4, "Simple Studio Profile"},
    {0xE5, 0xE8, "Core Studio Profile"},
    {0xF0, 0xF5, "Advanced Simple Profile"},
    {0xF7, 0xF7, "Advanced Simple Profile"},
    {0xF8, 0xFD, "Fine Granularity Scalable Profile"},
};

// The ranges have gaps: 0x03 is a Simple Profile, but 0x04 matches no range and is called
// reserved.
const char* ProfileName(std::optional<uint8_t> profileAndLevel) {
  if (!profileAndLevel) return "Unknown Profile";
  for (const ProfileRange& range : kMpeg4ProfileNames) {
    if (*profileAndLevel >= range.first && *profileAndLevel <= range.last) return range.name;
  }
  return "Reserved Profile indicator";
}

}  // namespace

void DescribeVol(const Mpeg4VolHeader& vol, StreamInfo& info) {
  info.size = sizeof info;
  info.width = vol.layer.width;
  info.height = vol.layer.height;
  // The rate stays a fraction, ticks per second over ticks per VOP, so that 30000/1001 loses
  // nothing.
  info.frameRateNumerator = vol.layer.ticksPerSecond;
  info.frameRateDenominator = vol.ticksPerVop;
  info.bitRate = vol.bitRate;
}

void NameStream(std::optional<uint8_t> profileAndLevel, StreamInfo& info) {
  const uint32_t ticks = info.frameRateDenominator;
  // Rounds to the nearest whole rate: (30000 + 500) / 1001 gives 30, and a height of 720 then
  // reads "720p30". A denominator of 0 gives a rate of 0 instead of a division by zero.
  const uint32_t framesPerSecond = ticks == 0 ? 0 : (info.frameRateNumerator + ticks / 2) / ticks;
  FormatText(info.codecName, "%s", "MPEG4");
  FormatText(info.sizeText, "%dp%d", static_cast<int>(info.height), static_cast<int>(framesPerSecond));
  FormatText(info.profileName, "%s", ProfileName(profileAndLevel));
}

std::optional<Mpeg4VolHeader> FindVol(ByteSpan sample) {
  std::optional<Mpeg4VolHeader> found;
  for (Mpeg4Packetiser packetiser; !sample.empty();) {
    sample = sample.subspan(packetiser.Scan(sample));
    // The sample may end within a unit. That unit never completes, and the loop ends without
    // parsing it.
    if (!packetiser.complete()) continue;
    BitReader bits(packetiser.unit());
    const auto vol = IsVolCode(static_cast<int>(bits.Read(8))) ? Mpeg4ParseVol(bits) : std::nullopt;
    // The search goes on after a match, so a later VOL replaces an earlier one, while one that
    // fails to parse or is unserved leaves it in place.
    if (vol && !vol->unserved) found = vol;
    // Scan must not run again while a unit is complete.
    packetiser.Drop();
  }
  return found;
}

YuvMatrixCode MatrixCodeOf(const Mpeg4VoHeader& vo) {
  constexpr YuvMatrixCode kByCoefficients[] = {kYuvBt709, kYuvBt709, kYuvBt709, kYuvBt709,
                                               kYuvFcc,   kYuvBt601, kYuvBt601, kYuvSmpte240};
  // Codes of 8 and above take entry 0, which is BT.709.
  const YuvMatrixCode limited = kByCoefficients[vo.matrixCoefficients < 8 ? vo.matrixCoefficients : 0];
  // Relies on each full-range matrix code being one above its limited-range partner, before the
  // flag is added.
  return vo.fullRange ? (limited + 1) | kYuvFullRangeFlag : limited;
}

}  // namespace quobrin::mpeg4
