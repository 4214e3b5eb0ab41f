// Carries user data to the host with the picture that it preceded, or with a later one if that is not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bit_reader.h"
#include "mpeg2/headers.h"

namespace quobrin::mpeg2 {

// What would exceed the size limit, or finds no memory, is lost: that is no reason to stop decoding.
class Mpeg2UserDataBuffer {
 public:
  static constexpr size_t kMaxSize = 2 * 1024 * 1024;

  // Hosts get each unit between two start codes.
  void AppendUnit(ByteSpan unit);
  // Appends the contents of `source` and empties it.
  void Take(Mpeg2UserDataBuffer& source);
  void Reset() { bytes_.clear(); }

  ByteSpan bytes() const { return bytes_; }

 private:
  bool MakeRoom(size_t extra);

  std::vector<uint8_t> bytes_;
};

class UserDataRouter {
 public:
  void Mpeg2ParseUserData(ByteSpan unit) { collected_.AppendUnit(unit); }

  // What becomes of the data that was collected before a picture or field.
  void GiveTo(Mpeg2UserDataBuffer& picture) { picture.Take(collected_); }
  void DropBPicture() { carried_.Take(collected_); }
  void DropReference(Structure structure);

  // The turn of a dropped reference to be shown would have come with the next reference.
  void ReleaseHeld();

  // Puts the data of dropped pictures before that of a picture that is about to be shown.
  void Deliver(Mpeg2UserDataBuffer& picture);
  void ForgetCarried() { carried_.Reset(); }

 private:
  Mpeg2UserDataBuffer collected_;
  Mpeg2UserDataBuffer held_;     // Of a dropped reference.
  Mpeg2UserDataBuffer carried_;  // For the next picture shown.
  int heldFields_ = 0;           // The Structure values of the fields in `held_`, as bits.
};

}  // namespace quobrin::mpeg2
