// The streams of tests/data, in memory.
#pragma once

#include <string>
#include <vector>

#include "input.h"

namespace quobrin::test {

using Bytes = std::vector<uint8_t>;
using example::Packet;

struct Clip {
  example::StreamHeader header;
  std::vector<Packet> packets;
};

// Names are relative to tests/data. Both throw when the file is missing.
Bytes LoadFile(const std::string& name);
// An elementary stream is cut into packets of `pieceSize` bytes.
Clip LoadClip(const std::string& name, size_t pieceSize = 4096);

}  // namespace quobrin::test
