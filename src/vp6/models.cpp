/*
 * Brings the probabilities up to date at the start of a frame. A key frame first goes back to
 * defaults, while an inter frame reads changes to the type statistics and the vector models; both
 * then read the coefficient updates. The type statistics, the plain DC models and the reorder
 * ranks are sources from which the type trees, the DC contexts and the scan order are computed, so
 * a change to a source must be followed by its derivation. The reads follow the stream and cannot
 * be rearranged.
 */
#include "vp6/models.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/scans.h"
#include "vp6/dsp/kernels.h"
#include "vp6/tables.h"

namespace quobrin::vp6 {
namespace {

constexpr uint8_t kEvenChance = 128;

using MbTypeStats = uint8_t[kMbTypeCount][2];

// Both arguments share one array type, so a mismatch in size fails to compile.
template <typename Array>
void CopyArray(Array& to, const Array& from) {
  std::memcpy(&to, &from, sizeof to);
}

// Returns whether the probability was replaced.
bool UpdateProbability(Vp6RangeDecoder& coder, uint8_t stays, uint8_t& probability) {
  if (!coder.ReadBool(stays)) return false;
  // Seven bits give even values: 100 becomes 200. A 0 is raised to 1, which keeps the probability
  // above zero.
  probability = static_cast<uint8_t>(std::max(2 * coder.ReadLiteral(7), 1));
  return true;
}

template <size_t kCount>
void UpdateProbabilities(Vp6RangeDecoder& coder, const uint8_t (&stays)[kCount], uint8_t (&probabilities)[kCount]) {
  for (size_t i = 0; i < kCount; ++i) UpdateProbability(coder, stays[i], probabilities[i]);
}

// Steps are multiples of 4. Those from 4 to 24 have codes of their own, and the escape sends seven
// bits, for up to 508.
int ReadStatsStep(Vp6RangeDecoder& coder) {
  if (!coder.ReadBool(171)) return coder.ReadBool(83) ? 4 : 8;
  if (coder.ReadBool(199)) return 4 * coder.ReadLiteral(7);
  if (coder.ReadBool(140)) return 12;
  if (coder.ReadBool(125)) return 16;
  return coder.ReadBool(104) ? 20 : 24;
}

void UpdateMbTypeStats(Vp6RangeDecoder& coder, int context, MbTypeStats& stats) {
  constexpr uint8_t kNoPreset = 174;
  constexpr uint8_t kNoChanges = 254;
  constexpr uint8_t kCountStays = 205;

  // A preset replaces all the counts of the context, and the single changes below apply on top of
  // it.
  if (coder.ReadBool(kNoPreset)) CopyArray(stats, kVp6PredefinedMbTypeStats[context][coder.ReadLiteral(4)]);
  if (!coder.ReadBool(kNoChanges)) return;
  for (auto& counts : stats) {
    for (uint8_t& count : counts) {
      if (!coder.ReadBool(kCountStays)) continue;
      const bool negative = coder.ReadBoolHalf();
      // The cast keeps the sum modulo 256, so 250 + 12 becomes 6.
      count = static_cast<uint8_t>(count + NegateIf(negative, ReadStatsStep(coder)));
    }
  }
}

// Each node of the tree weighs the types on its 0 side against those on its 1 side.
MbTypeModel DeriveMbTypeModel(const MbTypeStats& stats, int preceding) {
  int w[kMbTypeCount];
  // A repeated type is signalled by `sameType` before the tree is entered, so the preceding type
  // gets no weight in it.
  for (int type = 0; type < kMbTypeCount; ++type) w[type] = type == preceding ? 0 : 100 * stats[type][1];
  // The result lies between 1 and 255. Weights of 300 and 100 give 1 + 76500 / 401 = 191.
  const auto node = [](int zero, int one) { return static_cast<uint8_t>(1 + 255 * zero / (1 + zero + one)); };

  // The indices are the values of Vp6MbType, and the groups are the subtrees that ReadMbType
  // walks.
  const int still = w[0] + w[2];
  const int inherited = w[3] + w[4];
  const int intraOrFour = w[1] + w[7];
  const int goldenStill = w[5] + w[6];
  const int goldenInherited = w[8] + w[9];
  const int golden = goldenStill + goldenInherited;
  const auto [repeats, follows] = stats[preceding];
  // This is the chance that the type changes: 30 repeats against 10 give 255 - 186 = 69.
  return {.sameType = static_cast<uint8_t>(255 - 255 * repeats / (1 + repeats + follows)),
          .tree = {node(still + inherited, intraOrFour + golden), node(still, inherited), node(intraOrFour, golden),
                   node(w[0], w[2]), node(w[3], w[4]), node(w[1], w[7]), node(goldenStill, goldenInherited),
                   node(w[5], w[6]), node(w[8], w[9])}};
}

void DeriveDcContexts(PlaneModel& plane) {
  for (int neighbours = 0; neighbours < 3; ++neighbours) {
    TokenModel& model = plane.dcInContext[neighbours];
    // Any node past the end of the table's row keeps its plain `dc` value.
    CopyArray(model, plane.dc);
    for (int node = 0; const auto [multiplier, offset] : kVp6DcContextCombination[neighbours]) {
      // A multiplier of 128 with an offset of 20 would turn 100 into 50 + 20 = 70.
      model[node] = static_cast<uint8_t>(std::clamp(((plane.dc[node] * multiplier + 128) >> 8) + offset, 1, 255));
      ++node;
    }
  }
}

}  // namespace

void Vp6Models::Update(const FrameHeader& header, Vp6RangeDecoder& coder) {
  if (header.inter) {
    ParseMbTypeModels(coder);
    ParseVectorModels(coder);
  } else {
    Reset(header.interlaced);
  }
  ParseCoeffModels(coder, !header.inter);
}

// The token models are not reset here, since in a key frame ParseCoeffModels writes each of their
// nodes.
void Vp6Models::Reset(bool interlaced) {
  for (int component = 0; component < 2; ++component) {
    VectorModel& model = vectors[component];
    model.sign = kEvenChance;
    model.form = kVp6DefaultVectorForm[component];
    CopyArray(model.shortTree, kVp6DefaultShortVector[component]);
    CopyArray(model.longBits, kVp6DefaultLongVector[component]);
  }
  // The trees in `mbTypes` can wait: the next inter frame derives them all again before it reads a
  // type.
  CopyArray(mbTypeStats_, kVp6DefaultMbTypeStats);
  CopyArray(zeroRuns, kVp6DefaultZeroRuns);
  CopyArray(reorder_, interlaced ? kVp6InterlacedCoeffReorder : kVp6DefaultCoeffReorder);
  BuildScanOrder();
}

void Vp6Models::ParseMbTypeModels(Vp6RangeDecoder& coder) {
  for (int context = 0; context < kMbTypeContexts; ++context) {
    UpdateMbTypeStats(coder, context, mbTypeStats_[context]);
    for (int type = 0; type < kMbTypeCount; ++type) {
      mbTypes[context][type] = DeriveMbTypeModel(mbTypeStats_[context], type);
    }
  }
}

void Vp6Models::ParseVectorModels(Vp6RangeDecoder& coder) {
  // The stream holds the forms and signs of both components, then both short trees, then both sets
  // of long bits, hence three loops.
  for (const int component : {0, 1}) {
    UpdateProbability(coder, kVp6FormAndSignUpdateProbs[component][0], vectors[component].form);
    UpdateProbability(coder, kVp6FormAndSignUpdateProbs[component][1], vectors[component].sign);
  }
  for (const int component : {0, 1}) {
    UpdateProbabilities(coder, kVp6ShortVectorUpdateProbs[component], vectors[component].shortTree);
  }
  for (const int component : {0, 1}) {
    UpdateProbabilities(coder, kVp6LongVectorUpdateProbs[component], vectors[component].longBits);
  }
}

void Vp6Models::ParseCoeffModels(Vp6RangeDecoder& coder, bool keyFrame) {
  // In a key frame, a node without an update takes the latest value sent for that node in any model.
  std::array<uint8_t, kTokenNodes> latest;
  latest.fill(kEvenChance);
  const auto updateTokens = [&](const TokenModel& stays, TokenModel& model) {
    for (int node = 0; node < kTokenNodes; ++node) {
      // The read must stand to the left of `||`, or a key frame would skip its update flags.
      if (UpdateProbability(coder, stays[node], latest[node]) || keyFrame) model[node] = latest[node];
    }
  };

  for (const int plane : {0, 1}) {
    updateTokens(kVp6DcUpdateProbs[plane], planes[plane].dc);
    DeriveDcContexts(planes[plane]);
  }

  if (coder.ReadBool(kEvenChance)) {
    for (int position = 1; position < 64; ++position) {
      if (coder.ReadBool(kVp6ReorderUpdateProbs[position])) {
        reorder_[position] = static_cast<uint8_t>(coder.ReadLiteral(4));
      }
    }
    BuildScanOrder();
  }

  for (const int group : {0, 1}) UpdateProbabilities(coder, kVp6ZeroRunUpdateProbs[group], zeroRuns[group]);

  // The nesting fixes the order of the updates and, in a key frame, also which value counts as the
  // latest.
  for (const int preceding : {0, 1, 2}) {
    for (const int plane : {0, 1}) {
      for (int group = 0; group < 6; ++group) {
        updateTokens(kVp6AcUpdateProbs[preceding][plane][group], planes[plane].ac[preceding][group]);
      }
    }
  }
}

// Sorts the positions by rank, keeping equal ranks in ascending order. If positions 1, 2 and 3
// have ranks 1, 0 and 0 and the others rank higher, 2 and 3 come before 1. Position 0, the DC,
// stays first whatever its rank.
void Vp6Models::BuildScanOrder() {
  constexpr int kRanks = 16;
  int next = 0;
  scan[next++] = 0;
  for (int rank = 0; rank < kRanks; ++rank) {
    for (int position = 1; position < 64; ++position) {
      if (reorder_[position] == rank) scan[next++] = TransposedBlock::IndexOf(kZigzagScan[position]);
    }
  }
}

}  // namespace quobrin::vp6
