// Writes MPEG-4 Part 2 streams for the syntax that no public encoder produces.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mpeg4/headers.h"
#include "support/bit_writer.h"
#include "support/kernels.h"
#include "support/test_host.h"

namespace quobrin::test {

using mpeg4::VopType;

struct VolSyntax {
  int width = 48;
  int height = 32;
  int aspect = 1;
  int ticksPerVop = 0;  // Of 25 to the second.
  int bitRate = 0;      // In units of 400.
  int shape = 0;
  int sprite = 0;
  int warpingPoints = 0;
  int warpingAccuracy = 3;
  std::vector<int> intraWeights = {};  // Any selects matrix quantisation.
  std::string complexity = "1";
  bool partitioned = false;
  bool reversible = false;
  bool newpred = false;
  bool reducedResolution = false;
  bool scalable = false;
};

struct Coefficient {
  int run;
  int level;
};

struct MacroblockSyntax {
  enum Kind { kNotCoded, kInter, kGlobal, kIntra };

  Kind kind = kNotCoded;
  bool stuffed = false;
  int dquant = 0;
  bool acPrediction = false;
  bool dcByVlc = true;
  std::array<int, 2> vectorDifference = {};
  std::array<int, 6> dc = {};
  std::array<std::vector<Coefficient>, 6> blocks = {};
};

struct PacketSyntax {
  int firstMacroblock = 0;
  int quantiser = 8;
  bool extension = false;
  std::vector<MacroblockSyntax> macroblocks = {};
};

struct VopSyntax {
  VopType type = VopType::kI;
  int time = 0;                            // In ticks, below a second.
  std::vector<PacketSyntax> packets = {};  // None for a VOP that is not coded.
  int dcThreshold = 0;
  bool roundDown = false;
  std::string afterRounding = "";                    // vop_reduced_resolution and complexity estimates.
  std::vector<mpeg4::Displacement> trajectory = {};  // As coded.
};

// A VOP of one packet whose macroblocks are all alike. In a B-VOP they are all direct.
VopSyntax UniformVop(VopType type, int time, MacroblockSyntax::Kind kind = MacroblockSyntax::kNotCoded);
// Six macroblocks in two packets, of every kind and with every form of coefficient code.
VopSyntax RandomVop(VopType type, int time, Random& random);

class StreamWriter {
 public:
  explicit StreamWriter(const VolSyntax& vol = {}) { Vol(vol); }

  StreamWriter& Unit(int startCode, std::string_view bits);
  StreamWriter& Vol(const VolSyntax& vol);
  StreamWriter& Vop(const VopSyntax& vop);

  const Bytes& bytes() const { return out_.bytes(); }
  Pictures Decode(const Settings& settings = {}) const { return DecodeClip("mpeg4", {{}, {{bytes()}}}, settings); }

 private:
  void Stuffing() { out_.Put("0").AlignWith(true); }
  void Differential(std::span<const VlcCode> sizeCodes, int value);
  void Trajectory(const VopSyntax& vop);
  void PacketHeader(const VopSyntax& vop, const PacketSyntax& packet);
  void Macroblocks(VopType type, const PacketSyntax& packet);
  void Partitions(VopType type, const PacketSyntax& packet);
  void Type(VopType type, const MacroblockSyntax& macroblock);
  void Pattern(const MacroblockSyntax& macroblock);
  void Dquant(const MacroblockSyntax& macroblock);
  void Vector(const MacroblockSyntax& macroblock);
  void Dc(const MacroblockSyntax& macroblock, int block);
  void Block(const MacroblockSyntax& macroblock, int block);

  BitWriter out_;
  VolSyntax vol_;
};

}  // namespace quobrin::test
