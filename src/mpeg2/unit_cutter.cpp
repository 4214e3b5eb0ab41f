#include "mpeg2/unit_cutter.h"

#include "mpeg2/headers.h"

namespace quobrin::mpeg2 {

size_t UnitCutter::Mpeg2AssembleUnit(ByteSpan data) {
  // The start code is the last three bytes taken, whichever pieces brought them.
  if (BeginUnit(data) && data.front() == kPictureCode) Stamp(timestamps_.TakeForUnit(0, 0));
  const size_t taken = CopyToStartCode(data);
  timestamps_.UpdateTimestampHistory(taken);
  return taken;
}

}  // namespace quobrin::mpeg2
