#include "mpeg4/packetiser.h"

#include <algorithm>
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
  if (state_ == State::kSearching) {
    if (data.empty() || !scanner_.AtStartCode()) return scanner_.SkipThroughStartCode(data);
    state_ = State::kInUnit;
    if (data.front() == kVopCode) latched_ = std::exchange(pending_, {});
  }

  StartCodeScanner scanner = scanner_;  // Nothing may change before the unit has grown.
  const ByteSpan piece = data.first(scanner.SkipThroughStartCode(data));
  if (piece.size() > kMaxUnitSize - unit_.size()) {
    Drop();
  } else {
    unit_.insert(unit_.end(), piece.begin(), piece.end());
    if (scanner.AtStartCode()) {
      unit_.resize(unit_.size() - std::min(unit_.size(), kStartCodeSize));
      state_ = State::kComplete;
    }
  }
  scanner_ = scanner;
  return piece.size();
}

void Mpeg4Packetiser::Finish() {
  scanner_.Reset();
  if (state_ == State::kInUnit) state_ = State::kComplete;
}

void Mpeg4Packetiser::Drop() {
  state_ = State::kSearching;
  unit_.clear();
  latched_ = {};
}

}  // namespace quobrin::mpeg4
