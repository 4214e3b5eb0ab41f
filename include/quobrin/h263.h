/* H.263, Sorenson H.263 and MS-MPEG4 version 3. */
#ifndef QUOBRIN_H263_H_
#define QUOBRIN_H263_H_

#include "quobrin/records.h"

/* Opens with a plain OpenRecord. Feed a byte stream in any cut; drain with kInputEndOfStream. */
static const QuobrinGuid IID_H263Decoder = {
    0xCF4F446A, 0x7511, 0x4158, {0xBB, 0x1E, 0xD0, 0xD9, 0x24, 0x78, 0x35, 0x38}};

/* Feed one frame per call. DEC_E_END_OF_DATA is the normal answer at the end of the stream. */
static const QuobrinGuid IID_Mp43Decoder = {
    0x0F723F7B, 0x9796, 0x4C0C, {0x84, 0xAE, 0xC2, 0x89, 0x4F, 0x6B, 0x6F, 0xFC}};

typedef struct Mp43OpenRecord {
  OpenRecord common;
  uint32_t reserved9;
  uint32_t width;
  uint32_t height;
} Mp43OpenRecord;

#endif /* QUOBRIN_H263_H_ */
