// The codes and scans that are this decoder's own; common/msmpeg4_codes.h has the inherited ones.
#pragma once

#include "common/msmpeg4_codes.h"
#include "common/scans.h"
#include "wmv/dsp/transform.h"

namespace quobrin::wmv {

using msmpeg4::AcCodingSet;
using msmpeg4::CodeTable;
using msmpeg4::DcTables;
using msmpeg4::SignedEvent;

// The picture quantizers from which WMV3 and IntraX8 use codes that were made for lower rates.
inline constexpr int kMediumQuant = 5;
inline constexpr int kCoarseQuant = 13;

// In WMV3 they replace the first coding sets while PQINDEX is at most 8.
extern const AcCodingSet kHighRateIntraCodingSet;
extern const AcCodingSet kHighRateInterCodingSet;

// With the values of msmpeg4::kPMbTable.
extern const CodeTable kWmv2PMbTables[3];

// CBPCY by CBPTAB. As in all patterns, luma block 0 is bit 5 and Cr is bit 0.
extern const CodeTable kCbpcyTableSet[4];

// MVDATA by MVTAB. The value is an index, plus kMvDataCoefficients when coefficients follow. Below the two special
// indices it is kMvSizeClasses * (size class of y) + (size class of x).
extern const CodeTable kMvDataTableSet[4];
inline constexpr int kMvSizeClasses = 6;
inline constexpr int kMvDataEscape = 35;
inline constexpr int kMvDataIntra = 36;
inline constexpr int kMvDataCoefficients = 37;

struct TransformTables {
  CodeTable ttmb;       // As TTBLK, plus kTtmbWholeMacroblock when the later blocks have no TTBLK.
  CodeTable ttblk;      // 8x8; 8x4 with its bottom, top, both halves; 4x8 with its right, left, both halves; 4x4.
  CodeTable subblkpat;  // The coded quarters of a 4x4 block, the top left one in bit 3.
};
inline constexpr int kTtmbWholeMacroblock = 8;

// For fine, medium and coarse quantizers.
extern const TransformTables kTransformTableSet[3];

// Bit k is the k-th macroblock of the tile. Some bit patterns are no code.
extern const CodeTable kNorm6Table;

// MS-MPEG4 version 2: the coded chroma blocks, plus kV2IntraMacroblock in P pictures; and the length of a DC
// differential.
extern const CodeTable kV2IntraMcbpcTable;
extern const CodeTable kV2InterMcbpcTable;
inline constexpr int kV2IntraMacroblock = 4;
extern const DcTables kV2DcSizeTables;

// The scans give places in a CoefBlock.
struct IntraScans {
  Scan plain;       // In MS-MPEG4 version 2 also for inter blocks.
  Scan horizontal;  // For AC prediction from above.
  Scan vertical;    // For AC prediction from the left.
};
extern const IntraScans kV2IntraScans;
extern const IntraScans kWmvIntraScans;

// Of the first sub-block.
extern const Scan kInterScans[kTransformTypeCount];

}  // namespace quobrin::wmv
