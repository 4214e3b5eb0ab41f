// What the values of mb_type and sub_mb_type stand for (tables 7-11 to 7-18).
#pragma once

#include <cstdint>

namespace quobrin::h264 {

// Intra types count from here once the first intra type of the slice is subtracted. The values
// between this and kMbTypePcm are Intra 16x16.
inline constexpr uint32_t kMbTypeIntraNxN = 0;
inline constexpr uint32_t kMbTypePcm = 25;

inline constexpr uint32_t kMbTypeP16x16 = 0;
inline constexpr uint32_t kMbTypeP16x8 = 1;
inline constexpr uint32_t kMbTypeP8x16 = 2;
// Like type 3 it has four 8x8 partitions, but its reference indices are not sent and are all 0.
inline constexpr uint32_t kMbTypeP8x8Ref0 = 4;
// Subtracted from a type in a P slice to get the intra type, so 5 is Intra NxN and 30 is PCM.
inline constexpr uint32_t kFirstIntraTypeInP = 5;

inline constexpr uint32_t kMbTypeBDirect = 0;
inline constexpr uint32_t kMbTypeBBi16x16 = 3;  // After it, 16x8 and 8x16 take turns.
inline constexpr uint32_t kMbTypeB8x8 = 22;
inline constexpr uint32_t kFirstIntraTypeInB = 23;

// A set of reference lists.
enum PredFlags : uint8_t { kDirectPrediction = 0, kList0 = 1, kList1 = 2, kBothLists = 3 };

// Width by height, in luma samples, of the parts of an 8x8 quarter.
enum class SubShape : uint8_t { k8x8, k8x4, k4x8, k4x4 };

struct SubMbType {
  PredFlags lists;
  SubShape shape;
};

// Indexed by sub_mb_type, which must be below 4.
inline constexpr SubMbType kPSubMbTypes[] = {
    {kList0, SubShape::k8x8}, {kList0, SubShape::k8x4}, {kList0, SubShape::k4x8}, {kList0, SubShape::k4x4}};

// Indexed by sub_mb_type, which must be below 13. Lists and shapes follow no simple formula: 6 is
// list 1 in 8x4 parts, while 8 is both lists in 8x4 parts.
inline constexpr SubMbType kBSubMbTypes[] = {{kDirectPrediction, SubShape::k8x8},
                                             {kList0, SubShape::k8x8},
                                             {kList1, SubShape::k8x8},
                                             {kBothLists, SubShape::k8x8},
                                             {kList0, SubShape::k8x4},
                                             {kList0, SubShape::k4x8},
                                             {kList1, SubShape::k8x4},
                                             {kList1, SubShape::k4x8},
                                             {kBothLists, SubShape::k8x4},
                                             {kBothLists, SubShape::k4x8},
                                             {kList0, SubShape::k4x4},
                                             {kList1, SubShape::k4x4},
                                             {kBothLists, SubShape::k4x4}};

}  // namespace quobrin::h264
