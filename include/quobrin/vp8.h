/* VP8. Feed one frame per call; nothing is left to drain. GetInfo and SetParam want buffers of the exact size, and only
 * the low 32 bits of a time are carried. A non-zero level from the FrameDecisionCallback switches the loop filter off;
 * a skip drops inter frames up to the next key frame, and never a key frame.
 */
#ifndef QUOBRIN_VP8_H_
#define QUOBRIN_VP8_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_Vp8Decoder = {
    0x51EF4974, 0x6480, 0x4383, {0xB2, 0x2E, 0x55, 0x40, 0xB9, 0xD4, 0x05, 0x25}};

enum {
  kVp8PostProcessing = 0x10000,   /* Has no effect. */
  kVp8ErrorConcealment = 0x20000, /* Only where libvpx is built with it. */
  kVp8InputFragments = 0x40000    /* A frame comes in up to nine calls, and an empty call ends it. */
};

typedef struct Vp8OpenRecord {
  OpenRecord common; /* `extraPictures`, kept within 1 to 10, is the whole pool. */
  uint32_t width;    /* A hint; key frames carry the size. */
  uint32_t height;
  uint32_t threads; /* At most 8 are used, and one per token partition. */
  uint32_t flags;
} Vp8OpenRecord;

/* Set: Vp8PostProcessParams. Always refused with E_UNEXPECTED. */
#define kParamPostProcess 0xA0000001u

typedef struct Vp8PostProcessParams {
  uint32_t flags;
  uint32_t deblockingLevel;
  uint32_t noiseLevel;
} Vp8PostProcessParams;

#endif /* QUOBRIN_VP8_H_ */
