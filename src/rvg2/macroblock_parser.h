// The macroblock layer of H.263 with its annexes, which RealVideo G2 shares.
#pragma once

#include <optional>

#include "rvg2/headers.h"
#include "rvg2/macroblock.h"
#include "rvg2/motion.h"
#include "rvg2/tables.h"

namespace quobrin::rvg2 {

// Reads the macroblocks of one picture. It touches no samples.
class MacroblockParser {
 public:
  // How many coefficients one macroblock can append.
  static constexpr int kMaxCoefficients = 2 * kBlocksPerMacroblock * kBlockCoefficients;

  MacroblockParser(BitReader& bits, const Rvg2PictureHeader& picture);

  void SetQuant(int quant) { quant_ = quant; }

  // `macroblock` comes describing a macroblock that is not coded. The coefficients are appended at `coefficients`.
  bool Parse(Macroblock& macroblock, const Neighbours& near, Rvg2CoefficientEntry*& coefficients);

 private:
  // What the header says beyond what the macroblock's record keeps. Patterns have block 0 in bit 5.
  struct Header {
    MacroblockType type;
    int pattern = 0;
    int bPattern = 0;
    bool mvdb = false;
  };

  // ReadType, ParseCoded and the steps of a P macroblock's header are inlined into Parse, which spares a call and the
  // reader's trip through memory at each; the block readers are not, as the one function would spill more.
  int ReadType();
  bool ParseCoded(MacroblockType type, Macroblock& macroblock, const Neighbours& near, Rvg2CoefficientEntry*& out);
  void ParseModb(Header& header, Macroblock& macroblock);
  bool ParsePattern(Header& header);
  bool ParseDquant();

  bool ReadDifference(Vector& difference);
  bool ParseVector(Vector predictor, Vector& vector);
  bool ParsePVectors(const Header& header, Macroblock& macroblock, const Neighbours& near);
  bool ParseBVectors(const Header& header, Macroblock& macroblock, const Neighbours& near);
  bool ParseMvdb(Macroblock& macroblock, const Neighbours& near);

  int BlockQuant(int quant, int block) const;
  bool ParseIntraBlocks(int pattern, MacroblockPart& part, Rvg2CoefficientEntry*& out);
  bool ParseAdvancedIntraBlocks(int pattern, IntraDirection direction, MacroblockPart& part,
                                Rvg2CoefficientEntry*& out);
  bool ParseInterBlocks(int pattern, int quant, MacroblockPart& part, Rvg2CoefficientEntry*& out);
  template <typename ParseBlock>
  bool ParseBlocks(int pattern, MacroblockPart& part, Rvg2CoefficientEntry*& out, ParseBlock parseBlock);

  BitReader& bits_;
  const Rvg2PictureHeader& picture_;
  const VectorRange range_;
  int quant_;
};

}  // namespace quobrin::rvg2
