/*
 * Shifts bytes in singly: if only 0xAB is left, it becomes the top byte above 56 zero bits.
 */
#include "common/bit_reader.h"

namespace quobrin {

uint64_t LoadBigEndianTail(const uint8_t* data, size_t size, size_t at) {
  uint64_t word = 0;
  for (size_t i = at; i < at + 8; ++i) word = word << 8 | (i < size ? data[i] : 0);
  return word;
}

}  // namespace quobrin
