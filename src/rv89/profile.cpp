/*
 * Checks the host's open record and turns it into a profile, refusing it when the format or the
 * opening size is not supported.
 */
#include "rv89/profile.h"

#include <algorithm>

namespace quobrin::rv89 {
namespace {

PictureSize SizeOf(uint32_t width, uint32_t height) {
  // The cut comes before the conversion to int, so a width of 0xFFFFFFFF becomes 65536 and not a
  // negative number.
  return {static_cast<int>(std::min<uint32_t>(width, kSideLimit)),
          static_cast<int>(std::min<uint32_t>(height, kSideLimit))};
}

}  // namespace

bool PictureSize::IsSupported() const {
  const auto fits = [](int side, int max) { return side >= 32 && side <= max && side % 4 == 0; };
  return fits(width, kMaxPictureSize.width) && fits(height, kMaxPictureSize.height);
}

std::optional<Rv89Profile> ParseProfile(const Rv89OpenRecord& record) {
  // The top four bits are the major version and the next eight the minor one: 0x30200000 gives 3
  // and 2, which is RealVideo 8 in packets.
  const uint32_t major = record.format >> 28;
  const uint32_t minor = record.format >> 20 & 0xFF;
  // Hosts write the minor version of the start-code framing in two ways.
  const bool startCodes = minor == 0x80 || (minor == 0x08 && (major == 3 || major == 4));
  if (!startCodes && !(major == 4 && minor == 0) && !(major == 3 && minor == 2)) return std::nullopt;

  Rv89Profile profile;
  profile.isRv8 = major == 3;
  profile.framing = startCodes ? Framing::kStartCodes : Framing::kPackets;
  if (record.fourcc == QUOBRIN_FOURCC('R', 'V', '3', '0')) profile.fourccClass = 0x20;
  if (record.fourcc == QUOBRIN_FOURCC('R', 'V', '4', '0')) profile.fourccClass = 0x80;

  profile.sizes[0] = SizeOf(record.width, record.height);
  if (!profile.openSize().IsSupported()) return std::nullopt;
  if (profile.isRv8) {
    // The opening size takes the first of the eight places, so seven more fit.
    if (record.extraSizeCount >= Rv89Profile::kMaxSizes) return std::nullopt;
    for (uint32_t i = 0; i < record.extraSizeCount; ++i) {
      profile.sizes[profile.sizeCount++] = SizeOf(record.extraSizes[i].width, record.extraSizes[i].height);
    }
  }
  return profile;
}

}  // namespace quobrin::rv89
