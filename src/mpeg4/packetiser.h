// Cuts a byte stream that arrives in pieces into the units between start codes.
#pragma once

#include <cstddef>

#include "common/unit_assembler.h"

namespace quobrin::mpeg4 {

class Mpeg4Packetiser : UnitAssembler {
 public:
  // A longer unit is dropped, and since it is a VOP in practice, that is a refusal.
  static constexpr size_t kMaxUnitSize = 512 * 1024;

  Mpeg4Packetiser() : UnitAssembler(kMaxUnitSize) {}

  // The next VOP that starts gets this time, if it is present.
  void SetTimestamp(const MediaTimestamp& timestamp);

  // Takes bytes up to the end of the next start code, and returns how many. Not while a unit is complete.
  size_t Scan(ByteSpan data);

  using UnitAssembler::complete;
  using UnitAssembler::Drop;
  using UnitAssembler::ForEachUnit;
  using UnitAssembler::TakeOversized;
  using UnitAssembler::unit;

  void Reset() { *this = Mpeg4Packetiser(); }

 private:
  MediaTimestamp lastInput_{};
  MediaTimestamp pending_{};
};

}  // namespace quobrin::mpeg4
