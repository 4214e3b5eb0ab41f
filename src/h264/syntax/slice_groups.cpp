/*
 * Builds the table that gives each macroblock of a picture its slice group.
 * H264BuildSliceGroupMaps has H264BuildMapUnitMap fill a grid of map units by the rule of the
 * picture set's map type, then spreads it over macroblocks where a unit covers two. The filling
 * relies on SliceGroupsFit having accepted the pair of sets, which ParseParameterSetId sees to for
 * each slice.
 */
#include "h264/syntax/slice_groups.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

struct UnitMap {
  int size() const { return width * height; }
  uint8_t& At(int x, int y) { return groups[y * width + x]; }

  int width;
  int height;
  std::vector<uint8_t> groups;
};

void FillInterleaved(UnitMap& map, const SliceGroups& groups) {
  // Runs of 3 and 2 on 12 units give 000110001100, the last run being cut at the end of the map.
  for (int unit = 0, group = 0; unit < map.size(); group = (group + 1) % groups.count) {
    const int run = std::min(groups.runLengthMinus1[group] + 1, map.size() - unit);
    std::fill_n(map.groups.begin() + unit, run, group);
    unit += run;
  }
}

void FillDispersed(UnitMap& map, int count) {
  for (int y = 0; y < map.height; ++y) {
    // Each row starts half the group count further on: with 4 groups, row 0 begins 0123 and row 1
    // begins 2301.
    for (int x = 0; x < map.width; ++x) map.At(x, y) = static_cast<uint8_t>((x + y * count / 2) % count);
  }
}

void FillForeground(UnitMap& map, const SliceGroups& groups) {
  // The remainder and the clamp bring a corner inside the map, whatever its value. If the corners
  // come out reversed, the loops below do nothing.
  const auto column = [&](uint32_t unit) { return static_cast<int>(unit % map.width); };
  const auto row = [&](uint32_t unit) {
    return static_cast<int>(std::min<uint32_t>(unit / map.width, map.height - 1));
  };
  std::ranges::fill(map.groups, groups.count - 1);
  // Downwards, so that the lower group wins where rectangles overlap.
  for (int group = groups.count - 2; group >= 0; --group) {
    for (int y = row(groups.topLeft[group]); y <= row(groups.bottomRight[group]); ++y) {
      for (int x = column(groups.topLeft[group]); x <= column(groups.bottomRight[group]); ++x) {
        map.At(x, y) = static_cast<uint8_t>(group);
      }
    }
  }
}

// Group 0 is a box around the centre that grows by one side at a time, in a spiral.
void FillBoxOut(UnitMap& map, bool counterClockwise, int units) {
  std::ranges::fill(map.groups, 1);
  int left = (map.width - counterClockwise) / 2;
  int top = (map.height - counterClockwise) / 2;
  int right = left;
  int bottom = top;
  const auto take = [&](int x, int y) {
    // Once the count is spent, the box goes on growing without effect until it covers the map,
    // which ends the loop below.
    if (units-- > 0) map.At(x, y) = 0;
  };
  const auto takeColumn = [&](int x, bool downwards) {
    for (int i = 0; i <= bottom - top; ++i) take(x, downwards ? top + i : bottom - i);
  };
  const auto takeRow = [&](int y, bool rightwards) {
    for (int i = 0; i <= right - left; ++i) take(rightwards ? left + i : right - i, y);
  };

  enum Side { kLeft, kTop, kRight, kBottom, kSideCount };
  take(left, top);
  for (int turn = 0; (right - left + 1) * (bottom - top + 1) < map.size(); turn = (turn + 1) % kSideCount) {
    // Clockwise, the box grows left, up, right and down; the other way, down, right, up and left.
    // A side already at the edge is skipped for that turn.
    const int side = counterClockwise ? kBottom - turn : turn;
    if (side == kLeft && left > 0) takeColumn(--left, counterClockwise);
    if (side == kTop && top > 0) takeRow(--top, !counterClockwise);
    if (side == kRight && right < map.width - 1) takeColumn(++right, !counterClockwise);
    if (side == kBottom && bottom < map.height - 1) takeRow(++bottom, counterClockwise);
  }
}

// Group 0 takes the first units in row or in column order, or the last ones if `reversed`.
void FillSweep(UnitMap& map, bool byColumns, bool reversed, int units) {
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const int order = byColumns ? x * map.height + y : y * map.width + x;
      // With 12 units, of which group 0 takes 5, it gets places 0 to 4, or 7 to 11 if reversed.
      // The comparison gives 1 elsewhere.
      map.At(x, y) = (reversed ? map.size() - 1 - order : order) >= units;
    }
  }
}

UnitMap H264BuildMapUnitMap(const SliceHeader& slice) {
  const H264Sps& sps = *slice.sps;
  const SliceGroups& groups = slice.pps->sliceGroups;
  UnitMap map{sps.widthInMbs, sps.heightInMapUnits, std::vector<uint8_t>(sps.mapUnits())};
  const int64_t grown = int64_t{slice.sliceGroupChangeCycle} * (groups.changeRateMinus1 + 1);
  // The last cycle may overshoot: 10 cycles at a rate of 10 make 100, cut to 99 on a map of 99
  // units.
  const int units = static_cast<int>(std::min<int64_t>(grown, map.size()));
  switch (groups.type) {
    case SliceGroupMapType::kInterleaved:
      FillInterleaved(map, groups);
      break;
    case SliceGroupMapType::kDispersed:
      FillDispersed(map, groups.count);
      break;
    case SliceGroupMapType::kForeground:
      FillForeground(map, groups);
      break;
    case SliceGroupMapType::kBoxOut:
      FillBoxOut(map, groups.changeDirection, units);
      break;
    case SliceGroupMapType::kRasterScan:
    case SliceGroupMapType::kWipe:
      FillSweep(map, groups.type == SliceGroupMapType::kWipe, groups.changeDirection, units);
      break;
    case SliceGroupMapType::kExplicit:
      map.groups = groups.explicitMap;
      break;
  }
  return map;
}

}  // namespace

bool SliceGroupsFit(const SliceGroups& groups, const H264Sps& sps) {
  if (groups.type == SliceGroupMapType::kExplicit) return std::ssize(groups.explicitMap) == sps.mapUnits();
  // Fields that belong to other map types are still 0 and pass, as a frame has at least one unit.
  return std::max(std::ranges::max(groups.runLengthMinus1), groups.changeRateMinus1) < sps.mapUnits();
}

std::vector<uint8_t> H264BuildSliceGroupMaps(const SliceHeader& slice) {
  if (slice.pps->sliceGroups.count == 1) return {};
  UnitMap map = H264BuildMapUnitMap(slice);
  if (slice.sps->frameMbsOnly || slice.picture.structure != kFrame) return std::move(map.groups);

  // A map unit covers two macroblocks, one above the other.
  std::vector<uint8_t> groups(slice.sps->frameMbs());
  for (int address = 0; address < std::ssize(groups); ++address) {
    // MBAFF addresses run through vertical pairs, so address 25 is in pair and unit 12. In other
    // frames they run along rows: with 10 columns, address 25 is column 5 of row 2, which lies in
    // unit 15.
    groups[address] = slice.mbaff ? map.groups[address / 2] : map.At(address % map.width, address / map.width / 2);
  }
  return groups;
}

}  // namespace quobrin::h264
