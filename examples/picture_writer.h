// Writes pictures as raw planes or as YUV4MPEG2.
#pragma once

#include <quobrin/quobrin.h>

#include <fstream>
#include <string>

namespace example {

// Throws std::runtime_error when the file cannot be written.
class PictureWriter {
 public:
  // A name that ends in ".y4m" selects YUV4MPEG2.
  explicit PictureWriter(const std::string& path);

  // The first picture's rate goes into the YUV4MPEG2 header.
  void Write(const FrameDescriptor& frame, FrameRate rate);
  void Close();

 private:
  void WriteY4mHeaders(FrameDescriptor& frame, FrameRate rate);
  void Check() const;

  std::string path_;
  std::ofstream file_;
  std::string y4mGeometry_;
};

}  // namespace example
