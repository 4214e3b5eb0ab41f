/* H.263, Sorenson H.263 and MS-MPEG4 version 3. Both decoders need the lock callbacks and never ask decideFrame. They
 * skip a damaged or unsupported picture without a status. */
#ifndef QUOBRIN_H263_H_
#define QUOBRIN_H263_H_

#include "quobrin/records.h"

/* Opens with a plain OpenRecord. Feed a byte stream in any cut; after DEC_E_NO_FREE_FRAME, go on with the bytes that
 * were not consumed. A picture comes out at the next one's start code, or with kInputEndOfStream, and its size is
 * rounded up to whole macroblocks. */
static const QuobrinGuid IID_H263Decoder = {
    0xCF4F446A, 0x7511, 0x4158, {0xBB, 0x1E, 0xD0, 0xD9, 0x24, 0x78, 0x35, 0x38}};

/* Feed one frame per call, or per read of DecodeFromSource. Its picture comes out at once. DEC_E_END_OF_DATA is the
 * normal answer to an empty call with kInputEndOfStream. */
static const QuobrinGuid IID_Mp43Decoder = {
    0x0F723F7B, 0x9796, 0x4C0C, {0x84, 0xAE, 0xC2, 0x89, 0x4F, 0x6B, 0x6F, 0xFC}};

typedef struct Mp43OpenRecord {
  OpenRecord common;
  uint32_t reserved9;
  uint32_t width; /* Both 1 to 16384. The stream states no size. */
  uint32_t height;
} Mp43OpenRecord;

#endif /* QUOBRIN_H263_H_ */
