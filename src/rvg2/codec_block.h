// The RealVideo G2 decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kRvg2CodecBlock;

}  // namespace quobrin
