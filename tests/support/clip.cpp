/*
 * Reads files below the QUOBRIN_TEST_DATA directory, either whole as bytes or as a stream header
 * with its packets.
 */
#include "support/clip.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quobrin::test {
namespace {

std::ifstream OpenData(const std::string& name) {
  std::ifstream file(QUOBRIN_TEST_DATA "/" + name, std::ios::binary);
  if (!file) throw std::runtime_error("no test data called " + name);
  return file;
}

}  // namespace

Bytes LoadFile(const std::string& name) {
  std::ifstream file = OpenData(name);
  return {std::istreambuf_iterator<char>(file), {}};
}

Clip LoadClip(const std::string& name, size_t pieceSize) {
  std::ifstream file = OpenData(name);
  example::Input input(file, pieceSize);
  Clip clip{input.header()};
  // Read fills the same packet on each turn, so the clip has to store a copy.
  for (Packet packet; input.Read(packet);) clip.packets.push_back(packet);
  return clip;
}

}  // namespace quobrin::test
