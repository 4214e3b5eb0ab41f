/*
 * Hands out pictures that carry their format, scale and time before a decoder fills them. The
 * scale and the format change only together with the loss of the reference, since an inter picture
 * is predicted from samples of its own size.
 */
#include "h263/picture_flow.h"

namespace quobrin::h263 {
namespace {

constexpr uint32_t kOwnPictures = 3;  // The reference, the one being decoded, and one on its way to the host.

}  // namespace

PictureFlow::PictureFlow(const OpenRecord& record)
    : pool_(record, static_cast<int>(record.extraPictures + kOwnPictures)),
      scale_(mpeg4dsp::Scale::Of(record.scaleMode)),
      requestedScale_(scale_) {}

PictureFlow::~PictureFlow() {
  // Let go first, or the pool would still see it held when it looks for outstanding frames.
  reference_ = {};
  pool_.FlushOutput();
  pool_.WarnOfOutstandingFrames();
}

void PictureFlow::SetFormat(const PictureFormat& format) {
  reference_ = {};
  format_.reset();  // Stays so if an allocation fails.
  workspace_.vectors.Reallocate(format.columns() * format.rows());
  workspace_.intraRows.Reallocate(2 * format.columns());
  format_ = format;
}

PictureFlow::Pool::Ref PictureFlow::SetupPicture(PictureType type, const MediaTimestamp& timestamp) {
  // An inter picture goes on at the old scale.
  if (type == PictureType::kIntra && scale_ != requestedScale_) {
    FlushReference();
    scale_ = requestedScale_;
  }
  Pool::Ref picture = pool_.PopFree();
  picture->samples.Allocate420(mpeg4dsp::LumaPlaneSize(format_->columns(), format_->rows(), scale_));
  picture->type = type;
  picture->format = *format_;
  picture->scale = scale_;
  picture->timestamp = clock_.Stamp(timestamp);
  clock_.CountPicture(frameRate_);
  return picture;
}

}  // namespace quobrin::h263
