#include "mpeg2/unit_cutter.h"

#include <algorithm>

#include "mpeg2/headers.h"

namespace quobrin::mpeg2 {

size_t UnitCutter::Mpeg2AssembleUnit(ByteSpan data) {
  if (state_ == State::kSearching && scanner_.AtStartCode() && !data.empty()) {
    state_ = State::kCopying;
    // The start code is the last three bytes taken, whichever pieces brought them.
    if (data.front() == kPictureCode) timestamp_ = timestamps_.TakeForUnit(0, 0);
  }
  const size_t taken = state_ == State::kCopying ? Mpeg2CopyToStartCode(data) : scanner_.SkipThroughStartCode(data);
  timestamps_.UpdateTimestampHistory(taken);
  return taken;
}

size_t UnitCutter::Mpeg2CopyToStartCode(ByteSpan data) {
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

void UnitCutter::Finish() {
  scanner_.Reset();
  if (state_ == State::kCopying) state_ = State::kComplete;
}

void UnitCutter::Drop() {
  state_ = State::kSearching;
  unit_.clear();
  timestamp_ = {};
}

}  // namespace quobrin::mpeg2
