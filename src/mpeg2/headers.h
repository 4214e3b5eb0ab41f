// The headers of MPEG-1 and MPEG-2 video as plain structs. Each parser starts after the start code's value, and gives
// none for a header that is cut short or breaks a rule. Fields that nothing uses are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/bit_reader.h"
#include "mpeg2/tables.h"
#include "quobrin/records.h"

namespace quobrin::mpeg2 {

inline constexpr int kPictureCode = 0x00;
inline constexpr int kFirstSliceCode = 0x01;
inline constexpr int kLastSliceCode = 0xAF;
inline constexpr int kUserDataCode = 0xB2;
inline constexpr int kSequenceCode = 0xB3;
inline constexpr int kExtensionCode = 0xB5;
inline constexpr int kGopCode = 0xB8;

inline constexpr uint32_t kChroma420 = 1;

enum class PictureType { kI = 1, kP = 2, kB = 3 };
enum class Structure { kTopField = 1, kBottomField = 2, kFrame = 3 };
enum Direction { kForward, kBackward, kDirectionCount };

struct QuantMatrices {
  QuantMatrix intra;
  QuantMatrix nonIntra;
};

struct SequenceHeader {
  int width;
  int height;
  uint32_t aspectRatioCode;
  uint32_t frameRateCode;
  uint32_t bitRateValue;
  QuantMatrices matrices;
};

// The defaults describe MPEG-1.
struct SequenceExtension {
  uint32_t profileAndLevel = 0;
  bool progressive = true;
  uint32_t chromaFormat = kChroma420;
  bool sizeExtended = false;  // The picture is 4096 samples or more on a side, which the decoder lacks.
  uint32_t bitRateExtension = 0;
  uint32_t frameRateExtensionN = 0;
  uint32_t frameRateExtensionD = 0;
};

struct SequenceDisplayExtension {
  uint32_t matrixCoefficients = 1;
  uint32_t width;
  uint32_t height;
};

struct GopHeader {
  uint32_t timeCode;
  bool closed;
};

struct PictureHeader {
  uint32_t temporalReference;
  PictureType type;
  std::array<bool, kDirectionCount> fullPel;
  std::array<int, kDirectionCount> fCode;
  MediaTimestamp timestamp;
};

// The defaults describe MPEG-1.
struct PictureCodingExtension {
  int fCode[kDirectionCount][2] = {};  // Horizontal, then vertical.
  int intraDcPrecision = 0;
  Structure structure = Structure::kFrame;
  bool topFieldFirst = false;
  bool framePredFrameDct = true;
  bool concealmentVectors = false;
  bool nonLinearScale = false;
  bool intraVlcFormat = false;
  bool alternateScan = false;
  bool repeatFirstField = false;
  bool progressiveFrame = true;
};

struct SliceHeader {
  int row;
  int column;
  int quantiserCode;
};

// The headers in force. A sequence header ends all the others.
struct Headers {
  // For any unit but slices and user data. Those that it does not know change nothing.
  void Parse(int code, BitReader& bits, const MediaTimestamp& timestamp);

  void ForgetPicture() {
    picture.reset();
    coding.reset();
  }

  bool ClosedGop() const { return gop && gop->closed; }
  Structure structure() const { return coding ? coding->structure : Structure::kFrame; }
  // Bits per second. Needs a sequence header.
  uint32_t BitRate() const;
  // With the sequence extension's factor. A reserved code, or none, gives the default rate.
  FrameRate Mpeg2FrameRate() const;
  // Of the coming frame or field, in fields of the frame rate.
  uint32_t Mpeg2PictureDuration() const;

  std::optional<SequenceHeader> sequence;
  std::optional<SequenceExtension> extension;  // Makes the stream MPEG-2.
  std::optional<SequenceDisplayExtension> display;
  QuantMatrices matrices = {};
  std::optional<GopHeader> gop;
  std::optional<PictureHeader> picture;  // These two last until the picture's first slice.
  std::optional<PictureCodingExtension> coding;

 private:
  void Mpeg2ParseExtension(BitReader& bits);
};

std::optional<SequenceHeader> Mpeg2ParseSequenceHeader(BitReader& bits);
std::optional<PictureHeader> Mpeg2ParsePictureHeader(BitReader& bits);
// Whether a picture header is of an MPEG-1 D picture, which the decoder lacks.
bool Mpeg2IsDPicture(BitReader bits);
// Includes the first macroblock's address increment. `code` is the start code's value.
std::optional<SliceHeader> Mpeg2ParseSliceHeader(BitReader& bits, int code, bool isMpeg2, int pictureHeight);

// Gives 0 for an invalid code.
QUOBRIN_ALWAYS_INLINE int Mpeg2ReadMbAddressIncrement(BitReader& bits, bool isMpeg2) {
  constexpr int kEscapeIncrement = 33;
  // The zeros past the end of the data are an invalid code, and a unit has too few bits to overflow the sum.
  for (int escaped = 0;;) {
    const int code = kVlcFor<kMbAddressIncrementCodes, 6>.Read(bits);
    if (code > 0) [[likely]]
      return escaped + code;
    if (code == kEscapeCode) {
      escaped += kEscapeIncrement;
    } else if (code != kStuffingCode || isMpeg2) {
      return 0;
    }
  }
}

}  // namespace quobrin::mpeg2
