// Writes small MPEG-1/2 streams of simple macroblocks, whose samples can be worked out by hand.
#pragma once

#include <bit>
#include <cstdlib>
#include <string_view>

#include "mpeg2/headers.h"
#include "support/bit_writer.h"
#include "support/test_host.h"

namespace quobrin::test {

using enum mpeg2::PictureType;
using enum mpeg2::Structure;

// With isMpeg2 false, the size, aspectCode and frameRateCode are all that reaches the stream,
// since the constructor then returns before the sequence extension.
struct SequenceOptions {
  int width = 32;
  int height = 32;
  bool isMpeg2 = true;
  bool progressive = false;
  int chromaFormat = 1;
  int aspectCode = 1;
  int sizeExtensions = 0;  // horizontal_size_extension and vertical_size_extension, 2 bits each.
  int frameRateCode = 3;
  int frameRateExtensionN = 0;
  int frameRateExtensionD = 0;
};

// In an MPEG-1 stream fCode alone is written; the rest belongs to the picture coding extension.
struct PictureOptions {
  mpeg2::Structure structure = kFrame;
  int fCode = 3;
  bool topFieldFirst = false;
  bool repeatFirstField = false;
};

// The scan index is a position, not a run: PutTexture works out the runs, so a list must rise
// strictly and begin at 1 or later.
struct AcLevel {
  int scanIndex;
  int level;
};

// 25 frames a second unless told otherwise; 400 000 bits per second, Main profile.
class StreamWriter {
 public:
  explicit StreamWriter(const SequenceOptions& options = {}) : sequence_(options) {
    Unit(mpeg2::kSequenceCode).Put(options.width, 12).Put(options.height, 12).Put(options.aspectCode, 4);
    bits.Put(options.frameRateCode, 4);
    // The last three zeros leave out both quantiser matrices, so a decoder uses its default ones.
    bits.Put(1000, 18).Put(1, 1).Put(20, 10).Put("0 0 0");
    if (!options.isMpeg2) return;
    Unit(mpeg2::kExtensionCode).Put(1, 4).Put(0x48, 8).PutFlag(options.progressive).Put(options.chromaFormat, 2);
    bits.Put(options.sizeExtensions, 4).Put(0, 12).Put(1, 1).Put(0, 9);
    bits.Put(options.frameRateExtensionN, 2).Put(options.frameRateExtensionD, 5);
  }

  // Pads to a whole byte with zeros, then writes the prefix 00 00 01 and the code. It returns the
  // bit writer, so that the caller can chain the unit's payload.
  BitWriter& Unit(int code) { return bits.AlignWith(false).Put(1, 24).Put(code, 8); }

  StreamWriter& Gop(bool closed) {
    Unit(mpeg2::kGopCode).Put(0x1234, 25).PutFlag(closed).Put(0, 1);
    return *this;
  }

  StreamWriter& UserData(char payload) {
    Unit(mpeg2::kUserDataCode).Put(payload, 8);
    return *this;
  }

  StreamWriter& Header(mpeg2::PictureType type, const PictureOptions& options = {}) {
    type_ = type;
    picture_ = options;
    Unit(mpeg2::kPictureCode).Put(count_++, 10).Put(static_cast<int>(type), 3).Put(0xFFFF, 16);
    for (int direction = 1; direction < static_cast<int>(type); ++direction) bits.Put(options.fCode, 4);
    bits.Put(0, 1);
    if (!sequence_.isMpeg2) return *this;
    // Multiplying by 0x1111 repeats the f_code for both directions and both components: 3 gives
    // 0x3333. The two zeros after it select 8-bit DC precision, on which the predictor's reset to
    // 128 rests.
    Unit(mpeg2::kExtensionCode).Put(8, 4).Put(options.fCode * 0x1111, 16).Put(0, 2);
    // The first of these bits is frame_pred_frame_dct, which spares macroblocks of a frame picture
    // their motion and DCT types. The zero intra_vlc_format fits the "10" that ends a block in
    // PutTexture.
    bits.Put(static_cast<int>(options.structure), 2).PutFlag(options.topFieldFirst).Put("1 0 0 0 0");
    bits.PutFlag(options.repeatFirstField).Put("0 0 0");
    return *this;
  }

  StreamWriter& Slice(int row) {
    const bool extended = sequence_.isMpeg2 && sequence_.height > 2800;
    // Above 2800 lines the row is split: row 130 gives start code 3 and an extension of 1.
    // Otherwise the extension has no bits.
    Unit(1 + (extended ? row % 128 : row)).Put(row / 128, extended ? 3 : 0).Put(1, 5).Put(0, 1);
    dc_ = 128;
    return *this;
  }

  StreamWriter& Intra(int luma, int increment = 1, std::span<const AcLevel> texture = {}) {
    Macroblock(increment, mpeg2::kMbIntra);
    const int delta = luma - std::exchange(dc_, luma);
    const int size = static_cast<int>(std::bit_width(static_cast<unsigned>(std::abs(delta))));
    // A negative difference is written less one, in its low bits. From 128 to 100 the delta is
    // -28, the size 5, and -29 leaves 00011.
    bits.PutCode(mpeg2::kDcSizeLumaCodes, size).Put(delta > 0 ? delta : delta - 1, size);
    PutTexture(texture);
    // A size of 0 is "100" for luma and "00" for chroma. The other three luma blocks thus repeat
    // the first one's DC, and the two chroma blocks keep their predictors, as 4:2:0 needs.
    for (const char* sameDc : {"100", "100", "100", "00", "00"}) {
      bits.Put(sameDc);
      PutTexture(texture);
    }
    return *this;
  }

  // A frame vector's difference from the one before, without residual.
  StreamWriter& Inter(int x, int y, int direction = mpeg2::kMbForward, int increment = 1) {
    Macroblock(increment, direction);
    const int residualBits = std::max(picture_.fCode - 1, 0);
    for (const int delta : {x, y}) {
      // With an fCode of 3, a delta of 5 gives motion code 2 and residual 0. A delta of 0 gives
      // (-1 >> 2) + 1 = 0, which has neither sign nor residual.
      bits.PutCode(mpeg2::kMotionCodes, ((std::abs(delta) - 1) >> residualBits) + 1);
      if (delta != 0) bits.PutFlag(delta < 0).Put(std::abs(delta) - 1, residualBits);
    }
    // A decoder resets its DC predictors after a macroblock that is not intra, so the next Intra
    // must count from 128 again.
    dc_ = 128;
    return *this;
  }

  // A whole frame or field of intra macroblocks, which rise by `step` from each to the next.
  StreamWriter& Flat(mpeg2::PictureType type, int luma, const PictureOptions& options = {}, int step = 0) {
    Header(type, options);
    // A macroblock row of a field spans 32 lines of the frame, so 32 lines take two slices as a
    // frame and one as a field.
    for (int row = 0; row < DivideRoundingUp(sequence_.height, options.structure == kFrame ? 16 : 32); ++row) {
      Slice(row);
      // The luma runs on from row to row: 32x32 from 100 with step 5 gives 100, 105, then 110,
      // 115.
      for (int x = 0; x < sequence_.width; x += 16, luma += step) Intra(luma);
    }
    return *this;
  }

  Packet packet() const { return {bits.bytes()}; }

  Pictures Decode(const Settings& settings = {}) const { return DecodeClip("mpeg2", {{}, {packet()}}, settings); }

  BitWriter bits;

 private:
  void Macroblock(int increment, int flags) {
    using Codes = std::span<const VlcCode>;
    const Codes types[] = {mpeg2::kMbTypeICodes, mpeg2::kMbTypePCodes, mpeg2::kMbTypeBCodes};
    bits.PutCode(mpeg2::kMbAddressIncrementCodes, increment).PutCode(types[static_cast<int>(type_) - 1], flags);
  }

  // MPEG-2 escapes, and the end of the block.
  void PutTexture(std::span<const AcLevel> texture) {
    // Index 0 is the DC, which Intra has already written.
    int next = 1;
    for (const auto& [scanIndex, level] : texture) {
      bits.Put("000001").Put(scanIndex - next, 6).Put(level & 0xFFF, 12);
      next = scanIndex + 1;
    }
    bits.Put("10");
  }

  SequenceOptions sequence_;
  PictureOptions picture_;
  mpeg2::PictureType type_ = kI;
  int count_ = 0;
  int dc_ = 128;
};

// The first luma sample of each picture.
inline std::vector<int> FirstSamples(const Pictures& pictures) {
  std::vector<int> samples;
  for (const Picture& picture : pictures) samples.push_back(picture.At(0, 0, 0));
  return samples;
}

}  // namespace quobrin::test
