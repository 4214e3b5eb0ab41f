// One picture's life: the wait for a key picture, the host's decision, the references, and the output order.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "wmv/frame.h"
#include "wmv/headers.h"
#include "wmv/output_queue.h"
#include "wmv/picture_job.h"

namespace quobrin::wmv {

enum class Outcome {
  kDecoded,
  kNoPicture,    // The packet was empty, skipped, unwanted or damaged.
  kNoFreeFrame,  // Nothing has changed.
};

// The values are those that the host is told.
enum class KeyWait : uint32_t {
  kNone = 0,
  kNextAnchor = 1,  // The B pictures that follow the first I picture lack a reference.
  kKeyPicture = 2,
};

class Decoder {
 public:
  Decoder(const OpenRecord& record, const SequenceHeader& sequence);

  Outcome DecodeFrame(ByteSpan packet, const MediaTimestamp& timestamp);

  // Lets the host fetch all pictures. Nothing more is decoded before Flush.
  void Drain();
  // Drops the pictures in hand and waits for a key picture. Made-up times start again, since the host may be about to
  // go elsewhere in the stream.
  void Flush();

  void SetSkipUntilKey(bool skip) { skipUntilKey_ = skip ? KeyWait::kKeyPicture : KeyWait::kNone; }
  KeyWait skipUntilKey() const { return skipUntilKey_; }

  OutputQueue& output() { return output_; }
  const SequenceHeader& sequence() const { return sequence_; }
  PictureType pictureType() const { return pictureType_; }
  int frameRate() const { return frameRate_; }

 private:
  // Flush without restarting the clock, for a stream that goes on.
  void DropPictures();

  // An anchor, and the samples that stand for it in prediction.
  struct Reference {
    FrameRef frame;
    Planes planes;
  };

  void SkipFrame();
  bool CanDecode(const PictureHeader& header) const;
  void Commit(const StreamState& state, PictureType type);
  void RetireAnchor();
  bool DecodeAnchor(const PictureHeader& header, const FrameRef& frame, BitReader& bits);
  bool DecodeSamples(const PictureHeader& header, Frame& frame, BitReader& bits);

  const SequenceHeader sequence_;
  const FrameDecider decider_;
  OutputQueue output_;
  Workspace workspace_;
  AdaptedReference adapted_;

  StreamState state_;
  std::atomic<int> frameRate_;  // That of `state_`, for the thread that fetches.
  PictureType pictureType_ = PictureType::kI;
  KeyWait skipUntilKey_ = KeyWait::kKeyPicture;
  SpeedMask speed_ = SpeedMask::ForLevel(0);

  Reference forward_;
  FrameRef anchor_;             // The last good I or P picture.
  bool anchorPending_ = false;  // It is held back, because B pictures may still come before it.
};

}  // namespace quobrin::wmv
