#include "picture_writer.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace example {
namespace {

// Mpeg2FrameDetails::pictureStructure.
constexpr uint32_t kTopField = 1;
constexpr uint32_t kBottomField = 2;

std::string Ratio(uint64_t numerator, uint64_t denominator) {
  const uint64_t divisor = std::max<uint64_t>(std::gcd(numerator, denominator), 1);
  return std::to_string(numerator / divisor) + ':' + std::to_string(denominator / divisor);
}

// YUV4MPEG2's letters: p progressive, t top field first, b bottom field first.
char InterlacingOf(const FrameDescriptor& frame, Scan scan) {
  switch (scan) {
    case Scan::kProgressive:
      return 'p';
    case Scan::kReported: {
      // A field pair is described by its second field, so the first is the other one.
      const uint32_t structure = frame.details.mpeg2.pictureStructure;
      if (structure == kTopField || structure == kBottomField) return structure == kBottomField ? 't' : 'b';
      if (frame.progressiveSequence || frame.progressiveFrame) return 'p';
      return frame.topFieldFirst ? 't' : 'b';
    }
    case Scan::kUnknown:
      break;
  }
  return 0;
}

}  // namespace

PictureWriter::PictureWriter(const std::string& path, const Format& format)
    : path_(path), file_(path, std::ios::binary), scan_(format.scan), reportsAspect_(format.reportsAspect) {
  Check();
}

void PictureWriter::Write(const FrameDescriptor& frame, FrameRate rate) {
  FrameDescriptor shown = frame;
  if (path_.ends_with(".y4m")) WriteY4mHeaders(shown, rate);
  for (int plane = 0; plane < 3; ++plane) {
    for (ptrdiff_t y = 0; y < shown.heights[plane]; ++y) {
      file_.write(reinterpret_cast<const char*>(shown.planes[plane] + y * shown.strides[plane]), shown.widths[plane]);
    }
  }
  Check();
}

// The header can only say that the interlacing changes once every picture has been seen: it is mended in place,
// where the file allows. A pipe keeps the first picture's.
void PictureWriter::Close() {
  if (interlacingChanges_ && interlacingAt_ >= 0) {
    file_.seekp(interlacingAt_);
    file_.put('m');
  }
  file_.close();
  Check();
}

// The decoders round odd chroma sizes down and YUV4MPEG2 rounds them up, so an odd luma column or row is cut off.
void PictureWriter::WriteY4mHeaders(FrameDescriptor& frame, FrameRate rate) {
  // The display aspect is that of the whole picture, before any cut. A0:0 stands for unknown.
  uint64_t sampleWidth = uint64_t{frame.aspectX} * static_cast<uint32_t>(frame.heights[0]);
  uint64_t sampleHeight = uint64_t{frame.aspectY} * static_cast<uint32_t>(frame.widths[0]);
  if (!reportsAspect_ || sampleWidth == 0 || sampleHeight == 0) sampleWidth = sampleHeight = 0;
  std::string colour = "mono";
  if (frame.widths[1] > 0) {
    const bool is422 = frame.heights[1] == frame.heights[0];
    colour = is422 ? "422" : "420";
    frame.widths[0] = std::min(frame.widths[0], 2 * frame.widths[1]);
    frame.heights[0] = std::min(frame.heights[0], 2 * frame.heights[1]);
  }
  const std::string size = "W" + std::to_string(frame.widths[0]) + " H" + std::to_string(frame.heights[0]);
  const std::string geometry = size + " C" + colour;
  const char interlacing = InterlacingOf(frame, scan_);

  if (y4mGeometry_.empty()) {
    y4mGeometry_ = geometry;
    interlacing_ = interlacing;
    file_ << "YUV4MPEG2 " << size << " F" << Ratio(rate.numerator, rate.denominator);
    if (interlacing_ != 0) {
      file_ << " I";
      interlacingAt_ = file_.tellp();
      file_ << interlacing_;
    }
    file_ << " A" << Ratio(sampleWidth, sampleHeight);
    file_ << " C" << colour << '\n';
  }
  if (geometry != y4mGeometry_) {
    throw std::runtime_error("the picture size changes, which YUV4MPEG2 cannot hold: write a .yuv file with --list");
  }
  interlacingChanges_ |= interlacing != interlacing_;
  file_ << "FRAME\n";
}

void PictureWriter::Check() const {
  if (!file_) throw std::runtime_error("cannot write " + path_);
}

}  // namespace example
