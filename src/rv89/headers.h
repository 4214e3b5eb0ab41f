// Picture and slice headers, in both framings.
#pragma once

#include <optional>

#include "common/bit_reader.h"
#include "rv89/profile.h"
#include "rv89/status.h"

namespace quobrin::rv89 {

// The values are those of FrameDescriptor::codingType.
enum class PictureType { kI = 0, kP = 1, kB = 2 };

// What all the slices of a picture agree on.
struct PictureIdentity {
  bool operator==(const PictureIdentity&) const = default;

  PictureType type = PictureType::kI;
  PictureSize size;
  int timestamp = 0;
  bool otherIntraCode = false;  // I pictures have two type codes.
  int sizeIndex = 0;            // RealVideo 8, like the next.
  bool checkBit = false;
};

struct PictureHeader : PictureIdentity {
  bool noDeblocking = false;
  int vlcShift = 0;  // RealVideo 9: moves the choice of code tables towards those of higher quantisers.
};

// In packets every slice repeats the picture header, and the first one's counts.
struct SliceHeader {
  PictureHeader picture;
  int qp = 0;
  int firstMb = 0;
};

// The sizes that a RealVideo 9 header can take over from earlier pictures.
class SizeHistory {
 public:
  explicit SizeHistory(PictureSize openSize) : current_(openSize), previous_(openSize) {}

  PictureSize Inherited(PictureType type) const { return type == PictureType::kB ? previous_ : current_; }
  void Advance(const PictureHeader& header);

 private:
  PictureSize current_;
  PictureSize previous_;
};

// Packets. The size is not checked.
std::optional<SliceHeader> ParseSliceHeader(BitReader& bits, const Rv89Profile& profile, const SizeHistory& sizes);

// Start codes. The picture header serves as the first slice's.
Rv89Status ParsePictureHeaderStartCode(BitReader& bits, const Rv89Profile& profile, SliceHeader& header);
std::optional<SliceHeader> ParseSliceHeaderStartCode(BitReader& bits, const Rv89Profile& profile,
                                                     const PictureHeader& picture);

}  // namespace quobrin::rv89
