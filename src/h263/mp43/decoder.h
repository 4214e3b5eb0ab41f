// The decoder of MS-MPEG4 version 3 frames.
#pragma once

#include "h263/mp43/headers.h"
#include "h263/picture_flow.h"
#include "quobrin/h263.h"

namespace quobrin::h263 {

// It takes one frame per call. After a damaged picture it waits for the next intra picture.
class Mp43Decoder final : public PictureFlow {
 public:
  // Keeps the planes of a picture within reach of 32 bits.
  static constexpr uint32_t kMaxSide = 16384;
  // Of a longer frame, the rest is consumed unread, and if the picture is then incomplete, that is a refusal.
  static constexpr uint32_t kMaxFrameSize = 512 * 1024;

  explicit Mp43Decoder(const Mp43OpenRecord& record);

  Status Decode(const DecodeInput& input, ByteSpan data, uint32_t& consumed) override;
  // The host keeps a frame that is refused, so there is no input here.
  void FlushInput() override {}
  size_t BufferedBytes() const override { return 0; }
  const char* CodecName() const override { return "MP43"; }

 private:
  // `cut` when the frame was longer than it.
  void DecodePicture(ByteSpan frame, bool cut, const MediaTimestamp& timestamp);

  Mp43PictureHeader previous_;
  AlignedBuffer<uint8_t> codedPatterns_;  // One row of macroblocks.
};

}  // namespace quobrin::h263
