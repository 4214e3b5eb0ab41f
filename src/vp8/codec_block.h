// The VP8 decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kVp8CodecBlock;

}  // namespace quobrin
