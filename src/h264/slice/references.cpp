#include "h264/slice/references.h"

#include <algorithm>
#include <cstdlib>

namespace quobrin::h264 {
namespace {

// One macroblock's worth of even samples. Edge emulation repeats it over a picture of any size.
struct Placeholder {
  // The planes point into the object's own samples, so a copy would still refer to the first
  // object.
  explicit Placeholder(std::array<uint8_t, kComponentCount> values) {
    for (const Component component : {kY, kCb, kCr}) {
      samples[component].fill(values[component]);
      planes[component] = {samples[component].data(), 0, kMbSize, kMbSize};
    }
    // No thread decodes into a placeholder, so it has to be complete from the start, or whoever
    // waits for its rows would hang.
    progress.Publish(Progress::kComplete);
  }

  std::array<std::array<uint8_t, PlaneBuffer::kOverread>, kComponentCount> samples;
  Planes planes;
  Progress progress;
};

const Placeholder& ThePlaceholder() {
  static const Placeholder placeholder(kBlankSamples);
  return placeholder;
}

const Placeholder& Grey() {
  static const Placeholder grey({kMidGrey, kMidGrey, kMidGrey});
  return grey;
}

Reference MakeReference(const Slice& slice, const ListedPicture& listed, H264PictureStructure current) {
  const bool shifted = current != kFrame && slice.header.sps->chromaFormat == ChromaFormat::k420;
  const bool standsIn = !listed.picture && slice.missingReference;
  const H264Picture* const source = standsIn ? slice.missingReference->picture : listed.picture;
  const H264PictureStructure structure =
      standsIn ? slice.missingReference->StructureFor(listed.structure) : listed.structure;
  return {.planes = standsIn ? StandInPlanes(*slice.missingReference, listed.structure)
                             : ReferencePlanes(listed.picture, listed.structure),
          .progress = source ? &source->ProgressOf(structure) : &ThePlaceholder().progress,
          .listed = listed,
          .id = MakeReferenceId(listed.frameId, listed.structure),
          .chromaOffset = static_cast<int8_t>(shifted ? 2 * (ParityOf(current) - ParityOf(listed.structure)) : 0)};
}

// A field macroblock finds each frame as two fields, that of its own parity first.
void FillLists(ReferenceLists& lists, const Slice& slice, H264PictureStructure structure) {
  const bool splitsFrames = structure != slice.header.picture.structure;
  lists.structure = structure;
  lists.currentPoc = slice.order.Of(structure);
  for (const int list : {0, 1}) {
    // Three frames give six fields, and fields 4 and 5 both come from frame 2.
    lists.counts[list] = std::min(slice.header.refCount[list] << splitsFrames, kMaxReferences);
    for (int index = 0; index < lists.counts[list]; ++index) {
      ListedPicture listed = slice.lists[list][index >> splitsFrames];
      if (splitsFrames) listed.structure = FieldOf(ParityOf(structure) ^ (index & 1));
      lists.entries[list][index] = MakeReference(slice, listed, structure);
    }
  }
}

}  // namespace

Planes ReferencePlanes(const H264Picture* picture, H264PictureStructure structure) {
  return picture ? picture->PlanesOf(structure) : ThePlaceholder().planes;
}

// The picture decoded last may not be a reference, whose margins are filled.
Planes StandInPlanes(const StandIn& standIn, H264PictureStructure structure) {
  if (!standIn.picture) return Grey().planes;
  Planes planes = standIn.picture->PlanesOf(standIn.StructureFor(structure));
  for (Plane& plane : planes) plane.margin = 0;
  return planes;
}

std::optional<int> DistScaleFactor(int32_t currentPoc, const ListedPicture& first, const ListedPicture& second) {
  // The difference is taken in 64 bits and then clamped, so distant order counts cannot overflow.
  const auto distance = [&](int64_t poc) {
    return static_cast<int>(std::clamp<int64_t>(poc - first.poc(), -128, 127));
  };
  const int between = distance(second.poc());
  // This also keeps the division below from dividing by zero.
  if (between == 0 || first.longTerm) return std::nullopt;
  // With the pictures at 0 and 8 and the current one at 4, the reciprocal is 16388 / 8 = 2048 and
  // the result (4 * 2048 + 32) >> 6 = 128, half of 256.
  const int reciprocal = (16384 + std::abs(between / 2)) / between;
  return std::clamp((distance(currentPoc) * reciprocal + 32) >> 6, -1024, 1023);
}

SliceReferences::SliceReferences(const Slice& slice) : setCount_(slice.header.mbaff ? kMaxSets : 1) {
  FillLists(sets_[0], slice, slice.header.picture.structure);
  // Set 1 is for parity 0 and set 2 for parity 1. Outside MBAFF they stay unfilled, so an index
  // must be below setCount().
  for (int set = 1; set < setCount_; ++set) FillLists(sets_[set], slice, FieldOf(set - 1));
}

}  // namespace quobrin::h264
