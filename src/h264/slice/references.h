// A slice's reference lists, in the form that prediction needs.
#pragma once

#include <array>
#include <cstdint>

#include "h264/slice/slice.h"

namespace quobrin::h264 {

// A frame or a field to predict from.
struct Reference {
  // Returns once the rows above `row` are decoded. A field counts its own rows.
  void WaitForRows(int row) const { progress->WaitFor(std::max(row, 1) << (listed.structure != kFrame)); }

  Planes planes;
  const Progress* progress;
  ListedPicture listed;
  ReferenceId id;
  int8_t chromaOffset;  // Between the chroma lines of fields of different parity, in eighth samples.
};

// The planes of a listed picture, or those of the placeholder, which are blank.
Planes ReferencePlanes(const H264Picture* picture, H264PictureStructure structure);
// Those of what stands in for a picture of this structure.
Planes StandInPlanes(const StandIn& standIn, H264PictureStructure structure);

// Clause 8.4.1.2.3. None if the distances say nothing.
std::optional<int> DistScaleFactor(int32_t currentPoc, const ListedPicture& first, const ListedPicture& second);

struct ReferenceLists {
  H264PictureStructure structure;  // Of the macroblocks that use them.
  int32_t currentPoc;
  std::array<int, 2> counts;
  std::array<std::array<Reference, kMaxReferences>, 2> entries;
};

// The slice's own lists, and in an MBAFF frame those of its top and its bottom field macroblocks.
class SliceReferences {
 public:
  static constexpr int kMaxSets = 3;

  explicit SliceReferences(const Slice& slice);

  int setCount() const { return setCount_; }
  const ReferenceLists& operator[](int listSet) const { return sets_[listSet]; }

 private:
  int setCount_;
  std::array<ReferenceLists, kMaxSets> sets_;
};

}  // namespace quobrin::h264
