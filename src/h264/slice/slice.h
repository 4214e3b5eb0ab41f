// A slice with all that it takes to decode it on any thread, and the picture that it goes into.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "h264/dsp/chroma_block.h"
#include "h264/picture.h"
#include "h264/ref_lists.h"

namespace quobrin::h264 {

// A NAL unit's payload, and where its macroblocks begin.
class Partition {
 public:
  Partition() = default;
  // Shares `storage`, which holds the bits, if it is given; else copies them.
  explicit Partition(const BitReader& bits, std::shared_ptr<const std::vector<uint8_t>> storage = nullptr)
      : storage_(std::move(storage)), bytes_(bits.data()), start_(bits.Position()) {
    if (storage_) return;
    storage_ = std::make_shared<const std::vector<uint8_t>>(bytes_.begin(), bytes_.end());
    bytes_ = *storage_;
  }

  bool present() const { return !bytes_.empty(); }
  size_t size() const { return bytes_.size(); }

  BitReader Reader() const {
    BitReader bits(bytes_);
    bits.Seek(start_);
    return bits;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> storage_;
  ByteSpan bytes_;
  int64_t start_ = 0;
};

// A slice that is not partitioned has all its data in the first.
enum PartitionIndex { kMainPartition, kIntraPartition, kInterPartition, kPartitionCount };

// What stands in for a reference that is missing before the recovery point, and for lost macroblocks without a
// reference: the picture decoded last if it has the same size (for a second field, its first), else grey. So no sample
// depends on what a pool picture held before.
struct StandIn {
  H264PictureStructure StructureFor(H264PictureStructure structure) const { return field.value_or(structure); }

  const H264Picture* picture = nullptr;       // Null for grey.
  std::optional<H264PictureStructure> field;  // The only one that it has, if it lacks the other.
};

struct Slice {
  SliceHeader header;
  std::array<Partition, kPartitionCount> partitions;
  std::optional<uint32_t> partitionId;  // slice_id, if the slice is partitioned.
  RefLists lists;
  FieldOrder order;  // Of its own picture.
  // Before the recovery point a missing reference is this; after it, blank.
  std::optional<StandIn> missingReference;
};

// The shortcuts that the host has asked for.
struct DecodeQuality {
  bool skip = false;
  bool deblock = true;
  bool integerSamples = false;
};

// A place in the frame's MbGrid.
struct MbPosition {
  int x;
  int row;
};

// The first samples of a macroblock. A field macroblock has doubled strides.
struct MbSamples {
  uint8_t* luma;
  ptrdiff_t stride;
  ChromaBlock<uint8_t> chroma;
};

// Four macroblocks in a row share out the next cache line across of the lines they are about to touch: four luma lines
// each from `luma` on, and one line of each chroma plane from `chroma`'s, if the picture has chroma.
template <bool kForWriting, typename Sample>
QUOBRIN_ALWAYS_INLINE void PrefetchLinesAhead(const uint8_t* luma, ptrdiff_t stride, const ChromaBlock<Sample>& chroma,
                                              bool hasChroma, int mbX) {
  constexpr int kAhead = 64;
  const uint8_t* const lumaLines = luma + (mbX & 3) * 4 * stride + kAhead;
  for (int line = 0; line < 4; ++line) __builtin_prefetch(lumaLines + line * stride, kForWriting);
  if (!hasChroma) return;
  const uint8_t* const chromaLine = chroma.cb + (mbX & 7) * chroma.stride + kAhead;
  __builtin_prefetch(chromaLine, kForWriting);
  __builtin_prefetch(chromaLine + chroma.toCr, kForWriting);
}

// Where the macroblocks of a frame or field picture lie.
struct PictureLayout {
  PictureLayout(H264Picture& picture, const SliceHeader& slice)
      : grid(picture.macroblocks),
        planes(picture.samples.planes()),
        structure(slice.picture.structure),
        mbaff(slice.mbaff),
        chromaFormat(slice.sps->chromaFormat),
        chromaHeight(8 * static_cast<int>(chromaFormat)),
        widthInMbs(slice.sps->widthInMbs),
        mbCount(slice.sps->frameMbs() / (isField() ? 2 : 1)) {}

  bool isField() const { return structure != kFrame; }
  bool hasChroma() const { return chromaFormat != ChromaFormat::kMonochrome; }

  // A unit is a macroblock, or a pair in an MBAFF frame. A band is a row of units, and spans this many grid rows.
  int unitCount() const { return mbaff ? mbCount / 2 : mbCount; }
  int bandCount() const { return unitCount() / widthInMbs; }
  int rowsPerBand() const { return mbaff || isField() ? 2 : 1; }
  int FirstRowOf(int band) const { return band * rowsPerBand() + ParityOf(structure); }

  MbSamples SamplesAt(MbPosition at, bool field) const {
    const int parity = field ? at.row & 1 : 0;
    const Plane& cb = planes[kCb];
    return {planes[kY].At(kMbSize * at.x, kMbSize * (at.row - parity) + parity),
            planes[kY].stride << field,
            {cb.At(kMbSize / 2 * at.x, chromaHeight * (at.row - parity) + parity), cb.stride << field,
             planes[kCr].data - cb.data}};
  }

  MbGrid& grid;
  Planes planes;  // Of the whole frame.
  H264PictureStructure structure;
  bool mbaff;
  ChromaFormat chromaFormat;
  int chromaHeight;  // Of a macroblock.
  int widthInMbs;
  int mbCount;
};

}  // namespace quobrin::h264
