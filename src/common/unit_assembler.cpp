/*
 * Cuts units out of a byte stream as its state goes from searching to copying to complete and
 * back, with a scanner whose memory spans calls, so that a start code may be split between two
 * pieces.
 */
#include "common/unit_assembler.h"

#include <algorithm>

namespace quobrin {

bool UnitAssembler::BeginUnit(ByteSpan data) {
  if (state_ != State::kSearching || !scanner_.AtStartCode() || data.empty()) return false;
  state_ = State::kCopying;
  return true;
}

size_t UnitAssembler::CopyToStartCode(ByteSpan data) {
  if (state_ == State::kSearching) return scanner_.SkipThroughStartCode(data);

  StartCodeScanner scanner = scanner_;  // Nothing may change before the unit has grown.
  const ByteSpan piece = data.first(scanner.SkipThroughStartCode(data));
  if (piece.size() > maxUnitSize_ - unit_.size()) {
    Drop();
    oversized_ = true;
  } else {
    unit_.insert(unit_.end(), piece.begin(), piece.end());
    if (scanner.AtStartCode()) {
      // Removes the start code just copied: 65 12 00 00 01 leaves a unit of 65 12.
      unit_.resize(unit_.size() - std::min(unit_.size(), kStartCodeSize));
      state_ = State::kComplete;
    }
  }
  scanner_ = scanner;
  return piece.size();
}

void UnitAssembler::Finish() {
  scanner_.Reset();
  if (state_ == State::kCopying) state_ = State::kComplete;
}

void UnitAssembler::Drop() {
  state_ = State::kSearching;
  unit_.clear();
  timestamp_ = {};
}

}  // namespace quobrin
