// Cuts a byte stream that arrives in pieces into the units between start codes, and gives pictures their times.
#pragma once

#include <cstddef>

#include "common/start_code.h"
#include "common/unit_assembler.h"

namespace quobrin::mpeg2 {

class UnitCutter : UnitAssembler {
 public:
  // A longer unit is dropped.
  static constexpr size_t kMaxUnitSize = 1024 * 1024;

  UnitCutter() : UnitAssembler(kMaxUnitSize) {}

  TimestampHistory& timestamps() { return timestamps_; }

  // Takes bytes up to the end of the next start code, and returns how many. Not while a unit is complete.
  size_t Mpeg2AssembleUnit(ByteSpan data);

  using UnitAssembler::ForEachUnit;
  using UnitAssembler::unit;

  // Hosts count a complete unit with the start code that closed it and two bytes of its own.
  size_t BufferedBytes() const { return unit().size() + (complete() ? 2 + kStartCodeSize : 0); }

  void Reset() { *this = UnitCutter(); }

 private:
  TimestampHistory timestamps_;
};

}  // namespace quobrin::mpeg2
