// The entries of the decoded picture buffer, and the pictures that enter it.
#pragma once

#include <cstdint>
#include <span>

#include "h264/picture.h"
#include "h264/picture_order.h"

namespace quobrin::h264 {

// A frame or a field that has been started.
struct CodedPicture {
  int32_t poc() const { return order.Of(structure); }

  PictureRef picture;  // None for a frame that stands for a gap in frame_num.
  int frameId = 0;
  H264PictureStructure structure = kFrame;
  uint32_t frameNum = 0;
  FieldOrder order;
  bool idr = false;
  bool reference = false;
  bool recoveryFrame = false;  // Output may start here.
  RefPicMarking marking;
};

// A frame, or the field of one that has come so far. The sets of fields are those of H264PictureStructure.
struct H264FrameStore {
  int32_t poc() const { return order.Of(static_cast<H264PictureStructure>(fields)); }
  bool isReference() const { return (shortTerm | longTerm) != 0; }

  // Frames that came before frame_num wrapped count as negative.
  int64_t FrameNumWrap(uint32_t currentFrameNum, uint32_t maxFrameNum) const {
    return frameNum > currentFrameNum ? int64_t{frameNum} - maxFrameNum : frameNum;
  }

  PictureRef picture;
  int frameId = 0;
  uint8_t fields = 0;
  uint8_t shortTerm = 0;
  uint8_t longTerm = 0;
  uint32_t frameNum = 0;
  uint32_t longTermFrameIdx = 0;
  FieldOrder order;
  bool recoveryFrame = false;
  bool outputDone = false;
};

// A reference frame or field among the stores, or none.
struct StoredReference {
  bool operator==(const StoredReference&) const = default;
  explicit operator bool() const { return store >= 0; }

  int store = -1;
  H264PictureStructure structure = kFrame;
};

// How the current picture numbers the references (clause 8.2.4.1).
class PictureNumbering {
 public:
  PictureNumbering(std::span<const H264FrameStore> stores, const CodedPicture& current, uint32_t maxFrameNum)
      : stores_(stores), structure_(current.structure), frameNum_(current.frameNum), maxFrameNum_(maxFrameNum) {}

  int64_t currentPicNum() const { return Number(frameNum_, structure_); }
  int64_t maxPicNum() const { return structure_ == kFrame ? maxFrameNum_ : 2 * maxFrameNum_; }

  StoredReference H264FindShortTermPicture(int64_t picNum) const {
    return Find(&H264FrameStore::shortTerm, picNum,
                [&](const H264FrameStore& store) { return store.FrameNumWrap(frameNum_, maxFrameNum_); });
  }

  StoredReference H264FindLongTermPicture(int64_t longTermPicNum) const {
    return Find(&H264FrameStore::longTerm, longTermPicNum,
                [](const H264FrameStore& store) { return store.longTermFrameIdx; });
  }

 private:
  int64_t Number(int64_t frameNumber, H264PictureStructure part) const {
    return part == kFrame ? frameNumber : 2 * frameNumber + (part == structure_);
  }

  template <typename FrameNumber>
  StoredReference Find(uint8_t H264FrameStore::*marked, int64_t number, FrameNumber frameNumber) const {
    for (int index = 0; index < std::ssize(stores_); ++index) {
      const H264FrameStore& store = stores_[index];
      for (const H264PictureStructure part : {kFrame, kTopField, kBottomField}) {
        const bool eligible = (part == kFrame) == (structure_ == kFrame) && (store.*marked & part) == part;
        if (eligible && Number(frameNumber(store), part) == number) return {index, part};
      }
    }
    return {};
  }

  std::span<const H264FrameStore> stores_;
  H264PictureStructure structure_;
  uint32_t frameNum_;
  uint32_t maxFrameNum_;
};

}  // namespace quobrin::h264
