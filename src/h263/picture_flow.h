// The life of a picture in both decoders: the pool, the one reference, the scale and the clock.
#pragma once

#include <optional>
#include <utility>

#include "common/bit_reader.h"
#include "common/video_frame_mgr.h"
#include "h263/clock.h"
#include "h263/picture.h"

namespace quobrin::h263 {

// A decoder adds its input and its syntax. Pictures are never reordered, so each is queued as soon as it is decoded.
class PictureFlow {
 public:
  using Pool = VideoFrameMgr<H263Picture>;

  virtual ~PictureFlow();

  // Keeps `consumed` up to date, and can be repeated with the rest after DEC_E_NO_FREE_FRAME or std::bad_alloc. A
  // picture that is damaged or not supported is skipped without a status.
  virtual Status Decode(const DecodeInput& input, ByteSpan data, uint32_t& consumed) = 0;
  virtual void FlushInput() = 0;
  virtual size_t BufferedBytes() const = 0;
  virtual const char* CodecName() const = 0;

  // Decoding resumes at the next intra picture.
  virtual void FlushReference() { reference_ = {}; }

  // Whether pictures were dropped since the last call because they use what the decoder lacks.
  bool TakeRefusal() { return std::exchange(refused_, false); }

  // Takes effect at the next intra picture.
  void RequestScale(DecodeScaleMode mode) { requestedScale_ = mpeg4dsp::Scale::Of(mode); }
  void SetFrameRate(FrameRate rate) { frameRate_ = rate; }

  Pool& pool() { return pool_; }
  const std::optional<PictureFormat>& format() const { return format_; }
  FrameRate frameRate() const { return frameRate_; }

 protected:
  explicit PictureFlow(const OpenRecord& record);

  bool HasFreePicture() const { return pool_.GetFramePoolCount() > 0; }

  // Drops the reference, which no longer fits.
  void SetFormat(const PictureFormat& format);

  // Needs a free picture and a format. `decodeMacroblocks(const PictureJob&)` tells whether it made the whole picture,
  // which then is queued and becomes the reference. It is not called for an inter picture that lacks one.
  template <typename DecodeMacroblocks>
  void BuildPicture(PictureType type, const MediaTimestamp& timestamp, DecodeMacroblocks decodeMacroblocks) {
    if (type == PictureType::kInter && !reference_) return;
    Pool::Ref picture = SetupPicture(type, timestamp);
    if (!decodeMacroblocks(PictureJob{*picture, reference_.get(), workspace_})) return;
    pool_.QueueOutput(picture);
    reference_ = std::move(picture);
  }

  // For a picture that takes its time without being decoded.
  void PassPicture() { clock_.CountPicture(frameRate_); }
  void RestartClock() { clock_.Restart(); }

  bool refused_ = false;

 private:
  Pool::Ref SetupPicture(PictureType type, const MediaTimestamp& timestamp);

  Pool pool_;
  Pool::Ref reference_;
  std::optional<PictureFormat> format_;
  Workspace workspace_;
  mpeg4dsp::Scale scale_;
  mpeg4dsp::Scale requestedScale_;
  FrameRate frameRate_ = kDefaultFrameRate;
  PictureClock clock_;
};

}  // namespace quobrin::h263
