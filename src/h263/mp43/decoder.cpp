/*
 * Decodes one frame per call and hands its header on to the next. `Decode` makes sure a picture is
 * free before it reads a bit, so a frame turned away for want of one can be offered again
 * unchanged. `DecodePicture` then takes header, macroblocks and, for an intra picture, the
 * trailer, whose rounding flag reaches later pictures through `previous_`.
 */
#include "h263/mp43/decoder.h"

#include <algorithm>

#include "h263/mp43/macroblock.h"

namespace quobrin::h263 {

Mp43Decoder::Mp43Decoder(const Mp43OpenRecord& record) : PictureFlow(record.common) {
  PictureFormat format = {static_cast<int>(record.width), static_cast<int>(record.height)};
  format.aspectX = format.codedWidth();
  format.aspectY = format.codedHeight();
  SetFormat(format);
  // One byte per macroblock column: a width of 352 takes 22.
  codedPatterns_.Resize(format.columns());
}

Status Mp43Decoder::Decode(const DecodeInput& input, ByteSpan data, uint32_t& consumed) {
  if (data.empty()) {
    if ((input.flags & kInputEndOfStream) == 0) return S_OK;
    FlushReference();
    return DEC_E_END_OF_DATA;
  }
  if (!HasFreePicture()) return DEC_E_NO_FREE_FRAME;
  DecodePicture(data.first(std::min<size_t>(data.size(), kMaxFrameSize)), data.size() > kMaxFrameSize, input.timestamp);
  consumed = static_cast<uint32_t>(data.size());
  return S_OK;
}

void Mp43Decoder::DecodePicture(ByteSpan frame, bool cut, const MediaTimestamp& timestamp) {
  BitReader bits(frame);
  Mp43PictureHeader header = Mp43ParsePictureHeader(bits, previous_, format()->rows());
  if (IsDecoded(header.type)) {
    BuildPicture(header.type, timestamp, [&](const PictureJob& job) {
      const bool whole = Mp43DecodeMacroblocks(job, header, codedPatterns_, bits);
      // Moves `bits` past the macroblocks, to where the trailer is expected.
      if (!whole) FlushReference();
      refused_ |= !whole && cut;
      if (header.type == PictureType::kIntra) Mp43ParseExtHeader(bits, header);
      return whole;
    });
  } else {
    PassPicture();
  }
  previous_ = header;  // Only now, because the frame comes again after a failed allocation.
}

}  // namespace quobrin::h263
