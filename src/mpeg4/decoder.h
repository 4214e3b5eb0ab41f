// The life of an MPEG-4 Part 2 picture: headers in force, the host's decision, references, workers and output order.
#pragma once

#include <utility>

#include <optional>
#include <vector>

#include "common/platform.h"
#include "mpeg4/clock.h"
#include "mpeg4/picture.h"
#include "mpeg4/vop.h"
#include "quobrin/mpeg4.h"

namespace quobrin::mpeg4 {

// Passes pictures on to the pool's output queue in the order given, each as soon as it is complete.
class OutputOrder {
 public:
  explicit OutputOrder(PicturePool& pool) : pool_(pool) { waiting_.reserve(pool.size()); }

  void Append(PictureRef picture);
  // For whichever thread has completed a picture.
  void QueueComplete();

 private:
  PicturePool& pool_;
  Lock lock_;
  std::vector<PictureRef> waiting_;
};

// Each worker decodes a whole VOP, a few rows behind the workers of its references.
class Mpeg4Decoder {
 public:
  explicit Mpeg4Decoder(const Mpeg4OpenRecord& record);
  ~Mpeg4Decoder();

  // False, with nothing changed, if the unit is a VOP and no picture is free. A unit that is damaged or not supported
  // is ignored.
  bool DispatchStartCode(ByteSpan unit, const MediaTimestamp& timestamp);

  // Takes effect at the next I-VOP.
  void RequestScale(DecodeScaleMode mode) { requestedScale_ = mpeg4dsp::Scale::Of(mode); }
  void SetFrameRate(FrameRate rate);

  // Queues all decoded pictures for output. Decoding resumes at the next I-VOP.
  void FlushReferences();
  void FlushOutput();

  // Whether VOPs were dropped since the last call that ask for what the decoder lacks, or for want of a layer when the
  // latest one did.
  bool TakeRefusal() { return std::exchange(refused_, false); }

  PicturePool& pool() { return pool_; }
  const std::optional<Mpeg4VolHeader>& vol() const { return vol_; }
  std::optional<uint8_t> profileAndLevel() const { return profileAndLevel_; }
  VopType lastType() const { return lastType_; }
  bool hasForwardReference() const { return static_cast<bool>(forward_); }

 private:
  void ConfigureVol(const Mpeg4VolHeader& vol);
  bool DispatchVop(BitReader bits, const MediaTimestamp& timestamp);
  PictureRef TakeFreePicture();
  bool Admit(VopType type, const MediaTimestamp& timestamp);
  mpeg4dsp::Scale ChooseScale(VopType type);
  PictureDescription Describe(const Vop& vop) const;
  void Start(Vop vop);
  void WaitForWorkers();

  PicturePool pool_;
  OutputOrder output_;
  const FrameDecider decider_;
  mpeg4dsp::Scale requestedScale_;
  FrameRate frameRate_;

  std::optional<uint8_t> profileAndLevel_;
  Mpeg4VoHeader vo_;
  std::optional<Mpeg4VolHeader> vol_;
  bool volFromOpen_ = false;
  bool unservedLayer_ = false;  // The latest layer header asked for what the decoder lacks, and was not taken.
  bool refused_ = false;
  VopClock clock_;
  VopType lastType_ = VopType::kI;

  // The two newest I, P or S pictures. The backward one is shown when another replaces it.
  PictureRef forward_;
  PictureRef backward_;
  std::optional<WorkerPool> workers_;
};

}  // namespace quobrin::mpeg4
