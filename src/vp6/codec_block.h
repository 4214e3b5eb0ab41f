// The VP6 decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kVp6CodecBlock;

}  // namespace quobrin
