// libvpx's VP8 decoder, owned.
#pragma once

#include <vpx/vpx_decoder.h>

#include "common/bit_reader.h"

namespace quobrin::vp8 {

class Vp8LibraryContext {
 public:
  // Throws std::bad_alloc, as Decode does, when libvpx is out of memory.
  Vp8LibraryContext(const vpx_codec_dec_cfg_t& config, bool errorConcealment);
  Vp8LibraryContext(const Vp8LibraryContext&) = delete;
  Vp8LibraryContext& operator=(const Vp8LibraryContext&) = delete;
  ~Vp8LibraryContext();

  // False for a frame that libvpx refuses. Frames that its row threads decode are filtered in any case.
  bool Decode(ByteSpan frame, bool loopFilter);

  // A new libvpx decoder in place of this one, as if none had been before.
  void Restart();

  // Whether libvpx found damage in the frame of the last successful Decode, or in a reference it predicts from. It
  // conceals none unless it was built and asked to.
  bool Corrupt();
  bool conceals() const { return conceals_; }

  // The picture of the last Decode, valid until the next; null if that frame is not to be shown.
  const vpx_image_t* TakeImage();

 private:
  void Start();

  const vpx_codec_dec_cfg_t config_;
  const bool conceals_;
  vpx_codec_ctx_t codec_{};
};

}  // namespace quobrin::vp8
