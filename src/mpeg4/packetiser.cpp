#include "mpeg4/packetiser.h"

#include <utility>

#include "mpeg4/headers.h"

namespace quobrin::mpeg4 {

void Mpeg4Packetiser::SetTimestamp(const MediaTimestamp& timestamp) {
  // A call that resumes a refused one brings the same time again, which a VOP may have taken already.
  const bool repeated = complete() && lastInput_.present && timestamp.time == lastInput_.time &&
                        timestamp.timeScale == lastInput_.timeScale;
  if (timestamp.present && !repeated) pending_ = timestamp;
  lastInput_ = timestamp;
}

size_t Mpeg4Packetiser::Scan(ByteSpan data) {
  if (BeginUnit(data) && data.front() == kVopCode) Stamp(std::exchange(pending_, {}));
  return CopyToStartCode(data);
}

}  // namespace quobrin::mpeg4
