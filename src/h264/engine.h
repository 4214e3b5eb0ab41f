// The H.264 decoder proper: NAL units in, frames out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/host_callbacks.h"
#include "common/platform.h"
#include "h264/dpb.h"
#include "h264/output_queue.h"
#include "h264/picture_decoder.h"
#include "h264/syntax/nal_unit.h"
#include "h264/syntax/sei.h"
#include "quobrin/h264.h"

namespace quobrin::h264 {

// All that headers decide (order counts, lists, marking, output order) happens on the calling thread, in stream order.
// With several threads each picture's slices go to one worker, which follows its references row by row.
class H264Engine {
 public:
  H264Engine(const H264OpenRecord& record, EngineKind kind);

  // A damaged unit is dropped in silence. After DEC_E_NO_FREE_FRAME or std::bad_alloc, give the same unit again.
  Status DecodeNal(const NalUnit& nal);

  // Finishes and queues all pictures, forgets the references, and waits for an IDR picture or a recovery point.
  // Made-up times start again from 0, since the host may be about to go elsewhere in the stream.
  void Flush();

  // Discards the frames whose turn to be shown has come.
  void FlushOutput();

  // Rates with a zero in them return to the stream's own.
  void SetFrameRate(const FrameRate& rate);

  // With every frame in its queue that is ready for the host.
  H264PicturePool& UpdatedPool() {
    output_.DeliverFinished();
    return pool_;
  }
  // For calls that may come from another thread.
  H264PicturePool& pool() { return pool_; }

  // Whether slices were dropped since the last call because their sequence asks for what the engine lacks.
  bool TakeRefusal() { return std::exchange(refused_, false); }

  const H264Sps* activeSps() const { return sets_.activeSps.get(); }
  bool started() const { return position_.started; }

 private:
  static constexpr int32_t kNotRecovered = INT32_MAX;

  // Where decoding stands since it began. A flush forgets it.
  struct StreamPosition {
    bool started = false;
    std::optional<uint32_t> prevRefFrameNum;
    std::optional<uint32_t> recoveryFrameNum;
    int32_t recoveryPoc = kNotRecovered;
    std::optional<CodedPicture> firstField;       // While it may still get a partner.
    std::optional<FrameDecision> decision;        // About a picture that could not be started yet.
    std::optional<H264PreviousSlice> skippedKey;  // Its other slices must not start decoding again.
    PictureRef latest;                            // Decoded last, and not skipped.
    bool latestIsLoneField = false;               // So far.
  };

  struct CurrentPicture {
    CodedPicture coded;
    H264PreviousSlice firstSlice;
    std::shared_ptr<PictureDecoder> decoder;
  };

  Status DecodeSlice(const NalUnit& nal);
  bool MayDecode(const NalUnit& nal) const;
  bool ContinuesSkippedKey(const SliceHeader& slice) const;
  void NoteStart(const NalUnit& nal);
  void AddSlice(SliceHeader header, BitReader bits, const NalUnit& nal);

  // Leaves no current picture if this one is to be dropped.
  Status ChangePicture(const SliceHeader& slice, const MediaTimestamp& timestamp);
  bool SkipsReference(const SliceHeader& slice, const MediaTimestamp& timestamp);
  // Flush without restarting the clock.
  void DropPictures();
  bool H264ActivateSps(const SliceHeader& slice);
  void InsertGapFrames(const SliceHeader& slice);
  bool IsSecondField(const PictureIdentity& picture) const;
  bool HasFreePictures();
  void H264StartPicture(const SliceHeader& slice, const MediaTimestamp& timestamp);
  StandIn StandInFor(const H264Picture& picture, H264PictureStructure structure) const;
  void NoteRecovery(CodedPicture& coded, const H264Sps& sps);
  void NoteTiming(const SliceHeader& slice, const MediaTimestamp& timestamp, H264Picture& picture);
  void H264FinishPicture();

  const int threads_;
  const FrameDecider decider_;
  H264PicturePool pool_;
  OutputQueue output_;
  H264Dpb dpb_;
  ParameterSets sets_;
  SeiState sei_;
  H264PocState pocState_;
  StreamPosition position_;
  std::optional<CurrentPicture> current_;
  std::optional<FrameRate> frameRate_;  // If the host has set one.
  bool refused_ = false;
  WorkerPool workers_;  // Last, so that they are gone first.
};

}  // namespace quobrin::h264
