/* MPEG-4 Part 2. Feed the container's extra bytes first, then the stream in any cut; after DEC_E_NO_FREE_FRAME, go on
 * with the bytes that were not consumed. A picture comes out when the next I-, P- or S-VOP is complete, and with
 * threads later still. Drain with kInputEndOfStream. Damaged or unsupported units are skipped without a status. */
#ifndef QUOBRIN_MPEG4_H_
#define QUOBRIN_MPEG4_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_Mpeg4Decoder = {
    0xC6CFDE5C, 0x9055, 0x4692, {0xA9, 0xDC, 0xEF, 0xCC, 0xBA, 0xCB, 0xE4, 0x27}};

typedef struct Mpeg4OpenRecord {
  OpenRecord common; /* `size` must be sizeof(Mpeg4OpenRecord), `extraPictures` at most 256. */
  uint32_t threads;  /* At most 32. Streams with GMC or data partitioning use one, and ignore the scale mode. */
  uint32_t reserved10[2];
  uint32_t width; /* These three stand in for a VOL header that the stream lacks; 0 otherwise. */
  uint32_t height;
  uint32_t timeIncrementResolution;
  uint32_t reserved15;
} Mpeg4OpenRecord;

#endif /* QUOBRIN_MPEG4_H_ */
