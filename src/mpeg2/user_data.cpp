/*
 * Stores user data units in size-limited buffers and moves the bytes on as pictures are decoded,
 * dropped or shown. Collected bytes go to their picture, or, if it is dropped, straight to
 * `carried_` for a B picture and by way of `held_` for a reference. Deliver then puts the carried
 * bytes in front of those of the next picture shown.
 */
#include "mpeg2/user_data.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quobrin::mpeg2 {

// Room for the whole wrapped unit is made first, so a unit is stored complete or not at all: 10
// bytes take up 16.
void Mpeg2UserDataBuffer::AppendUnit(ByteSpan unit) {
  static constexpr uint8_t kStartCode[] = {0, 0, 1};
  if (!MakeRoom(unit.size() + 2 * sizeof kStartCode)) return;
  for (const ByteSpan piece : {ByteSpan(kStartCode), unit, ByteSpan(kStartCode)}) {
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  }
}

// `source` is emptied even if its bytes did not fit, and must be another buffer than this one.
void Mpeg2UserDataBuffer::Take(Mpeg2UserDataBuffer& source) {
  if (MakeRoom(source.bytes_.size())) bytes_.insert(bytes_.end(), source.bytes_.begin(), source.bytes_.end());
  source.Reset();
}

bool Mpeg2UserDataBuffer::MakeRoom(size_t extra) {
  const size_t size = bytes_.size() + extra;
  if (size > kMaxSize) return false;
  try {
    // Doubling keeps a run of small units from reallocating each time. A needed size of 3000
    // reserves 6000, but never more than kMaxSize.
    if (size > bytes_.capacity()) bytes_.reserve(std::min(2 * size, kMaxSize));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A frame, or a field that comes when both field bits are set, begins a new reference, so the data
// held for the previous one is released first. The second field of a pair instead adds its data to
// that of the first.
void UserDataRouter::DropReference(Structure structure) {
  if (structure == Structure::kFrame || heldFields_ == static_cast<int>(Structure::kFrame)) ReleaseHeld();
  if (collected_.bytes().empty()) return;
  held_.Take(collected_);
  heldFields_ |= static_cast<int>(structure);
}

void UserDataRouter::ReleaseHeld() {
  carried_.Take(held_);
  heldFields_ = 0;
}

void UserDataRouter::Deliver(Mpeg2UserDataBuffer& picture) {
  if (carried_.bytes().empty()) return;
  // Appending to the older data and then swapping keeps stream order. Take has emptied `picture`,
  // so the swap also leaves `carried_` empty.
  carried_.Take(picture);
  std::swap(carried_, picture);
}

}  // namespace quobrin::mpeg2
