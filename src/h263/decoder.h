// The decoder of H.263 and Sorenson H.263 byte streams.
#pragma once

#include "h263/headers.h"
#include "h263/input_buffer.h"
#include "h263/picture_flow.h"

namespace quobrin::h263 {

// After a damaged picture it goes on predicting from the last good one.
class H263Decoder final : public PictureFlow {
 public:
  explicit H263Decoder(const OpenRecord& record) : PictureFlow(record) {}

  Status Decode(const DecodeInput& input, ByteSpan data, uint32_t& consumed) override;
  void FlushInput() override { input_ = H263InputBuffer(); }
  void FlushReference() override;
  size_t BufferedBytes() const override { return input_.picture().size(); }
  const char* CodecName() const override { return sorenson_ ? "Sorenson 263" : "H263"; }

 private:
  void DecodePicture();
  // False if the picture cannot be decoded at the header's size.
  bool ApplyHeader();

  H263InputBuffer input_;
  H263PictureHeader header_;
  bool sorenson_ = false;
};

}  // namespace quobrin::h263
