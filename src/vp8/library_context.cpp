#include "vp8/library_context.h"

#include <vpx/vp8dx.h>

#include <new>

#include "vp8/loop_filter_switch.h"

namespace quobrin::vp8 {

Vp8LibraryContext::Vp8LibraryContext(const vpx_codec_dec_cfg_t& config, bool errorConcealment) {
  const bool canConceal = (vpx_codec_get_caps(vpx_codec_vp8_dx()) & VPX_CODEC_CAP_ERROR_CONCEALMENT) != 0;
  const vpx_codec_flags_t flags = errorConcealment && canConceal ? VPX_CODEC_USE_ERROR_CONCEALMENT : 0;
  if (vpx_codec_dec_init(&codec_, vpx_codec_vp8_dx(), &config, flags) != VPX_CODEC_OK) throw std::bad_alloc();
}

Vp8LibraryContext::~Vp8LibraryContext() { vpx_codec_destroy(&codec_); }

bool Vp8LibraryContext::Decode(ByteSpan frame, bool loopFilter) {
  SetLoopFilterOnThisThread(loopFilter);
  // Not a vpx_codec_err_t: a size that libvpx cannot serve gives -1, which is none of its values.
  const int result = vpx_codec_decode(&codec_, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0);
  if (result == VPX_CODEC_MEM_ERROR) throw std::bad_alloc();
  return result == VPX_CODEC_OK;
}

const vpx_image_t* Vp8LibraryContext::TakeImage() {
  vpx_codec_iter_t iterator = nullptr;
  return vpx_codec_get_frame(&codec_, &iterator);
}

}  // namespace quobrin::vp8
