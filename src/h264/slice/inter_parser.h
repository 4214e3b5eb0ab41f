// The reference indices and motion vectors of inter macroblocks (clauses 7.3.5.1 and 7.3.5.2).
#pragma once

#include <algorithm>
#include <array>
#include <iterator>

#include "h264/slice/direct.h"
#include "h264/slice/mb_types.h"
#include "h264/slice/motion.h"

namespace quobrin::h264 {

// `Reader` is H264Cavlc or H264Cabac. Lists that an area does not use get zero vectors.
template <typename Reader>
class InterParser {
 public:
  // Keeps references to `reader`, `mb` and `references`, which must outlive the parser; `slice` is
  // only read here.
  InterParser(Reader& reader, Macroblock& mb, const SliceHeader& slice, const SliceReferences& references)
      : reader_(reader),
        mb_(mb),
        references_(references),
        direct_(slice, references),
        listCount_(slice.listCount()),
        direct8x8Inference_(slice.sps->direct8x8Inference) {}

  QUOBRIN_ALWAYS_INLINE void PredictSkipped() {
    // Two lists mean a B slice, where a skipped macroblock is direct throughout.
    if (listCount_ == 2) return PredictDirect();
    StoreReference(*mb_.info, 0, kWholeMb, 0, references_[mb_.listSet].entries[0][0].id);
    StoreVector(*mb_.motion[0], kWholeMb, MotionCandidates(mb_, 0, kWholeMb).H264PredictPSkipMv());
  }

  // False for a reference index beyond its list.
  bool H264ParseInterPred(uint32_t type) {
    // Set before parsing, because only a direct macroblock or ParseQuarters changes it afterwards.
    allows8x8Transform_ = true;
    return listCount_ == 1 ? ParseP(type) : ParseB(type);
  }

  // For an intra macroblock, whose neighbours read it all the same.
  void H264ClearMbMotion() {
    for (int list = 0; list < listCount_; ++list) ClearVectors(list, kWholeMb);
  }

  // Whether no part of the latest macroblock is smaller than 8x8.
  bool allows8x8Transform() const { return allows8x8Transform_; }

 private:
  bool ParseP(uint32_t type) {
    if (type == kMbTypeP16x16) return ParsePartitions<4, 4>({kList0});
    if (type == kMbTypeP16x8) return ParsePartitions<4, 2>({kList0, kList0});
    if (type == kMbTypeP8x16) return ParsePartitions<2, 4>({kList0, kList0});
    // The Ref0 type codes no reference indices: each quarter takes index 0.
    return ParseQuarters(kPSubMbTypes, type == kMbTypeP8x8Ref0);
  }

  bool ParseB(uint32_t type) {
    if (type == kMbTypeB8x8) return ParseQuarters(kBSubMbTypes, false);
    if (type == kMbTypeBDirect) {
      PredictDirect();
      for (const int list : {0, 1}) Reader::NoteMvd(mb_, list, kWholeMb);
      // Without direct8x8Inference_ the 4x4 blocks of a quarter may move apart, and an 8x8
      // transform would span them.
      allows8x8Transform_ = direct8x8Inference_;
      return true;
    }
    // Entry 0 belongs to type 1, the first after direct. Beyond the 16x16 types, parity gives the
    // split: type 4 is 16x8 with the lists of entry 3, and type 5 is 8x16.
    const auto [first, second] = kBPartitionLists[type - 1];
    if (type <= kMbTypeBBi16x16) return ParsePartitions<4, 4>({first});
    return type % 2 == 0 ? ParsePartitions<4, 2>({first, second}) : ParsePartitions<2, 4>({first, second});
  }

  void PredictDirect() {
    mb_.info->flags |= H264MbInfo::kDirect;
    // Predict visits the quarters marked here, so the mask must be set before the call.
    mb_.info->directQuarters = 0xF;
    mb_.info->shape = direct_.Predict(mb_);
  }

  // One or two partitions, of a size in 4x4 blocks, and the PredFlags of each.
  template <int kWidth, int kHeight>
  bool ParsePartitions(std::array<uint8_t, 2> lists) {
    constexpr bool kSplit = kWidth != kHeight;
    constexpr BlockArea kFirst = {0, 0, kWidth, kHeight};
    // 16x8 gives {0, 2, 4, 2} and 8x16 gives {2, 0, 2, 4}; for 16x16 it is not used.
    constexpr BlockArea kSecond = {kWidth % 4, kHeight % 4, kWidth, kHeight};
    mb_.info->shape = !kSplit ? MotionShape::k16x16 : kWidth == 4 ? MotionShape::k16x8 : MotionShape::k8x16;
    // The stream holds the reference indices of both lists before the first vector. ParseVector
    // also relies on the stored indices to predict.
    for (int list = 0; list < listCount_; ++list) {
      if (lists[0] >> list & 1 && !ParseRefIdx(list, kFirst)) return false;
      if (kSplit && lists[1] >> list & 1 && !ParseRefIdx(list, kSecond)) return false;
    }
    for (int list = 0; list < listCount_; ++list) {
      // The first partition must be stored before the second is parsed, whose vector may be
      // predicted from it.
      lists[0] >> list & 1 ? ParseVector(list, kFirst) : ClearVectors(list, kFirst);
      if (kSplit) lists[1] >> list & 1 ? ParseVector(list, kSecond) : ClearVectors(list, kSecond);
    }
    return true;
  }

  bool ParseQuarters(std::span<const SubMbType> table, bool firstReferenceOnly) {
    const std::array<SubMbType, 4> types = ParseSubMbTypes(table);
    H264MbInfo& info = *mb_.info;
    for (int list = 0; list < listCount_; ++list) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        if (types[quarter].lists >> list & 1) {
          if (!ParseRefIdx(list, QuarterArea(quarter), firstReferenceOnly)) return false;
        } else if (types[quarter].lists != kDirectPrediction) {
          // Spatial direct prediction stores its references for the whole macroblock, so a coded
          // quarter has to clear the list that it does not use.
          StoreReference(info, list, QuarterArea(quarter), kListUnused, kNoReferenceId);
        }
      }
    }
    for (int list = 0; list < listCount_; ++list) {
      for (int quarter = 0; quarter < 4; ++quarter) ParseQuarterVectors(list, QuarterArea(quarter), types[quarter]);
    }
    return true;
  }

  // Also predicts the quarters that are direct. A type beyond the table is taken as its last.
  std::array<SubMbType, 4> ParseSubMbTypes(std::span<const SubMbType> table) {
    H264MbInfo& info = *mb_.info;
    std::array<SubMbType, 4> types;
    bool split = false;
    for (int quarter = 0; quarter < 4; ++quarter) {
      types[quarter] = table[std::min<size_t>(reader_.ReadSubMbType(), table.size() - 1)];
      split |= types[quarter].shape != SubShape::k8x8;
      // Direct quarters 0 and 3 give 0b1001. Bits are only added, so the mask must be zero on
      // entry.
      info.directQuarters |= (types[quarter].lists == kDirectPrediction) << quarter;
    }
    if (info.directQuarters != 0) {
      // Has to run before any index or vector is read: it may write the whole macroblock, and the
      // coded quarters then replace their part. The shape it returns is dropped, as `split`
      // decides below.
      direct_.Predict(mb_);
      split |= !direct8x8Inference_;
    }
    allows8x8Transform_ = !split;
    // k4x4 makes H264InterPred compare the vectors within each quarter; k8x8 promises that they
    // are equal.
    info.shape = split ? MotionShape::k4x4 : MotionShape::k8x8;
    return types;
  }

  QUOBRIN_ALWAYS_INLINE void ParseQuarterVectors(int list, BlockArea quarter, SubMbType type) {
    // Keeps the vectors that Predict stored, which ClearVectors would zero, and only notes that no
    // difference was coded.
    if (type.lists == kDirectPrediction) return Reader::NoteMvd(mb_, list, quarter);
    if ((type.lists >> list & 1) == 0) return ClearVectors(list, quarter);
    switch (type.shape) {
      case SubShape::k8x8:
        return ParseSubPartitions<2, 2>(list, quarter.x, quarter.y);
      case SubShape::k8x4:
        return ParseSubPartitions<2, 1>(list, quarter.x, quarter.y);
      case SubShape::k4x8:
        return ParseSubPartitions<1, 2>(list, quarter.x, quarter.y);
      case SubShape::k4x4:
        return ParseSubPartitions<1, 1>(list, quarter.x, quarter.y);
    }
  }

  template <int kWidth, int kHeight>
  void ParseSubPartitions(int list, int left, int top) {
    // Steps in 4x4 blocks: 8x4 visits (0, 0) and (0, 1), while 4x8 visits (0, 0) and (1, 0).
    for (int y = 0; y < 2; y += kHeight) {
      for (int x = 0; x < 2; x += kWidth) ParseVector(list, {left + x, top + y, kWidth, kHeight});
    }
  }

  QUOBRIN_ALWAYS_INLINE bool ParseRefIdx(int list, BlockArea area, bool firstReferenceOnly = false) {
    const ReferenceLists& lists = references_[mb_.listSet];
    const int count = lists.counts[list];
    // An index is read only if there is a choice; otherwise it is 0. With an empty list even that
    // fails the check below, since 0 >= 0, so no entry beyond the count is used.
    const uint32_t refIdx = count > 1 && !firstReferenceOnly ? reader_.ReadRefIdx(mb_, list, area, count) : 0;
    if (refIdx >= static_cast<uint32_t>(count)) return false;
    StoreReference(*mb_.info, list, area, static_cast<int>(refIdx), lists.entries[list][refIdx].id);
    return true;
  }

  QUOBRIN_ALWAYS_INLINE void ParseVector(int list, BlockArea area) {
    // ParseRefIdx must have stored the index already, since it steers the prediction. The sum of
    // prediction and difference wraps to 16 bits.
    const int refIdx = mb_.info->refIdx[list][QuarterAt(area.x, area.y)];
    const MotionVector predicted = MotionCandidates(mb_, list, area).H264PredictMv(refIdx, area);
    const MotionVector mvd = reader_.ReadMvd(mb_, list, area);
    StoreVector(*mb_.motion[list], area,
                {static_cast<int16_t>(predicted.x + mvd.x), static_cast<int16_t>(predicted.y + mvd.y)});
  }

  QUOBRIN_ALWAYS_INLINE void ClearVectors(int list, BlockArea area) {
    StoreVector(*mb_.motion[list], area, {});
    Reader::NoteMvd(mb_, list, area);
  }

  Reader& reader_;
  Macroblock& mb_;
  const SliceReferences& references_;
  DirectPredictor direct_;
  int listCount_;
  bool direct8x8Inference_;
  bool allows8x8Transform_ = false;
};

}  // namespace quobrin::h264
