/* RealVideo 8/9, and RealVideo G2 with H.263. Feed one picture's payload per call, described by a RealVideoDecodeInput;
 * drain with an empty packet and kInputEndOfStream. "Extra bytes" are those of the container's stream header. */
#ifndef QUOBRIN_REALVIDEO_H_
#define QUOBRIN_REALVIDEO_H_

#include "quobrin/records.h"

/* The lock callbacks are required, the segment table must be writable, and AddRefFrame does nothing. Go on after
 * DEC_E_BAD_BITSTREAM. A damaged picture may vanish with S_OK, along with those that depend on it; lost slices repeat
 * the reference before them. Skipping a reference picture also drops the oldest picture that waits to be fetched. */
static const QuobrinGuid IID_Rv89Decoder = {
    0xC2248C7A, 0xAD62, 0x4412, {0x92, 0x97, 0xFC, 0x62, 0xA9, 0x43, 0x8A, 0x2E}};

/* Decode answers S_OK and consumes every packet, even one that is damaged or that finds the pool full and is lost:
 * fetch after every call. The pool has extraPictures + 3 pictures, and the lock callbacks are optional. H.263 pictures
 * leave at the opened size, RealVideo G2 pictures at their own. Skipping a reference picture acts like Flush. Decision
 * levels from 4 predict B pictures from whole samples, and from 7 P pictures too. Packets of 8 bytes are ignored. A
 * picture's `present` and `timeScale` are those of the packet that releases it, so give the draining packet a timestamp
 * too. */
static const QuobrinGuid IID_Rvg2Decoder = {
    0x69A751AF, 0x84C5, 0x405F, {0xA9, 0x70, 0x9D, 0x3C, 0xFD, 0x33, 0x7D, 0x74}};

/* A further size that the stream may switch to. Entry k is 4 times extra bytes 8 + 2k and 9 + 2k. */
typedef struct RealVideoSize {
  uint32_t width;
  uint32_t height;
} RealVideoSize;

enum { kRv89FormatRv8StartCodes = 0x38000000, kRv89FormatRv9StartCodes = 0x48000000 };

typedef struct Rv89OpenRecord {
  OpenRecord common;
  uint32_t reserved9;
  uint32_t fourcc;
  uint32_t format; /* Extra bytes 4-7, big-endian; or, for start codes in place of segments, a kRv89Format value. */
  uint32_t width;  /* 32 to 2048, and a multiple of 4. */
  uint32_t height; /* 32 to 1152, likewise. */
  uint32_t extraSizeCount; /* RealVideo 8: extra byte 1 & 7. */
  uint32_t reserved15[2];
  RealVideoSize extraSizes[8];
  uint32_t threads; /* At most 8 are used, and none for pictures up to 176x144. */
} Rv89OpenRecord;

enum { kRvg2FormatH263 = 0x28000000 };

/* The FrameClass of H.263's improved PB frames and its EI and EP pictures. */
enum { kRvg2FrameClassOther = 0 };

typedef struct Rvg2OpenRecord {
  OpenRecord common;
  uint32_t options; /* Extra bytes 0-3, big-endian; 0 for H.263. */
  uint32_t format;  /* Extra bytes 4-7, big-endian, or kRvg2FormatH263. */
  uint32_t width;   /* 32 to 2048, a multiple of 4. */
  uint32_t height;  /* 32 to 1152, a multiple of 4. */
  uint32_t reserved13[2];
  RealVideoSize extraSizes[8];
  uint32_t extraSizeCount; /* Extra byte 1 & 7. */
} Rvg2OpenRecord;

typedef struct RealVideoSegment {
  uint32_t valid;  /* 0 for a segment that was lost. RealVideo 8/9 clears it for those that it rejects. */
  uint32_t offset; /* Into the payload. */
} RealVideoSegment;

enum {
  kPacketOutputPending = 0x1, /* RealVideo G2: the last packet again, to release the reference behind its B picture. */
  kPacketNoOutput = 0x2,
  kPacketEndOfStream = 0x200
};

typedef struct RealVideoDecodeInput {
  DecodeInput common; /* Give times in milliseconds. */
  uint16_t packetFlags;
  uint16_t reserved10;
  uint32_t lastSegment; /* The number of segments minus 1. */
  RealVideoSegment* segments;
} RealVideoDecodeInput;

#endif /* QUOBRIN_REALVIDEO_H_ */
