/*
 * Turns a file into packets: the frames of an IVF file with their times, or fixed-size pieces of
 * anything else. The constructor reads the first kilobyte ahead into `start_`, so that the kind of
 * file can be told without seeking, and Take hands out those bytes before it reads on. An empty
 * `fourcc` in the header is what marks an elementary stream.
 */
#include "input.h"

#include <algorithm>
#include <cstring>

namespace example {
namespace {

constexpr size_t kStartSize = 1024;
constexpr size_t kIvfHeaderSize = 32;
constexpr size_t kIvfPacketHeaderSize = 12;

// Appends up to `count` bytes. The vector grows in steps, so a wild size in a damaged file costs no memory.
void Append(std::istream& file, size_t count, std::vector<uint8_t>& bytes) {
  while (count > 0 && file) {
    const size_t step = std::min<size_t>(count, 1 << 16);
    const size_t start = bytes.size();
    bytes.resize(start + step);
    file.read(reinterpret_cast<char*>(&bytes[start]), static_cast<std::streamsize>(step));
    bytes.resize(start + static_cast<size_t>(file.gcount()));
    count -= step;
  }
}

}  // namespace

uint32_t LittleEndian(const uint8_t* bytes, int count) {
  // Starts from the last byte, the highest: 80 02 gives 0x0280, or 640.
  uint32_t value = 0;
  while (count-- > 0) value = value << 8 | bytes[count];
  return value;
}

Input::Input(std::istream& file, size_t pieceSize) : file_(file), pieceSize_(pieceSize) {
  Append(file_, kStartSize, start_);
  if (start_.size() < kIvfHeaderSize || std::memcmp(start_.data(), "DKIF", 4) != 0) return;

  header_.fourcc.assign(&start_[8], &start_[12]);
  header_.width = LittleEndian(&start_[12], 2);
  header_.height = LittleEndian(&start_[14], 2);
  header_.ticksNumerator = LittleEndian(&start_[16], 4);
  header_.ticksDenominator = LittleEndian(&start_[20], 4);
  startTaken_ = kIvfHeaderSize;
  // A header length of 42 leaves 10 extra bytes; one below 32 counts as 32, so the subtraction
  // cannot wrap.
  Take(std::max<size_t>(LittleEndian(&start_[6], 2), kIvfHeaderSize) - kIvfHeaderSize, header_.extraBytes);
}

void Input::Take(size_t count, std::vector<uint8_t>& bytes) {
  const size_t fromStart = std::min(count, start_.size() - startTaken_);
  bytes.insert(bytes.end(), start_.begin() + static_cast<ptrdiff_t>(startTaken_),
               start_.begin() + static_cast<ptrdiff_t>(startTaken_ + fromStart));
  startTaken_ += fromStart;
  Append(file_, count - fromStart, bytes);
}

bool Input::Read(Packet& packet) {
  packet.bytes.clear();
  if (header_.fourcc.empty()) {
    Take(pieceSize_, packet.bytes);
    return !packet.bytes.empty();
  }

  std::vector<uint8_t> header;
  Take(kIvfPacketHeaderSize, header);
  if (header.size() < kIvfPacketHeaderSize) return false;
  const uint64_t ticks = LittleEndian(&header[4], 4) | uint64_t{LittleEndian(&header[8], 4)} << 32;
  // Multiplying before dividing keeps the precision: one tick at 30000/1001 is 33 ms. A numerator
  // of 0 is replaced by 1.
  const uint64_t milliseconds = ticks * 1000 * header_.ticksDenominator / std::max(header_.ticksNumerator, 1U);
  packet.milliseconds = static_cast<int64_t>(milliseconds);
  // A frame cut off by the end of the file is returned short, and the next call gives false.
  Take(LittleEndian(header.data(), 4), packet.bytes);
  return true;
}

}  // namespace example
