/* Windows Media Video: MS-MPEG4 version 2, WMV1, WMV2 and WMV3. Feed one packet per call; drain with an empty packet
 * and kInputEndOfStream, then fetch until E_FAIL. After that nothing is decoded until Flush.
 *
 * Pictures come out two packets late. A damaged picture is dropped with S_OK, and a packet of one byte is a skipped
 * frame, which gives no picture. When the decision callback skips an I or P picture, the decoder acts as on Flush: the
 * pictures not yet fetched are lost too. The lock callbacks are optional; with them, GetFrame and ReleaseFrame may come
 * from another thread. There is no AddRefFrame, DecodeFromSource or Probe. */
#ifndef QUOBRIN_WMV_H_
#define QUOBRIN_WMV_H_

#include "quobrin/records.h"

static const QuobrinGuid IID_WmvDecoder = {
    0x44CA51E0, 0xA462, 0x4D37, {0x96, 0x9E, 0x4A, 0x59, 0x8A, 0xA1, 0xCC, 0xA4}};

typedef struct WmvOpenRecord {
  OpenRecord common;
  uint32_t fourcc;    /* MP42, WMV1, WMV2, WMV3 or WMVP, or the same in lower case, by QUOBRIN_FOURCC. */
  uint32_t frameRate; /* Whole frames per second, or 0. A sequence header replaces it. */
  uint32_t width;     /* Both 1 to 4096. */
  uint32_t height;
  uint32_t sequenceHeaderSize; /* The container's extra bytes: 4 to 16 for WMV2 and WMV3. */
  uint8_t sequenceHeader[16];
} WmvOpenRecord;

#endif /* QUOBRIN_WMV_H_ */
