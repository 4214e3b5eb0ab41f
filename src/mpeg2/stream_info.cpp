/*
 * Turns parsed headers and decoded pictures into the records that a host reads. DescribePicture
 * fills the descriptor of one frame, and DescribeStream builds a summary of the whole stream from
 * its headers. SampleSummary instead scans raw bytes for picture and sequence headers, keeps the
 * last valid one of each, and writes them out through the same DescribeHeaders as DescribeStream.
 */
#include "mpeg2/stream_info.h"

#include <tuple>
#include <utility>

#include "common/host_records.h"
#include "common/start_code.h"

namespace quobrin::mpeg2 {
namespace {

// The height of a sample over its width, in 4096ths.
constexpr uint32_t kMpeg1PelAspectTable[16] = {4096, 4096, 2758, 2879, 3119, 3299, 3455, 3659,
                                               3750, 4020, 4200, 4380, 4485, 4741, 4921, 4096};

// MPEG-1 codes the shape of a sample, so the display height is scaled to square samples: code 8 at
// 352x288 gives 3750 * 288 >> 12 = 263, hence 352:263. MPEG-2 codes 2 to 4 name the shape of the
// display itself; with other codes its size serves as the ratio. Nothing is reduced to lowest
// terms.
std::pair<uint32_t, uint32_t> DisplayAspect(const PictureDescription& picture) {
  const SequenceDisplayExtension& display = picture.display;
  if (!picture.isMpeg2) return {display.width, kMpeg1PelAspectTable[picture.aspectRatioCode] * display.height >> 12};
  switch (picture.aspectRatioCode) {
    case 2:
      return {4, 3};
    case 3:
      return {16, 9};
    case 4:
      return {221, 100};
    default:
      return {display.width, display.height};
  }
}

YuvMatrixCode MatrixCodeOf(uint32_t matrixCoefficients) {
  switch (matrixCoefficients) {
    case 4:
      return kYuvFcc;
    case 5:
    case 6:
      return kYuvBt601;
    case 7:
      return kYuvSmpte240;
    // Unspecified and unlisted codes also end up here.
    default:
      return kYuvBt709;
  }
}

// Hosts may compare these texts, so the spelling stays.
const char* ProfileName(const std::optional<SequenceExtension>& extension) {
  constexpr const char* kNames[8] = {"Unknown Profile",   "MPEG2 Hight Profile", "MPEG2 Spatially Profile",
                                     "MPEG2 SNR Profile", "MPEG2 Main Profile",  "MPEG2 Simple Profile",
                                     "Unknown Profile",   "Unknown Profile"};
  // The profile is in bits 4 to 6: 0x48 gives 4, the main profile. The mask drops the top bit,
  // which keeps the index below 8. A stream without a sequence extension is MPEG-1.
  return extension ? kNames[extension->profileAndLevel >> 4 & 7] : "MPEG1";
}

void DescribeHeaders(const std::optional<SequenceHeader>& sequence, const std::optional<PictureHeader>& picture,
                     StreamInfo& info) {
  info.size = sizeof info;
  info.decoderCode = picture ? static_cast<uint32_t>(picture->type) : 0;
  // The size and frame rate then keep what the caller had in them.
  if (!sequence) return;
  info.width = sequence->width;
  info.height = sequence->height;
  info.frameRateNumerator = kMpeg2FrameRateTable[sequence->frameRateCode].numerator;
  info.frameRateDenominator = kMpeg2FrameRateTable[sequence->frameRateCode].denominator;
}

// The user data is pointed to, not copied, so the record must not outlive the picture's bytes.
// Without user data the pointer is null and the size 0.
Mpeg2FrameDetails DetailsOf(const Mpeg2Picture& picture) {
  const PictureDescription& description = picture.description;
  const ByteSpan userData = picture.userData.bytes();
  const auto width = static_cast<uint32_t>(picture.geometry().width);
  const auto height = static_cast<uint32_t>(picture.geometry().height);
  return {
      .userData = userData.empty() ? nullptr : userData.data(),
      .userDataSize = static_cast<uint32_t>(userData.size()),
      .frameRateCode = description.frameRateCode,
      .frameRateExtensionN = description.extension.frameRateExtensionN,
      .frameRateExtensionD = description.extension.frameRateExtensionD,
      .horizontalSize = width,
      .verticalSize = height,
      .frameWidth = width,
      .frameHeight = height,
      .pictureCodingType = static_cast<uint32_t>(description.header.type),
      .pictureStructure = static_cast<uint32_t>(description.coding.structure),
      .temporalReference = description.header.temporalReference,
      .repeatFirstField = description.coding.repeatFirstField,
      .displayWidth = description.display.width,
      .displayHeight = description.display.height,
      .hasTimeCode = description.gop.has_value(),
      .timeCode = description.gop ? description.gop->timeCode : 0,
  };
}

}  // namespace

void DescribePicture(const Mpeg2Picture& picture, FrameDescriptor& frame) {
  const PictureDescription& description = picture.description;
  frame.reserved2 = frame.reserved4 = 0;
  frame.matrix = MatrixCodeOf(description.display.matrixCoefficients);
  frame.bitRate = description.bitRate;
  frame.timestamp = picture.timestamp;
  // Must follow the assignment, which would overwrite the flag.
  frame.timestamp.present = 1;
  DescribePlanes(frame, picture.VisiblePlanes());
  std::tie(frame.aspectX, frame.aspectY) = DisplayAspect(description);
  frame.progressiveSequence = description.extension.progressive;
  frame.topFieldFirst = description.coding.topFieldFirst;
  frame.progressiveFrame = description.coding.progressiveFrame;
  frame.details.mpeg2 = DetailsOf(picture);
}

StreamInfo DescribeStream(const Headers& headers) {
  // Zeroed first, so what a missing header would have told reads as 0.
  StreamInfo info = {};
  DescribeHeaders(headers.sequence, headers.picture, info);
  if (headers.sequence) info.bitRate = headers.BitRate();
  FormatText(info.codecName, "%s", "MPEG2");
  FormatText(info.sizeText, "%dp%d", static_cast<int>(info.height), static_cast<int>(info.frameRateNumerator));
  FormatText(info.profileName, "%s", ProfileName(headers.extension));
  return info;
}

// The first skip drops whatever precedes the first start code. After that each unit begins with
// its code byte and runs through the next start code.
SampleSummary::SampleSummary(ByteSpan sample) {
  constexpr size_t kShortestRest = 8;
  StartCodeScanner scanner;
  for (sample = sample.subspan(scanner.SkipThroughStartCode(sample)); sample.size() >= kShortestRest;) {
    const size_t size = scanner.SkipThroughStartCode(sample);
    // A unit counts only if another start code follows it, so the last one in the sample is left
    // out.
    if (!scanner.AtStartCode()) break;
    BitReader bits(sample.first(size));
    sample = sample.subspan(size);

    const uint32_t code = bits.Read(8);
    if (code == kPictureCode) {
      // Counted even if its header does not parse; in that case the last valid header is kept.
      ++pictures;
      if (const auto parsed = Mpeg2ParsePictureHeader(bits)) picture = parsed;
    } else if (code == kSequenceCode) {
      if (const auto parsed = Mpeg2ParseSequenceHeader(bits)) sequence = parsed;
    }
  }
}

// Fields of the record that DescribeHeaders does not set stay as they are.
void SampleSummary::Describe(StreamInfo& info) const { DescribeHeaders(sequence, picture, info); }

}  // namespace quobrin::mpeg2
