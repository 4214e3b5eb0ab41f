// The coefficients of a macroblock: their codes, intra DC and AC prediction, and inverse quantisation.
#pragma once

#include "common/scans.h"
#include "mpeg4/macroblock_types.h"
#include "mpeg4/vop.h"

namespace quobrin::mpeg4 {

// False for an invalid code.
bool ReadDcDifferential(BitReader& bits, int block, int16_t& differential);

class TextureReader {
 public:
  explicit TextureReader(const Vop& vop);

  // Each gives the coefficients, which the caller must leave zero again, or null after an error.
  Texture* ReadInter(BitReader& bits, BlockSet pattern, int quantiser) {
    return (this->*readInter_)(bits, pattern, quantiser) ? &texture_ : Discard();
  }
  // `differentials` are the DC differentials if an earlier partition had them, and otherwise null.
  Texture* ReadIntra(BitReader& bits, const MacroblockHeader& header, const DcDifferentials* differentials,
                     Position position, int packetStart);

 private:
  using Surroundings = mpeg4dsp::IntraNeighbourhood::Surroundings;

  template <typename Code, bool kMatrix>
  bool ReadInterBlocks(BitReader& source, BlockSet pattern, int quantiser);
  template <typename Code, bool kMatrix>
  bool ReadIntraBlock(BitReader& source, const MacroblockHeader& header, int block, const Surroundings& around,
                      IntraEdges& edges);
  template <bool kMatrix>
  void ChooseReaders(bool reversible);

  Texture* Discard();

  Texture texture_;
  const Layer& layer_;
  const bool alternateScan_;
  mpeg4dsp::IntraNeighbourhood neighbourhood_;
  bool (TextureReader::*readInter_)(BitReader&, BlockSet, int);
  bool (TextureReader::*readIntraBlock_)(BitReader&, const MacroblockHeader&, int, const Surroundings&, IntraEdges&);
};

}  // namespace quobrin::mpeg4
