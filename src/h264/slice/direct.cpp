#include "h264/slice/direct.h"

#include <cstdlib>

#include "h264/slice/motion.h"

namespace quobrin::h264 {
namespace {

constexpr int kAllQuarters = 0xF;
constexpr int kUnitScale = 256;

// One quarter of a co-located macroblock, in the list that it counts for.
struct ColocatedQuarter {
  const H264MbMotion* motion;
  int corner;  // The block that stands for the quarter.
  int refIdx;  // Negative if it is intra.
  ReferenceId refId;
};

// Finds the blocks of the first picture of list 1 that lie where the current macroblock does (table 8-6).
class Colocated {
 public:
  QUOBRIN_ALWAYS_INLINE Colocated(const Macroblock& mb, const ReferenceLists& lists) {
    const Reference& reference = lists.entries[1][0];
    const ListedPicture& listed = reference.listed;
    if (!listed.picture) return;
    const int pairRow = mb.at.row & ~1;
    reference.progress->WaitFor(kMbSize * (mb.at.row | mb.field()) + 1);
    grid_ = &listed.picture->macroblocks;
    index_ = grid_->Index(mb.at.x, mb.at.row);
    const bool codedAsFields = listed.picture->codedAsFields();
    field_ = codedAsFields || grid_->info()[index_].Is(H264MbInfo::kField);

    if (mb.field() && !field_) {
      index_ = grid_->Index(mb.at.x, pairRow);
      lowerOffset_ = grid_->stride();
      cornerRows_ = {0, 2};
    } else if (mb.field() && codedAsFields) {
      index_ = grid_->Index(mb.at.x, pairRow + ParityOf(listed.structure));
    } else if (!mb.field() && field_) {
      const auto distance = [&](int parity) {
        return std::abs(int64_t{listed.order.counts[parity]} - lists.currentPoc);
      };
      index_ = grid_->Index(mb.at.x, pairRow + (distance(0) >= distance(1)));
      cornerRows_ = {2 * (mb.at.row & 1), 2 * (mb.at.row & 1) + 1};
    }
  }

  bool field() const { return field_; }

  // Whether any one block stands for all.
  bool uniform() const { return !grid_ || (lowerOffset_ == 0 && grid_->info()[index_].shape == MotionShape::k16x16); }

  QUOBRIN_ALWAYS_INLINE ColocatedQuarter Quarter(int quarter) const {
    if (!grid_) return {.refIdx = kListUnused};
    const int index = index_ + (quarter >> 1) * lowerOffset_;
    const int x = 3 * (quarter & 1);
    const int y = cornerRows_[quarter >> 1];
    const H264MbInfo& info = grid_->info()[index];
    const int source = QuarterAt(x, y);
    const int list = info.refIdx[0][source] < 0;
    return {grid_->motion(list) + index, 4 * y + x, info.refIdx[list][source], info.refId[list][source]};
  }

 private:
  const MbGrid* grid_ = nullptr;  // None in the placeholder, which counts as intra.
  int index_ = 0;
  int lowerOffset_ = 0;  // To the macroblock that the lower quarters find.
  std::array<int, 2> cornerRows_ = {0, 3};
  bool field_ = false;
};

// Calls `visit(area, colocated quarter, colocated block)` for the largest areas of which the motion is known to be the
// same, and returns their shape.
template <typename Visit>
QUOBRIN_ALWAYS_INLINE MotionShape ForEachDirectArea(const Macroblock& mb, const Colocated& colocated, bool perBlock,
                                                    Visit visit) {
  const int quarters = mb.info->directQuarters;
  if (quarters == kAllQuarters && colocated.uniform()) {
    visit(kWholeMb, colocated.Quarter(0), 0);
    return MotionShape::k16x16;
  }
  for (int quarter = 0; quarter < 4; ++quarter) {
    if ((quarters >> quarter & 1) == 0) continue;
    const BlockArea area = QuarterArea(quarter);
    const ColocatedQuarter source = colocated.Quarter(quarter);
    if (!perBlock) {
      visit(area, source, source.corner);
      continue;
    }
    for (int block = 0; block < 4; ++block) {
      const BlockArea single = {area.x + (block & 1), area.y + (block >> 1), 1, 1};
      visit(single, source, 4 * single.y + single.x);
    }
  }
  return perBlock ? MotionShape::k4x4 : MotionShape::k8x8;
}

// The macroblocks that follow a direct one are mostly direct too, and the co-located picture's records have long left
// the cache by then.
QUOBRIN_ALWAYS_INLINE void PrefetchColocated(const Macroblock& mb, const ReferenceLists& lists) {
  constexpr int kAhead = 2;
  const H264Picture* const picture = lists.entries[1][0].listed.picture;
  if (!picture) return;
  const MbGrid& grid = picture->macroblocks;
  grid.Prefetch<MbGrid::kForReading>(grid.Index(mb.at.x + kAhead, mb.at.row));
}

bool H264ColZero(const ColocatedQuarter& source, int block) {
  if (source.refIdx != 0) return false;
  const MotionVector vector = (*source.motion)[block];
  return std::abs(vector.x) <= 1 && std::abs(vector.y) <= 1;
}

// The lowest index in list 0 of the picture that a co-located block refers to, or 0 if it is not there.
int MapToList0(const ReferenceLists& lists, ReferenceId colocatedId, bool sameField) {
  const ReferenceId wanted = sameField ? colocatedId : MakeReferenceId(FrameIdOf(colocatedId), lists.structure);
  for (int index = 0; index < lists.counts[0]; ++index) {
    if (lists.entries[0][index].id == wanted) return index;
  }
  return 0;
}

}  // namespace

DirectPredictor::DirectPredictor(const SliceHeader& slice, const SliceReferences& references)
    : references_(references),
      spatial_(slice.spatialDirect),
      perBlock_(!slice.sps->direct8x8Inference && slice.sps->frameMbsOnly) {
  if (slice.type != SliceType::kB || spatial_) return;
  for (int set = 0; set < references.setCount(); ++set) {
    const ReferenceLists& lists = references[set];
    for (int index = 0; index < lists.counts[0]; ++index) {
      const auto factor = DistScaleFactor(lists.currentPoc, lists.entries[0][index].listed, lists.entries[1][0].listed);
      distScaleFactors_[set][index] = static_cast<int16_t>(factor.value_or(kUnitScale));
    }
  }
}

// The coded quarters of a B_8x8 macroblock overwrite what this stores in them.
MotionShape DirectPredictor::Predict(Macroblock& mb) const {
  const ReferenceLists& lists = references_[mb.listSet];
  PrefetchColocated(mb, lists);
  return spatial_ ? H264DirectSpatial(mb, lists) : H264DirectTemporal(mb, lists);
}

MotionShape DirectPredictor::H264DirectSpatial(Macroblock& mb, const ReferenceLists& lists) const {
  std::array<int, 2> refIdx;
  int zeroableLists = 0;
  for (const int list : {0, 1}) {
    const MotionCandidates candidates(mb, list, kWholeMb);
    refIdx[list] = std::min(candidates.LowestRefIdx(), lists.counts[list] - 1);
    const MotionVector vector = refIdx[list] < 0 ? MotionVector{} : candidates.H264PredictMv(refIdx[list], kWholeMb);
    StoreVector(*mb.motion[list], kWholeMb, vector);
    zeroableLists |= (refIdx[list] == 0 && vector != MotionVector{}) << list;
  }
  if (refIdx[0] < 0 && refIdx[1] < 0) refIdx = {0, 0};
  for (const int list : {0, 1}) {
    if (refIdx[list] >= 0) StoreReference(*mb.info, list, kWholeMb, refIdx[list], lists.entries[list][refIdx[list]].id);
  }
  if (zeroableLists == 0 || lists.entries[1][0].listed.longTerm) return MotionShape::k16x16;

  // What stands still in the co-located picture does so here too.
  int stillBlocks = 0;
  const auto zeroIfStill = [&](BlockArea area, const ColocatedQuarter& source, int block) QUOBRIN_INLINE_LAMBDA {
    if (!H264ColZero(source, block)) return;
    stillBlocks += area.width * area.height;
    if (zeroableLists & 1) StoreVector(*mb.motion[0], area, {});
    if (zeroableLists & 2) StoreVector(*mb.motion[1], area, {});
  };
  const MotionShape shape = ForEachDirectArea(mb, Colocated(mb, lists), perBlock_, zeroIfStill);
  return stillBlocks == 0 || stillBlocks == 16 ? MotionShape::k16x16 : shape;
}

MotionShape DirectPredictor::H264DirectTemporal(Macroblock& mb, const ReferenceLists& lists) const {
  const Colocated colocated(mb, lists);
  const auto scale = [&](BlockArea area, const ColocatedQuarter& source, int block) QUOBRIN_INLINE_LAMBDA {
    const bool intra = source.refIdx < 0;
    const int refIdx = intra ? 0 : MapToList0(lists, source.refId, mb.field() && colocated.field());
    const MotionVector vector = intra ? MotionVector{} : (*source.motion)[block];
    const int y = mb.field() == colocated.field() ? vector.y : mb.field() ? vector.y / 2 : vector.y * 2;
    const int factor = distScaleFactors_[mb.listSet][refIdx];
    const MotionVector forward = {static_cast<int16_t>((factor * vector.x + kUnitScale / 2) >> 8),
                                  static_cast<int16_t>((factor * y + kUnitScale / 2) >> 8)};
    StoreVector(*mb.motion[0], area, forward);
    StoreVector(*mb.motion[1], area, {static_cast<int16_t>(forward.x - vector.x), static_cast<int16_t>(forward.y - y)});
    StoreReference(*mb.info, 0, area, refIdx, lists.entries[0][refIdx].id);
    StoreReference(*mb.info, 1, area, 0, lists.entries[1][0].id);
  };
  return ForEachDirectArea(mb, colocated, perBlock_, scale);
}

}  // namespace quobrin::h264
