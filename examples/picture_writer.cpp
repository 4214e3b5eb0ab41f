#include "picture_writer.h"

#include <algorithm>
#include <stdexcept>

namespace example {

PictureWriter::PictureWriter(const std::string& path) : path_(path), file_(path, std::ios::binary) { Check(); }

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

void PictureWriter::Close() {
  file_.close();
  Check();
}

// The decoders round odd chroma sizes down and YUV4MPEG2 rounds them up, so an odd luma column or row is cut off.
void PictureWriter::WriteY4mHeaders(FrameDescriptor& frame, FrameRate rate) {
  std::string colour = "mono";
  if (frame.widths[1] > 0) {
    const bool is422 = frame.heights[1] == frame.heights[0];
    colour = is422 ? "422" : "420";
    frame.widths[0] = std::min(frame.widths[0], 2 * frame.widths[1]);
    frame.heights[0] = std::min(frame.heights[0], 2 * frame.heights[1]);
  }
  const std::string geometry =
      "W" + std::to_string(frame.widths[0]) + " H" + std::to_string(frame.heights[0]) + " C" + colour;

  if (y4mGeometry_.empty()) {
    y4mGeometry_ = geometry;
    file_ << "YUV4MPEG2 " << geometry << " F" << rate.numerator << ':' << rate.denominator << '\n';
  }
  if (geometry != y4mGeometry_) {
    throw std::runtime_error("the picture size changes, which YUV4MPEG2 cannot hold: write a .yuv file with --list");
  }
  file_ << "FRAME\n";
}

void PictureWriter::Check() const {
  if (!file_) throw std::runtime_error("cannot write " + path_);
}

}  // namespace example
