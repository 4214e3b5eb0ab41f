// Reads an elementary stream or an IVF file, piece by piece.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace example {

// What a container says about its stream. For an elementary stream all of it is empty.
struct StreamHeader {
  std::string fourcc;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t ticksNumerator = 0;  // Ticks per second, as a fraction.
  uint32_t ticksDenominator = 0;
  std::vector<uint8_t> extraBytes;
};

struct Packet {
  std::vector<uint8_t> bytes;
  int64_t milliseconds = -1;  // Negative when unknown.
};

class Input {
 public:
  // An elementary stream is cut into pieces of `pieceSize` bytes.
  explicit Input(std::istream& file, size_t pieceSize = 16384);

  const StreamHeader& header() const { return header_; }

  // The file's first bytes, up to a kilobyte: enough to tell what kind of file it is.
  std::span<const uint8_t> start() const { return start_; }

  // False at the end of the file.
  bool Read(Packet& packet);

 private:
  // Appends up to `count` bytes, the rest of `start_` first.
  void Take(size_t count, std::vector<uint8_t>& bytes);

  std::istream& file_;
  size_t pieceSize_;
  StreamHeader header_;
  std::vector<uint8_t> start_;
  size_t startTaken_ = 0;
};

uint32_t LittleEndian(const uint8_t* bytes, int count);

}  // namespace example
