/* MPEG-1 and MPEG-2 video. Feed an elementary stream in any cut; after DEC_E_NO_FREE_FRAME, go on with the bytes that
 * were not consumed. A B picture comes out when the next picture starts, an I or P picture when the next of those does.
 * Drain with kInputEndOfStream. Damaged or unsupported units are skipped without a status. MPEG-1 ignores the scale
 * mode. A decision level above 0 predicts B pictures from whole samples. */
#ifndef QUOBRIN_MPEG2_H_
#define QUOBRIN_MPEG2_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_Mpeg2Decoder = {
    0x900D7ACD, 0x59A8, 0x4567, {0x9B, 0x08, 0x18, 0x7F, 0xF8, 0xE2, 0x5A, 0x43}};

typedef struct Mpeg2OpenRecord {
  OpenRecord common; /* Needs the lock callbacks. `extraPictures` is at most 1024. */
  uint32_t reserved9[7];
  uint32_t threads; /* 2 or more start that many slice workers, up to 64. */
} Mpeg2OpenRecord;

#endif /* QUOBRIN_MPEG2_H_ */
