/*
 * Builds the scans and scaling factors with which coefficients are stored, and undoes the
 * transforms of the DC blocks. The constructor picks a matrix for each list, and BuildFactors
 * multiplies it out for the six remainders of QP, so that Coding4x4 and Coding8x8 only have to
 * select. Scans and factors are transposed alike, so one position serves both. DC levels are
 * instead stored unscaled in raster order, and the inverse functions transform them before ScaleDc
 * applies the factor.
 */
#include "h264/slice/dequant.h"

#include "h264/slice/macroblock.h"

namespace quobrin::h264 {
namespace {

constexpr int Transposed(int position, int size) { return position % size * size + position / size; }

template <size_t kCount>
constexpr std::array<uint8_t, kCount> TransposedScan(std::array<uint8_t, kCount> scan) {
  for (uint8_t& position : scan) position = static_cast<uint8_t>(Transposed(position, kCount == 16 ? 4 : 8));
  return scan;
}

constexpr Scan Interleaved(const Scan& scan) {
  Scan interleaved{};
  // Every fourth coefficient belongs to the same 4x4 block: coefficient 5 goes to entry 1 * 16 + 1
  // = 17, the second of block 1.
  for (int index = 0; index < 64; ++index) interleaved[index % 4 * 16 + index / 4] = scan[index];
  return interleaved;
}

constexpr auto kFlat = Filled<ScalingMatrix>(16);
// With a factor of 64 and no shift, Store gives (64 * level + 32) >> 6, which is the level itself.
constexpr auto kUnitFactors = Filled<std::array<uint16_t, 16>>(1 << BlockCoding::kFractionBits);
constexpr uint8_t kChromaDcScan420[] = {0, 1, 2, 3};
constexpr uint8_t kChromaDcScan422[] = {0, 2, 1, 4, 6, 3, 5, 7};

using Matrices = std::array<const ScalingMatrix*, kScalingListCount>;

// Table 7-2: an absent chroma list repeats the one before it, and an absent luma list stays as it was.
void ApplyLists(const ScalingLists& lists, Matrices& matrices) {
  for (int list = 0; list < kScalingListCount; ++list) {
    const bool chroma = list < kFirst8x8List && list % kComponentCount != kY;
    // The lists must be resolved in ascending order: if lists 1 and 2 are both absent, 2 repeats
    // 1, which by then repeats 0.
    matrices[list] = lists[list] ? &*lists[list] : matrices[chroma ? list - 1 : list];
  }
}

Matrices ChooseMatrices(const H264Sps& sps, const H264Pps& pps) {
  Matrices matrices;
  // Flat only if neither set has lists. Otherwise the defaults are the base for the SPS's lists,
  // and their outcome is the base for the PPS's, hence the order below.
  const bool flat = !sps.scalingLists && !pps.scalingLists;
  for (int list = 0; list < kScalingListCount; ++list) matrices[list] = flat ? &kFlat : &DefaultScalingMatrix(list);
  if (sps.scalingLists) ApplyLists(*sps.scalingLists, matrices);
  if (pps.scalingLists) ApplyLists(*pps.scalingLists, matrices);
  return matrices;
}

template <int kSize>
void BuildFactors(const ScalingMatrix& matrix, const uint8_t (&normAdjust)[6][16],
                  uint16_t (&factors)[6][kSize * kSize]) {
  // Brings 4x4 factors to the six fraction bits that StoreAt removes: weight 16 and adjustment 10
  // give 4 * 160 = 640, ten times the level at shift 0.
  constexpr int kGain = kSize == 4 ? 4 : 1;
  uint16_t weights[kSize * kSize];
  for (int position = 0; position < kSize * kSize; ++position) weights[position] = matrix[Transposed(position, kSize)];
  // normAdjust is symmetric.
  for (int remainder = 0; remainder < 6; ++remainder) {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        factors[remainder][kSize * y + x] =
            static_cast<uint16_t>(kGain * weights[kSize * y + x] * normAdjust[remainder][4 * (y % 4) + x % 4]);
      }
    }
  }
}

constexpr std::array<int, 4> Hadamard(int a, int b, int c, int d) {
  return {a + b + c + d, a + b - c - d, a - b - c + d, a - b + c - d};
}

// The factors carry two more bits than LevelScale4x4.
int16_t ScaleDc(int value, const BlockCoding& coding, int shift, uint32_t rounding) {
  // Unsigned, so that large values wrap. A value of 3 with factor 640 and shift 2 gives 3 * 160 <<
  // 2 = 1920, and then (1920 + 32) >> 6 = 30.
  const uint32_t scaled = static_cast<uint32_t>(value) * (coding.factors[0] >> 2) << coding.shift;
  return static_cast<int16_t>((scaled + rounding) >> shift);
}

}  // namespace

constinit const std::array<std::array<uint8_t, 16>, 2> DequantTables::kScans4x4 = {TransposedScan(kZigZag4x4),
                                                                                   TransposedScan(kFieldScan4x4)};
constinit const std::array<Scan, 4> DequantTables::kScans8x8 = {
    TransposedScan(kZigzagScan), TransposedScan(kFieldScan8x8), Interleaved(TransposedScan(kZigzagScan)),
    Interleaved(TransposedScan(kFieldScan8x8))};

BlockCoding DcCoding(BlockKind kind, bool field) {
  // Not transposed, unlike kScans4x4, because the inverse functions read raster order. `field`
  // matters only for luma DC.
  const uint8_t* const scan = kind == BlockKind::kChromaDc420   ? kChromaDcScan420
                              : kind == BlockKind::kChromaDc422 ? kChromaDcScan422
                                                                : (field ? kFieldScan4x4 : kZigZag4x4).data();
  return {scan, kUnitFactors.data(), 0};
}

DequantTables::DequantTables(const H264Sps& sps, const H264Pps& pps) {
  const Matrices matrices = ChooseMatrices(sps, pps);
  for (int list = 0; list < kFirst8x8List; ++list) {
    BuildFactors<4>(*matrices[list], kNormAdjust4x4, levelScale4x4_[list]);
  }
  // levelScale8x8_ stays unset here, so Coding8x8 may be used only if the PPS enables the 8x8
  // transform.
  if (!pps.transform8x8Mode) return;
  for (const int inter : {0, 1}) {
    BuildFactors<8>(*matrices[kFirst8x8List + inter], kNormAdjust8x8, levelScale8x8_[inter]);
  }
}

void H264InverseLumaDc(const int16_t* dc, const BlockCoding& coding, int16_t* blocks) {
  std::array<int, 4> rows[4];
  for (int y = 0; y < 4; ++y) rows[y] = Hadamard(dc[4 * y], dc[4 * y + 1], dc[4 * y + 2], dc[4 * y + 3]);
  for (int x = 0; x < 4; ++x) {
    const std::array<int, 4> column = Hadamard(rows[0][x], rows[1][x], rows[2][x], rows[3][x]);
    for (int y = 0; y < 4; ++y) {
      // Blocks lie quarter by quarter: x = 3, y = 1 is block 4 * 1 + 2 + 1 = 7. Only its first
      // coefficient is written.
      blocks[Residual::kBlockSize * (4 * QuarterAt(x, y) + 2 * (y & 1) + (x & 1))] = ScaleDc(column[y], coding, 6, 32);
    }
  }
}

void H264InverseChromaDc2x2(const int16_t* dc, const BlockCoding& coding, int16_t* blocks) {
  const int values[] = {dc[0] + dc[1] + dc[2] + dc[3], dc[0] - dc[1] + dc[2] - dc[3], dc[0] + dc[1] - dc[2] - dc[3],
                        dc[0] - dc[1] - dc[2] + dc[3]};
  for (int block = 0; block < 4; ++block) blocks[Residual::kBlockSize * block] = ScaleDc(values[block], coding, 5, 0);
}

void H264InverseChromaDc2x4(const int16_t* dc, const BlockCoding& coding, int16_t* blocks) {
  // Each column is transformed first; the sum and difference across a row then give its left and
  // right block.
  const std::array<int, 4> left = Hadamard(dc[0], dc[2], dc[4], dc[6]);
  const std::array<int, 4> right = Hadamard(dc[1], dc[3], dc[5], dc[7]);
  for (int y = 0; y < 4; ++y) {
    blocks[Residual::kBlockSize * 2 * y] = ScaleDc(left[y] + right[y], coding, 6, 32);
    blocks[Residual::kBlockSize * (2 * y + 1)] = ScaleDc(left[y] - right[y], coding, 6, 32);
  }
}

}  // namespace quobrin::h264
