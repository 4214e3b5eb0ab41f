// The RealVideo 8/9 decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kRv89CodecBlock;

}  // namespace quobrin
