// Reference picture lists (clause 8.2.4).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "h264/frame_store.h"

namespace quobrin::h264 {

// An entry of a list, as the picture buffer was marked when the slice arrived.
struct ListedPicture {
  int32_t poc() const { return order.Of(structure); }

  // Null is the placeholder, for a reference that is missing. Whoever decodes the slice must hold the picture.
  const H264Picture* picture = nullptr;
  int frameId = 0;
  H264PictureStructure structure = kFrame;
  bool longTerm = false;
  FieldOrder order;
};

using RefLists = std::array<std::vector<ListedPicture>, 2>;

// Each list has exactly as many entries as the header says.
RefLists H264BuildRefLists(const SliceHeader& slice, const CodedPicture& current,
                           std::span<const H264FrameStore> stores);

// What the lost macroblocks of a picture that begins with an I slice are copied from, if anything.
StoredReference H264ChooseConcealmentRef(const CodedPicture& current, std::span<const H264FrameStore> stores);

}  // namespace quobrin::h264
