// The life of an MPEG-1/2 picture: headers in force, the host's decision, fields, references and output order.
#pragma once

#include <utility>

#include "common/host_callbacks.h"
#include "common/media_time.h"
#include "mpeg2/headers.h"
#include "mpeg2/macroblock_map.h"
#include "mpeg2/picture.h"
#include "mpeg2/slice_workers.h"
#include "mpeg2/user_data.h"
#include "quobrin/mpeg2.h"

namespace quobrin::mpeg2 {

// A picture starts with its first slice, and ends with the first slice of the next one.
class Mpeg2Context {
 public:
  explicit Mpeg2Context(const Mpeg2OpenRecord& record);

  // False if the unit would start a picture and none is free. It can then be given again, as after a failed
  // allocation. A unit that is damaged or not supported is ignored.
  bool Mpeg2DecodeUnit(ByteSpan unit, const MediaTimestamp& timestamp);

  // Takes effect at the next I picture.
  void RequestScale(DecodeScaleMode mode) { requestedScale_ = mode; }

  // Queues the pictures in hand for output as they are. Decoding resumes at the next I picture, and made-up times start
  // again from 0, since the host may be about to jump in the stream. The decoder's own flushes, at a change of scale or
  // a skipped reference, keep the clock running.
  void Mpeg2FlushDecoder();

  // Whether pictures were dropped since the last call because their sequence is not 4:2:0 or too large, or because they
  // are D pictures.
  bool TakeRefusal() { return std::exchange(refused_, false); }

  PicturePool& pool() { return pool_; }
  const Headers& headers() const { return headers_; }
  bool hasForwardReference() const { return static_cast<bool>(forward_); }

 private:
  bool BeginFrameOrField();
  void BeginSecondField();
  bool BeginFrame();
  bool Admit(const PictureRef& picture);
  void Mpeg2SetupPicture(Mpeg2Picture& picture) const;
  void MakeCurrent(const PictureRef& picture, bool skipped);
  void Mpeg2StartPicture();
  void DecodeSlice(int code, BitReader& bits);

  bool CanDecodeSequence() const;
  bool LacksReferencesOfB() const;

  void Mpeg2StoreDecodedPicture();
  void ConcealLosses(const Mpeg2Picture& picture);
  void Mpeg2AdvanceReferences();
  void FlushReferences();
  void QueueOutput(const PictureRef& picture);

  PicturePool pool_;
  const FrameDecider decider_;
  Headers headers_;
  UserDataRouter userData_;
  MadeUpClock clock_;
  DecodeScaleMode requestedScale_;
  DecodeScaleMode activeScale_;
  bool fastB_ = false;
  bool refused_ = false;

  PictureRef current_;
  PictureRef forward_;
  PictureRef backward_;  // The newest reference, until the next one starts. Only then is it shown.
  MacroblockMap map_;
  Mpeg2SliceWorkers workers_;  // Last, so that they stop before their pictures go.
};

}  // namespace quobrin::mpeg2
