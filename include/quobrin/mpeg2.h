/* MPEG-1 and MPEG-2 video. Feed an elementary stream in any cut; drain with kInputEndOfStream. */
#ifndef QUOBRIN_MPEG2_H_
#define QUOBRIN_MPEG2_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_Mpeg2Decoder = {
    0x900D7ACD, 0x59A8, 0x4567, {0x9B, 0x08, 0x18, 0x7F, 0xF8, 0xE2, 0x5A, 0x43}};

typedef struct Mpeg2OpenRecord {
  OpenRecord common;
  uint32_t reserved9[7];
  uint32_t threads; /* 2 or more start that many slice workers. */
} Mpeg2OpenRecord;

#endif /* QUOBRIN_MPEG2_H_ */
