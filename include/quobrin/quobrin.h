/* Quobrin decodes twelve kinds of video behind one table of fourteen functions. This header is all that a host
 * includes. The life of a decoder, without its error handling:
 *
 *   const DecoderInterface* api;
 *   GetDllInterface(&IID_H264Decoder, &api);
 *
 *   // Open. Each decoder's header has its record.
 *   DecoderFront* decoder;
 *   H264OpenRecord open = {{sizeof open, 1, CreateLock, DestroyLock, EnterLock, LeaveLock}};
 *   api->Create(&decoder, 0);
 *   api->Open(decoder, &open.common);
 *
 *   DecodeInput input = {sizeof input};
 *   while (!(input.flags & kInputEndOfStream)) {
 *     // Feed. An empty buffer with the end bit drains the pictures that are held back for reordering.
 *     uint32_t size = fread(buffer, 1, sizeof buffer, file), at = 0, consumed, dropped;
 *     if (size == 0) input.flags = kInputEndOfStream;
 *     QuobrinStatus status;
 *     do {
 *       status = api->Decode(decoder, &input, buffer + at, size - at, &consumed, NULL, &dropped, NULL);
 *       at += consumed;
 *
 *       // Fetch. Releasing pictures is what lets a call refused with DEC_E_NO_FREE_FRAME go on. H.264 keeps the
 *       // matrix given when the stream names none.
 *       FrameDescriptor frame = {.matrix = kYuvBt601};
 *       while (api->GetFrame(decoder, 1, &frame) == S_OK) {
 *         Show(&frame);
 *         api->ReleaseFrame(decoder, &frame);
 *       }
 *     } while (status == DEC_E_NO_FREE_FRAME || (status == S_OK && at < size));
 *   }
 *
 *   api->Close(decoder);
 *   api->Release(decoder);
 *
 * Decoders are independent of each other. Call one decoder from one thread at a time; only ReleaseFrame and
 * AddRefFrame may overlap its other calls, between Open and Close.
 */
#ifndef QUOBRIN_QUOBRIN_H_
#define QUOBRIN_QUOBRIN_H_

#include "quobrin/h263.h"
#include "quobrin/h264.h"
#include "quobrin/mpeg2.h"
#include "quobrin/mpeg4.h"
#include "quobrin/realvideo.h"
#include "quobrin/records.h"
#include "quobrin/status.h"
#include "quobrin/vp6.h"
#include "quobrin/vp8.h"
#include "quobrin/wmv.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUOBRIN_API __attribute__((visibility("default")))

/* One decoder object. */
typedef struct DecoderFront DecoderFront;

typedef struct DecoderInterface {
  QuobrinStatus (*Create)(DecoderFront** decoder, uint32_t reserved);

  /* `record` is the first member of the decoder's own open record. Nothing of it is used after the call. */
  QuobrinStatus (*Open)(DecoderFront* decoder, const OpenRecord* record);

  /* Stops the workers and frees all pictures, also those that the host still holds. Open may follow again. */
  QuobrinStatus (*Close)(DecoderFront* decoder);

  /* Both answer the new reference count. The object is gone when Release answers 0; call Close first. */
  QuobrinStatus (*Release)(DecoderFront* decoder);
  QuobrinStatus (*AddRef)(DecoderFront* decoder);

  /* Feeds one buffer. `decoded` counts the pictures waiting for GetFrame in the decoders that take a byte stream, and
   * those that this call decoded in the others. `flags` tells kDecodeRefused. `dropped` is required; the other
   * out-pointers may be null. */
  QuobrinStatus (*Decode)(DecoderFront* decoder, const DecodeInput* input, const uint8_t* data, uint32_t size,
                          uint32_t* consumed, uint32_t* decoded, uint32_t* dropped, uint32_t* flags);

  /* Pulls data until the source ends (DEC_E_END_OF_DATA) or the pool is full (DEC_E_NO_FREE_FRAME: fetch, release and
   * call again). H.264, MPEG-1/2, MPEG-4 Part 2, H.263 and MS-MPEG4 version 3 only. */
  QuobrinStatus (*DecodeFromSource)(DecoderFront* decoder, const SourceRecord* source, uint32_t* decoded,
                                    uint32_t* dropped, uint32_t* flags);

  QuobrinStatus (*Flush)(DecoderFront* decoder, FlushFlags flags);

  /* Takes the next picture in display order, or answers E_FAIL. Pass 1 for `nonZero`. */
  QuobrinStatus (*GetFrame)(DecoderFront* decoder, uint32_t nonZero, FrameDescriptor* frame);

  /* A picture's samples stay as they are until one ReleaseFrame has answered GetFrame and each AddRefFrame. */
  QuobrinStatus (*ReleaseFrame)(DecoderFront* decoder, const FrameDescriptor* frame);
  QuobrinStatus (*AddRefFrame)(DecoderFront* decoder, const FrameDescriptor* frame);

  /* Most decoders answer kInfoExtensionList with a null `decoder` too. */
  QuobrinStatus (*GetInfo)(DecoderFront* decoder, uint32_t id, void* buffer, uint32_t size, uint32_t* written);
  QuobrinStatus (*SetParam)(DecoderFront* decoder, uint32_t id, const void* buffer, uint32_t size);

  /* Rates how well a name or the start of a stream fits this decoder. Zero *score first; it stays 0 for no fit. Needs
   * no Open. The same decoders as for DecodeFromSource offer it. */
  QuobrinStatus (*Probe)(DecoderFront* decoder, const uint8_t* data, uint32_t size, ProbeMode mode,
                         const QuobrinChar* name, uint32_t reserved, uint32_t* score, StreamInfo* info);
} DecoderInterface;

/* Finds the constant table for one of the IID_ identifiers. */
QUOBRIN_API QuobrinStatus GetDllInterface(const QuobrinGuid* identifier, const DecoderInterface** table);

/* Writes the version line and, on request and if they fit, the modules' revisions. The text has no terminator; its
 * length in bytes is added to *written. `size` is in bytes too. */
QUOBRIN_API QuobrinStatus GetZQDllVersion(QuobrinChar* buffer, uint32_t size, uint32_t* written,
                                          uint32_t withRevisions);

#ifdef __cplusplus
}
#endif

#endif /* QUOBRIN_QUOBRIN_H_ */
