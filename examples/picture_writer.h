// Writes pictures as raw planes or as YUV4MPEG2.
#pragma once

#include <quobrin/quobrin.h>

#include <fstream>
#include <string>

#include "formats.h"

namespace example {

// Throws std::runtime_error when the file cannot be written.
class PictureWriter {
 public:
  // A name that ends in ".y4m" selects YUV4MPEG2, whose header tells the interlacing and the sample aspect as far as
  // the format's descriptors do.
  PictureWriter(const std::string& path, const Format& format);

  // The first picture's rate goes into the YUV4MPEG2 header.
  void Write(const FrameDescriptor& frame, FrameRate rate);
  void Close();

 private:
  void WriteY4mHeaders(FrameDescriptor& frame, FrameRate rate);
  void Check() const;

  std::string path_;
  std::ofstream file_;
  Scan scan_;
  bool reportsAspect_;
  std::string y4mGeometry_;
  char interlacing_ = 0;               // That of the header, or 0 when it has none.
  std::streamoff interlacingAt_ = -1;  // Where the header's letter lies, if the file can be written there again.
  bool interlacingChanges_ = false;
};

}  // namespace example
