// The data of one slice (clause 7.3.4), parsed and reconstructed in one pass.
#pragma once

#include <cstdint>
#include <span>

#include "h264/slice/macroblock.h"
#include "h264/slice/slice.h"

namespace quobrin::h264 {

// What a slice decoder needs of the picture that it decodes into.
class SliceTarget {
 public:
  // Tells that `count` more units of a band are reconstructed.
  virtual void OnUnitsDecoded(int band, int count) = 0;

  PictureLayout layout;
  uint32_t firstSliceNumber;
  std::vector<uint8_t> sliceGroups;  // By macroblock address; empty if there is only one.
  std::vector<MbEdge> columnEdges;
  DecodeQuality quality;

  bool IsDecoded(const H264MbInfo& info) const { return info.slice >= firstSliceNumber; }

 protected:
  SliceTarget(H264Picture& picture, const SliceHeader& firstSlice, DecodeQuality decodeQuality);
  ~SliceTarget() = default;
};

// Ends the slice at a unit that is damaged or that another slice has decoded. Allocates nothing.
void H264DecodeSliceData(const Slice& slice, uint32_t sliceNumber, SliceTarget& target);

}  // namespace quobrin::h264
