// The record of one frame in the pool. A frame that is coded as two fields has one record too.
#pragma once

#include <array>
#include <cstdint>

#include "common/media_time.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/platform.h"
#include "common/video_frame_mgr.h"
#include "h264/mb_info.h"

namespace quobrin::h264 {

// The macroblocks of a frame, by rows. Field macroblocks lie in the even rows for the top field and in the odd ones for
// the bottom field, in field pictures as in MBAFF frames. A frame of records that are never available surrounds them.
class MbGrid {
 public:
  // The index of one such record. Its vectors are zero.
  static constexpr int kUnavailableIndex = 0;

  // Keeps the records if the size is the same as before.
  void Allocate(int widthInMbs, int heightInMbs, int lists);

  int stride() const { return stride_; }
  int Index(int x, int row) const { return (row + kRowsAbove) * stride_ + x + 1; }

  H264MbInfo* info() { return info_.data(); }
  const H264MbInfo* info() const { return info_.data(); }
  H264MbMotion* motion(int list) { return motion_[list].data(); }
  const H264MbMotion* motion(int list) const { return motion_[list].data(); }

  // Asks for one macroblock's records ahead of their use: its info and the vectors of each list that the grid keeps.
  enum Access { kForReading, kForWriting };
  template <Access kAccess>
  QUOBRIN_ALWAYS_INLINE void Prefetch(ptrdiff_t index) const {
    __builtin_prefetch(info() + index, kAccess);
    for (const int list : {0, 1}) {
      if (motion(list)) __builtin_prefetch(motion(list) + index, kAccess);
    }
  }

  // The first of kMaxFrameMbs slice numbers that no record has yet.
  uint32_t TakeSliceNumbers() { return (++pictures_) * kMaxFrameMbs; }

 private:
  static constexpr int kRowsAbove = 2;

  AlignedBuffer<H264MbInfo> info_;
  std::array<AlignedBuffer<H264MbMotion>, 2> motion_;
  int stride_ = 0;
  uint32_t pictures_ = 0;
};

// What decides a frame's output time. Durations count the stream's clock ticks.
struct PictureTiming {
  MediaTimestamp timestamp{};
  TickLength tick;
  uint64_t ticks = 0;      // How long the frame is shown.
  TickLength removalTick;  // The VUI's, which cpb_removal_delay counts in, if the stream has one.
  uint32_t cpbRemovalDelay = 0;
  bool bufferingPeriod = false;
  bool fixedFrameRate = false;
};

struct H264Picture {
  static constexpr int kMargin = 32;

  // Makes the buffers fit the sequence, and marks all rows as not yet decoded.
  void H264SetupPicture(std::shared_ptr<const H264Sps> sequence, H264PictureStructure first, EngineKind engine);

  // The samples of the frame or of one field. They have a margin only if they were decoded in this form.
  Planes PlanesOf(H264PictureStructure structure) const;

  bool codedAsFields() const { return firstStructure != kFrame; }
  const Progress& ProgressOf(H264PictureStructure structure) const {
    return codedAsFields() && structure == firstStructure ? firstFieldRows : frameRows;
  }

  // Fills in all but `frame.picture`.
  void H264FillOutputFrame(FrameDescriptor& frame) const;

  // Workers read these.
  std::shared_ptr<const H264Sps> sps;
  H264PictureStructure firstStructure = kFrame;
  PlaneBuffer samples;
  MbGrid macroblocks;
  // Both count the frame's luma rows that are final, with their margins, chroma and macroblock records. One that
  // catches up with them sleeps until another row of macroblocks is done.
  Progress firstFieldRows{kMbSize};
  Progress frameRows{kMbSize};

  // These are for the calling thread only.
  PictureTiming timing;
  int32_t picOrderCnt = 0;
  bool skipped = false;  // By the host's decision.
};

using H264PicturePool = VideoFrameMgr<H264Picture>;
using PictureRef = H264PicturePool::Ref;

// What a picture holds before it is decoded, and what is predicted from a reference that is missing.
inline constexpr std::array<uint8_t, kComponentCount> kBlankSamples = {16, 128, 128};

// How far a luma coordinate is shifted to give the chroma row.
constexpr int ChromaRowShift(ChromaFormat format) { return format == ChromaFormat::k422 ? 0 : 1; }

}  // namespace quobrin::h264
