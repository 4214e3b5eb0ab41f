/*
 * Cuts a byte stream into pictures and decodes each as soon as it is complete. The input buffer
 * collects one picture, the header record carries settings from picture to picture, and the base
 * class builds the output. A picture that is damaged or refused is dropped and the loop goes on.
 */
#include "h263/decoder.h"

#include "h263/macroblock.h"

namespace quobrin::h263 {

Status H263Decoder::Decode(const DecodeInput& input, ByteSpan data, uint32_t& consumed) {
  const bool endOfStream = (input.flags & kInputEndOfStream) != 0;
  input_.SetTimestamp(input.timestamp);
  for (;; input_.Drop()) {
    while (!input_.complete() && consumed < data.size()) {
      consumed += static_cast<uint32_t>(input_.ScanPictureStart(data.subspan(consumed)));
    }
    refused_ |= input_.TakeOversized();
    if (!input_.complete() && endOfStream) input_.Finish();
    if (!input_.complete()) break;
    // The picture stays complete in `input_`, so the next call decodes it before it scans further
    // bytes.
    if (!HasFreePicture()) return DEC_E_NO_FREE_FRAME;
    DecodePicture();
  }
  if (endOfStream) FlushReference();
  return S_OK;
}

void H263Decoder::FlushReference() {
  PictureFlow::FlushReference();
  RestartClock();
}

void H263Decoder::DecodePicture() {
  sorenson_ = IsSorenson(input_.picture());
  BitReader bits(input_.picture());
  if (const Status status = ParsePictureHeader(header_, bits); Failed(status)) {
    refused_ |= status == DEC_E_NOT_SUPPORTED;
    return;
  }
  if (!IsDecoded(header_.type)) return PassPicture();
  if (!ApplyHeader()) return;
  BuildPicture(header_.type, input_.timestamp(),
               [&](const PictureJob& job) { return H263DecodeMacroblocks(job, header_, bits); });
}

bool H263Decoder::ApplyHeader() {
  if (header_.plusType) SetFrameRate(header_.modes.frameRate);
  for (const int side : {header_.size.width, header_.size.height}) {
    refused_ |= side >= kSideLimit;
    if (side == 0 || side >= kSideLimit) return false;
  }
  // The host is shown whole macroblocks.
  const int width = AlignUp(header_.size.width, 16);
  // A header of 180x120 gives 192x128.
  const int height = AlignUp(header_.size.height, 16);
  if (format() && format()->width == width && format()->height == height) return true;
  // A predicted picture has no reference of the new size, so a change waits for an intra picture.
  if (header_.type != PictureType::kIntra) return false;
  SetFormat({width, height, static_cast<uint32_t>(header_.pixelAspect.width * width),
             static_cast<uint32_t>(header_.pixelAspect.height * height)});
  return true;
}

}  // namespace quobrin::h263
