/*
 * Holds frames until they have been output and are no longer referenced. Each picture passes
 * through StorePicture, which first applies its reference marking, then joins a second field to
 * its first, or makes room and appends a new store. Room comes from outputting the waiting frame
 * with the lowest order count and dropping stores that nothing needs. The stores stay in order of
 * arrival, which the sliding window and the search for a first field rely on. Init has to set the
 * size and limits before pictures arrive.
 */
#include "h264/dpb.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

// Profiles below High signal level 1b as level 11 with constraintSet3, so that pair is looked up
// as 9. A level without a row gives none.
std::optional<int> MaxDpbMbs(const H264Sps& sps) {
  constexpr int kLevel1b = 9;
  constexpr int kLevel11 = 11;
  const bool level1b = sps.levelIdc == kLevel11 && sps.constraintSet3 && sps.profileIdc < kProfileHigh;
  for (const LevelLimit& limit : kLevelLimits) {
    if (limit.levelIdc == (level1b ? kLevel1b : sps.levelIdc)) return limit.maxDpbMbs;
  }
  return std::nullopt;
}

// Adds a frame, or a first or second field, to a store.
void InsertPicture(H264FrameStore& store, const CodedPicture& coded, std::optional<uint32_t> longTermIndex) {
  store.picture = coded.picture;
  store.frameId = coded.frameId;
  store.fields |= coded.structure;
  // Marks are bits for each field, so a frame can lose one field as a reference and keep the
  // other.
  if (coded.reference) (longTermIndex ? store.longTerm : store.shortTerm) |= coded.structure;
  if (longTermIndex) store.longTermFrameIdx = *longTermIndex;
  store.frameNum = coded.frameNum;
  for (const int parity : {0, 1}) {
    // A second field must leave the first one's count alone.
    if (coded.structure & FieldOf(parity)) store.order.counts[parity] = coded.order.counts[parity];
  }
  store.recoveryFrame |= coded.recoveryFrame;
  // Without a picture there is nothing to show, so such a store lasts only while it is a
  // reference.
  store.outputDone = !coded.picture;
  if (coded.picture) coded.picture->picOrderCnt = store.poc();
}

}  // namespace

std::optional<int> H264MaxDpbFrames(const H264Sps& sps) {
  int64_t frames = 0;
  // The stream's own figure goes before the level's, with 0 raised to 1. If too large it is
  // refused below, while the level's is capped: 32768 macroblocks at 8160 a frame give 4 frames.
  if (sps.vui.maxDecFrameBuffering) {
    frames = std::max(*sps.vui.maxDecFrameBuffering, 1U);
  } else if (const std::optional<int> mbs = MaxDpbMbs(sps)) {
    frames = std::min(*mbs / sps.frameMbs(), kMaxDpbFrames);
  }
  // Zero means an unlisted level, or a frame larger than the level's whole limit.
  if (frames == 0 || frames > kMaxDpbFrames || frames < sps.numRefFrames) return std::nullopt;
  return static_cast<int>(frames);
}

H264Dpb::H264Dpb(OutputQueue& output) : output_(output) { stores_.reserve(kMaxDpbFrames); }

void H264Dpb::Init(int size, const H264Sps& sps) {
  stores_.clear();
  directField_ = {};
  size_ = size;
  maxRefFrames_ = std::max(sps.numRefFrames, 1);
  maxFrameNum_ = sps.maxFrameNum();
}

// Taking turns makes it unlikely that a frame is mistaken for one that has just left.
int H264Dpb::NextFrameId() {
  do {
    // Ids run from 0 to 30 and wrap before kPlaceholderId.
    lastFrameId_ = (lastFrameId_ + 1) % kPlaceholderId;
  } while (std::ranges::count(stores_, lastFrameId_, &H264FrameStore::frameId) != 0);
  return lastFrameId_;
}

void H264Dpb::StorePicture(CodedPicture coded) {
  std::optional<uint32_t> longTermIndex;
  if (coded.idr) {
    longTermIndex = HandleIdr(coded);
  } else if (coded.marking.adaptive) {
    longTermIndex = ApplyMarking(coded);
  }

  // Looked up only after the marking, since a reset moves the first field to another place in the
  // stores.
  if (H264FrameStore* const first = FirstFieldOf(coded)) {
    InsertPicture(*first, coded, longTermIndex);
    if (first == &directField_) OutputDirect(std::exchange(directField_, {}));
    return;
  }

  directField_ = {};
  // A second field never gets here, as its frame is already counted. The window slides before the
  // insertion, so the new picture is not counted either.
  if (coded.reference && !coded.idr && !coded.marking.adaptive) SlideWindow();
  H264FrameStore store;
  InsertPicture(store, coded, longTermIndex);
  if (MakeRoom(coded)) {
    stores_.push_back(std::move(store));
  } else {
    OutputDirect(std::move(store));
  }
}

void H264Dpb::Flush() {
  while (H264FrameStore* const next = NextToOutput()) OutputFrameStore(*next);
  stores_.clear();
  directField_ = {};
}

std::optional<uint32_t> H264Dpb::HandleIdr(const CodedPicture& coded) {
  // With the stores gone, Flush finds nothing to output.
  if (coded.marking.noOutputOfPriorPics) stores_.clear();
  Flush();
  return coded.marking.longTermReference ? std::optional(0U) : std::nullopt;
}

std::optional<uint32_t> H264Dpb::ApplyMarking(CodedPicture& coded) {
  std::optional<uint32_t> longTermIndex;
  for (const H264MmcoCommand& command : coded.marking.commands) {
    // The commands run before the renumbering below, because they name pictures relative to the
    // old frame number.
    ApplyCommand(command, coded);
    if (command.operation == H264MmcoCommand::kCurrentLongTerm) longTermIndex = command.longTermIndex;
  }
  if (!coded.marking.resets) return longTermIndex;

  coded.frameNum = 0;
  coded.order = coded.order.Rebased(coded.structure);
  // A first field must stay for its frame to be shown.
  H264FrameStore first;
  // The empty store left behind counts as output, so Flush does not spend the frame on one field.
  // The first field returns as the last store, where FirstFieldOf looks for it.
  if (H264FrameStore* const stored = FirstFieldOf(coded)) first = std::exchange(*stored, {.outputDone = true});
  Flush();
  if (first.picture) stores_.push_back(std::move(first));
  return longTermIndex;
}

// A command that names an absent picture does nothing.
void H264Dpb::ApplyCommand(const H264MmcoCommand& command, const CodedPicture& coded) {
  const PictureNumbering numbering(stores_, coded, maxFrameNum_);
  const auto namedShortTerm = [&] {
    // The command holds the distance less one: from picture number 20, a value of 2 names 17.
    return numbering.H264FindShortTermPicture(numbering.currentPicNum() - command.picNum - 1);
  };
  switch (command.operation) {
    case H264MmcoCommand::kUnmarkShortTerm:
      if (const StoredReference named = namedShortTerm()) stores_[named.store].shortTerm &= ~named.structure;
      break;
    case H264MmcoCommand::kUnmarkLongTerm:
      if (const StoredReference named = numbering.H264FindLongTermPicture(command.picNum)) {
        stores_[named.store].longTerm &= ~named.structure;
      }
      break;
    case H264MmcoCommand::kMakeLongTerm:
      if (const StoredReference named = namedShortTerm()) {
        H264FrameStore& store = stores_[named.store];
        // The index must leave any other frame first. This frame is exempt, since its other field
        // may already hold it.
        UnmarkLongTermIndex(command.longTermIndex, store.frameId);
        store.shortTerm &= ~named.structure;
        store.longTerm |= named.structure;
        store.longTermFrameIdx = command.longTermIndex;
      }
      break;
    case H264MmcoCommand::kLimitLongTerm:
      for (H264FrameStore& store : stores_) {
        // The operand is one more than the highest index allowed: 2 keeps indices 0 and 1, and 0
        // keeps none.
        if (store.longTermFrameIdx >= command.longTermIndex) store.longTerm = 0;
      }
      break;
    case H264MmcoCommand::kReset:
      for (H264FrameStore& store : stores_) store.shortTerm = store.longTerm = 0;
      break;
    case H264MmcoCommand::kCurrentLongTerm:
      // This only frees the index. InsertPicture sets the mark once the picture has a store.
      UnmarkLongTermIndex(command.longTermIndex, coded.frameId);
      break;
    case H264MmcoCommand::kEnd:
      break;
  }
}

// The two fields of one frame share their index.
void H264Dpb::UnmarkLongTermIndex(uint32_t index, int keptFrameId) {
  for (H264FrameStore& store : stores_) {
    if (store.longTermFrameIdx == index && store.frameId != keptFrameId) store.longTerm = 0;
  }
}

void H264Dpb::SlideWindow() {
  auto references = std::ranges::count_if(stores_, &H264FrameStore::isReference);
  for (H264FrameStore& store : stores_) {
    // One place must be free for the new picture: with a limit of 4 and 4 held, the oldest purely
    // short-term frame goes.
    if (references < maxRefFrames_) return;
    if (store.shortTerm == 0 || store.longTerm != 0) continue;
    store.shortTerm = 0;
    --references;
  }
}

H264FrameStore* H264Dpb::FirstFieldOf(const CodedPicture& coded) {
  if (coded.structure == kFrame) return nullptr;
  if (directField_.picture == coded.picture) return &directField_;
  return !stores_.empty() && stores_.back().picture == coded.picture ? &stores_.back() : nullptr;
}

bool H264Dpb::MakeRoom(const CodedPicture& coded) {
  for (RemoveUnusedFrameStores(); std::ssize(stores_) >= size_; RemoveUnusedFrameStores()) {
    H264FrameStore* const next = NextToOutput();
    // A picture that is not a reference needs no store if its turn comes before all that wait, or
    // if the stores hold only references already output.
    if (!coded.reference && (!next || coded.poc() < next->poc())) return false;
    if (next) {
      OutputFrameStore(*next);
    } else {
      // Only a damaged stream keeps more references than there are stores.
      stores_.erase(std::ranges::min_element(stores_, {}, &H264FrameStore::poc));
    }
  }
  return true;
}

H264FrameStore* H264Dpb::NextToOutput() {
  H264FrameStore* next = nullptr;
  for (H264FrameStore& store : stores_) {
    // At equal counts the earlier arrival goes first.
    if (!store.outputDone && (!next || store.poc() < next->poc())) next = &store;
  }
  return next;
}

// A field without its partner is never shown.
void H264Dpb::OutputFrameStore(H264FrameStore& store) {
  store.outputDone = true;
  // Cleared before the test below, so the recovery frame itself is shown.
  if (store.recoveryFrame) holdBack_ = false;
  if (store.fields == kFrame && !holdBack_) output_.QueueOutput(store.picture);
}

void H264Dpb::OutputDirect(H264FrameStore store) {
  if (store.fields == kFrame) {
    output_.QueueOutput(store.picture);
  } else {
    directField_ = std::move(store);
  }
}

void H264Dpb::RemoveUnusedFrameStores() {
  std::erase_if(stores_, [](const H264FrameStore& store) { return store.outputDone && !store.isReference(); });
}

}  // namespace quobrin::h264
