#include "rvg2/post_filter.h"

#include <algorithm>
#include <cstring>

#include "rvg2/dsp/kernels.h"
#include "rvg2/open_params.h"
#include "rvg2/tables.h"

namespace quobrin::rvg2 {
namespace {

constexpr int kReach = kSmoothingReach;
constexpr int kWindowLines = kMacroblockSize + 2 * kReach;

static_assert(std::is_sorted(kHorizontalSmoothingStrengths.begin(), kHorizontalSmoothingStrengths.end()));
static_assert(std::is_sorted(kVerticalSmoothingStrengths.begin(), kVerticalSmoothingStrengths.end()));

// The strengths of one pass. The quantiser runs on from sample to sample and from line to line. The `keptEnds` columns
// at either end of a line get the strength 0, which leaves them alone.
class StrengthScan {
 public:
  StrengthScan(const QuantMap& map, std::span<const RowQuants> rows, int macroblockSize, const StrengthTable& table,
               int quant, int firstLine, int keptEnds)
      : map_(map),
        rows_(rows),
        macroblockSize_(macroblockSize),
        keptEnds_(keptEnds),
        table_(table),
        quant_(quant),
        line_(firstLine) {}

  // Calls `filter(firstLine, lines, strengths)` for the runs of like lines up to `end`.
  template <typename Filter>
  void AdvanceTo(int end, Filter filter) {
    while (line_ < end) {
      if (line_ >= alikeUntil_) ScanLine();
      const int lines = std::min(end, alikeUntil_) - line_;
      filter(line_, lines, strengths_);
      line_ += lines;
    }
  }

 private:
  void ScanLine() {
    const int row = line_ / macroblockSize_;
    const RowQuants& summary = rows_[row];
    const int running = summary.last != 0 ? summary.last : quant_;
    int lowest = summary.lowest;
    int highest = summary.highest;
    if (summary.leadingGap) {
      lowest = lowest != 0 ? std::min(lowest, quant_) : quant_;
      highest = std::max(highest, quant_);
    }
    // The tables only rise, so a row whose extremes agree is one strength throughout, most often the one before.
    if (table_[lowest] == table_[highest]) {
      if (filled_ != table_[lowest]) {
        filled_ = table_[lowest];
        std::memset(strengths_, filled_, (map_.columns - 1) * macroblockSize_ + kMacroblockSize);
        KeepEnds();
      }
    } else {
      filled_ = -1;
      int carried = quant_;
      uint8_t* next = strengths_;
      for (const uint8_t quant : map_.quants.subspan(row * map_.columns, map_.columns)) {
        carried = quant != 0 ? quant : carried;
        std::memset(next, table_[carried], kMacroblockSize);
        next += macroblockSize_;
      }
      KeepEnds();
    }
    // A line that begins without a quantiser takes it from the end of the line above, so a row's first may differ.
    const bool steady = !summary.leadingGap || table_[running] == table_[quant_];
    alikeUntil_ = steady ? (row + 1) * macroblockSize_ : line_ + 1;
    quant_ = running;
  }

  void KeepEnds() {
    std::memset(strengths_, 0, keptEnds_);
    std::memset(strengths_ + map_.columns * macroblockSize_ - keptEnds_, 0, keptEnds_);
  }

  const QuantMap& map_;
  const std::span<const RowQuants> rows_;
  const int macroblockSize_;
  const int keptEnds_;
  const StrengthTable& table_;
  int quant_;
  int line_;
  int alikeUntil_ = 0;
  int filled_ = -1;  // The strength of every column, if they are alike.
  alignas(32) uint8_t strengths_[PictureSize::kMaxWidth];
};

static_assert(PictureSize::kMaxWidth <= SmoothingCarry::kMaxWidth);

}  // namespace

void Rvg2PostFilter::Smooth(const Planes& destination, const Planes& source, const QuantMap& map) {
  window_.Reallocate(static_cast<size_t>(AlignUp(source[kY].width, kBlockAlignment)) * kWindowLines);
  rows_.resize(map.quants.size() / map.columns);
  const auto coded = [](uint8_t quant) { return quant != 0; };
  for (size_t row = 0; row < rows_.size(); ++row) {
    const auto quants = map.quants.subspan(row * map.columns, map.columns);
    // Without branches, which the pattern of uncoded macroblocks would defeat.
    uint8_t lowest = UINT8_MAX, highest = 0;
    for (const uint8_t quant : quants) {
      lowest = std::min(lowest, quant != 0 ? quant : uint8_t{UINT8_MAX});
      highest = std::max(highest, quant);
    }
    const auto last = std::find_if(quants.rbegin(), quants.rend(), coded);
    rows_[row] = {.lowest = highest != 0 ? lowest : uint8_t{0},
                  .highest = highest,
                  .last = last != quants.rend() ? *last : uint8_t{0},
                  .leadingGap = quants.front() == 0};
  }
  const auto last = std::find_if(map.quants.rbegin(), map.quants.rend(), coded);
  for (const Component component : {kY, kCb, kCr}) {
    SmoothPlane(destination[component], source[component], map, last != map.quants.rend() ? *last : map.defaultQuant);
  }
}

// The samples within reach of the plane's ends are not smoothed in that direction: at the sides they have no strength,
// and the lines at the top and the bottom are copied. The vertical pass goes on with the quantiser that the horizontal
// one ends with.
void Rvg2PostFilter::SmoothPlane(const Plane& destination, const Plane& source, const QuantMap& map, int lastQuant) {
  const Rvg2KernelSet& kernels = BestKernels<Rvg2KernelSet>();
  const int macroblockSize = source.width / map.columns;
  const ptrdiff_t stride = AlignUp(source.width, kBlockAlignment);
  StrengthScan horizontal(map, rows_, macroblockSize, kHorizontalSmoothingStrengths, map.defaultQuant, 0, kReach);
  StrengthScan vertical(map, rows_, macroblockSize, kVerticalSmoothingStrengths, lastQuant, kReach, 0);

  for (int top = 0; top < destination.height; top += kMacroblockSize) {
    const auto windowLine = [&](int y) { return window_.data() + (y - top + kReach) * stride; };
    const int bottom = std::min(top + kMacroblockSize, destination.height);

    horizontal.AdvanceTo(std::min(bottom + kReach, source.height), [&](int first, int lines, const uint8_t* strengths) {
      kernels.smoothHorizontally(windowLine(first), stride, source.Row(first), source.stride, source.width, lines,
                                 strengths, nullptr);
    });
    vertical.AdvanceTo(std::min(bottom, source.height - kReach), [&](int first, int lines, const uint8_t* strengths) {
      carry_.resume = first > kReach;  // The lines go on from the call before, across rows of macroblocks too.
      kernels.smoothVertically(destination.Row(first), destination.stride, windowLine(first), stride, destination.width,
                               lines, strengths, &carry_);
    });
    for (int y = top; y < bottom; ++y) {
      if (y < kReach || y >= source.height - kReach) std::memcpy(destination.Row(y), windowLine(y), destination.width);
    }
    std::memcpy(windowLine(top - kReach), windowLine(top + kMacroblockSize - kReach), 2 * kReach * stride);
  }
}

}  // namespace quobrin::rvg2
