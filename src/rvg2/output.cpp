#include "rvg2/output.h"

namespace quobrin::rvg2 {
namespace {

// Beside the host's: a reference that was held back, and both parts of a PB frame.
constexpr int kOwnPictures = 3;

}  // namespace

void Rvg2OutputPicture::Allocate(PictureSize size) {
  const auto [width, height] = size;
  const int lumaBytes = width * height;
  buffer.Reallocate(lumaBytes * 3 / 2);
  planes[kY] = {buffer.data(), width, width, height};
  planes[kCb] = {planes[kY].data + lumaBytes, width / 2, width / 2, height / 2};
  planes[kCr] = {planes[kCb].data + lumaBytes / 4, width / 2, width / 2, height / 2};
}

OutputStage::OutputStage(const OpenRecord& record, const Rvg2OpenParams& params)
    : pool_(record, static_cast<int>(record.extraPictures) + kOwnPictures), params_(params) {}

bool OutputStage::Show(const Planes& samples, const Rvg2Frame& frame, const MediaTimestamp& timestamp,
                       const Rvg2Frame* backward) {
  const Rvg2OutputPool::Ref picture = pool_.PopFree();
  if (!picture) return false;

  // RealVideo G2 leaves scaling to the host, but H.263 pictures always leave at the opened size.
  const PictureSize codedSize = frame.header.size;
  const PictureSize size = params_.IsG2() ? codedSize : params_.size;
  picture->Allocate(size);
  picture->timestamp = timestamp;
  if (size == codedSize) {
    postFilter_.Smooth(picture->planes, samples, MapQuants(frame, backward));
  } else {
    AllocateSamples(unscaled_, codedSize);
    postFilter_.Smooth(unscaled_.planes(), samples, MapQuants(frame, backward));
    Resample(AsRprPicture(unscaled_.planes(), codedSize), AsRprPicture(picture->planes, size), {}, {}, 0);
  }
  ++shownCount_;
  return pool_.QueueOutput(picture);
}

QuantMap OutputStage::MapQuants(const Rvg2Frame& frame, const Rvg2Frame* backward) {
  const Rvg2Frame& model = backward ? *backward : frame;
  quants_.resize(frame.macroblocks.size());
  // The filter carries a quantiser on over macroblocks without one, six times a picture. Carried here within each row
  // once, it spares the filter a branch that the pattern of uncoded macroblocks would defeat.
  const int columns = frame.header.size.Columns();
  for (size_t row = 0; row < quants_.size(); row += columns) {
    uint8_t carried = 0;
    for (size_t at = row; at < row + columns; ++at) {
      const Macroblock& own = frame.macroblocks[at];
      const uint8_t quant = own.quant != 0 || own.startsSlice ? model.macroblocks[at].quant : 0;
      quants_[at] = carried = quant != 0 ? quant : carried;
    }
  }
  return {quants_, columns, model.header.quant};
}

}  // namespace quobrin::rvg2
