// The MPEG-1/2 decoder's slots.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kMpeg2CodecBlock;

}  // namespace quobrin
