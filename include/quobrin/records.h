/* The records and callbacks that all decoders exchange with the host. Zero a record before filling it in. */
#ifndef QUOBRIN_RECORDS_H_
#define QUOBRIN_RECORDS_H_

#include <stdint.h>

#include "quobrin/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Texts are UTF-16. */
#ifdef __cplusplus
typedef char16_t QuobrinChar;
#else
typedef uint16_t QuobrinChar;
#endif

/* Names one decoder interface for GetDllInterface. */
typedef struct QuobrinGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} QuobrinGuid;

#define QUOBRIN_FOURCC(a, b, c, d) ((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24)

/* A presentation time, carried from DecodeInput to FrameDescriptor. */
typedef struct MediaTimestamp {
  uint8_t flags;   /* The host's own; carried and compared. */
  uint8_t present; /* Non-zero when the time is valid. */
  uint8_t reserved;
  uint8_t discontinuity; /* H.264 sets it on the waiting pictures when the host skips a reference picture. */
  uint32_t timeScale;    /* Ticks per second. */
  uint64_t time;         /* In ticks. */
} MediaTimestamp;

/* ---- Opening ---- */

/* The picture pool guards itself with two locks of the host's. Worker threads enter them too. */
typedef void (*LockCreateCallback)(void** lock);
typedef void (*LockDestroyCallback)(void** lock);
typedef void (*LockEnterCallback)(void* lock);
typedef void (*LockLeaveCallback)(void* lock);

typedef uint32_t FrameClass;
enum {
  kFrameClassNonReference = 1, /* Nothing predicts from it. */
  kFrameClassReference = 2,
  kFrameClassKey = 3 /* Decoding can start here. VP6 also gives it to frames that renew the golden frame. */
};

/* Asked once before each picture is decoded, so that a host that runs late can catch up. A non-zero *skip drops the
 * picture. *level trades quality for speed, from 0 (exact) to 9, in steps that each decoder defines. */
typedef QuobrinStatus (*FrameDecisionCallback)(void* context, FrameClass frameClass, const MediaTimestamp* timestamp,
                                               uint32_t* skip, uint32_t* level);

/* Decoding at a reduced size: MPEG-2, MPEG-4 Part 2, H.263 and MS-MPEG4 version 3. */
typedef uint32_t DecodeScaleMode;
enum { kScaleFull = 0, kScaleHalfHeight = 1, kScaleHalfWidth = 2, kScaleHalfBoth = 3 };

/* Given to Open. Most decoders need a longer record that begins with this one: see their headers. */
typedef struct OpenRecord {
  uint32_t size;          /* sizeof the whole record. */
  uint32_t extraPictures; /* How many pictures the host may hold at once. */
  LockCreateCallback createLock;
  LockDestroyCallback destroyLock;
  LockEnterCallback enterLock;
  LockLeaveCallback leaveLock;
  void* decisionContext;
  FrameDecisionCallback decideFrame; /* Optional. */
  DecodeScaleMode scaleMode;
} OpenRecord;

/* ---- Feeding ---- */

enum { kInputEndOfStream = 1 /* Complete the last picture and release all that are held back. */ };

/* What a decode call reports in its `flags`. A call that drops pictures because the stream asks for what the decoder
 * lacks (a profile, a format, a size or buffer it does not serve) sets kDecodeRefused, whether it answers S_OK, as the
 * decoders of byte streams do, going on with the rest, or a failure. DecodeStatistics counts such a call as failed. */
enum { kDecodeRefused = 2 };

/* Given with each Decode call. The RealVideo decoders need a RealVideoDecodeInput. */
typedef struct DecodeInput {
  uint32_t size; /* sizeof the whole record. */
  uint32_t reserved1;
  MediaTimestamp timestamp; /* Of the data passed with this call. */
  uint32_t reserved6[2];
  uint32_t flags;            /* kInputEndOfStream or 0. */
  DecodeScaleMode scaleMode; /* Read on every call; takes effect at the next intra picture. */
} DecodeInput;

/* What a SourceReadCallback may say about the bytes it delivers. The values stay from one read to the next. */
typedef struct ReadDescriptor {
  MediaTimestamp timestamp;
  uint32_t reserved4[2];
  uint32_t flags; /* As in DecodeInput. */
  DecodeScaleMode scaleMode;
} ReadDescriptor;

/* Fills at most `capacity` bytes. A non-zero status ends the source; bytes delivered with it are still decoded. */
typedef QuobrinStatus (*SourceReadCallback)(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead,
                                            ReadDescriptor* descriptor);

/* Given to DecodeFromSource. */
typedef struct SourceRecord {
  uint32_t size; /* sizeof(SourceRecord). */
  uint32_t reserved1[5];
  void* context;
  SourceReadCallback read;
  uint32_t flags; /* As in DecodeInput. */
  DecodeScaleMode scaleMode;
} SourceRecord;

/* Bits for Flush. 0 means all of them. Pictures that the host holds are never affected. */
typedef uint32_t FlushFlags;
enum {
  kFlushReferences = 1, /* Queue the pictures in hand for output and forget the references. */
  kFlushInput = 2,      /* Forget buffered bytes and timestamps. */
  kFlushOutput = 4      /* Discard the pictures that wait for GetFrame. */
};

/* ---- Pictures ---- */

/* Bits 0-7 index YuvToRgbMatrixTable. H.264 and MPEG-4 Part 2 also set kYuvFullRangeFlag. */
typedef uint32_t YuvMatrixCode;
enum {
  kYuvIdentity = 0, /* The planes are G, B and R. */
  kYuvBt709 = 1,
  kYuvBt709Full = 2,
  kYuvFcc = 3,
  kYuvFccFull = 4,
  kYuvBt601 = 5,
  kYuvBt601Full = 6,
  kYuvSmpte240 = 7,
  kYuvSmpte240Full = 8,
  kYuvYCgCo = 9,
  kYuvMatrixCount = 10,
  kYuvFullRangeFlag = 0x100
};

typedef struct H264FrameDetails {
  int32_t picOrderCnt;
  uint32_t reserved32;
} H264FrameDetails;

typedef struct Mpeg2FrameDetails {
  const uint8_t* userData; /* Valid until the picture is released. */
  uint32_t userDataSize;
  uint32_t reserved33[2];
  uint32_t frameRateCode;
  uint32_t frameRateExtensionN;
  uint32_t frameRateExtensionD;
  uint32_t horizontalSize; /* The stream's size, whatever the scale mode. */
  uint32_t verticalSize;
  uint32_t frameWidth; /* The same size again. */
  uint32_t frameHeight;
  uint32_t pictureCodingType; /* 1 I, 2 P, 3 B. */
  uint32_t pictureStructure;  /* 1 top field, 2 bottom field, 3 frame. */
  uint32_t temporalReference;
  uint32_t repeatFirstField;
  int32_t frameCentreHorizontalOffsets[3]; /* Always 0. */
  int32_t frameCentreVerticalOffsets[3];   /* Always 0. */
  uint32_t displayWidth;
  uint32_t displayHeight;
  uint32_t hasTimeCode; /* 1 when a group-of-pictures header is in force. */
  uint32_t timeCode;
} Mpeg2FrameDetails;

typedef struct WmvFrameDetails {
  uint8_t hasBPictures; /* 1 when the sequence allows B pictures. */
  uint8_t reserved31[3];
  uint32_t repeatCount; /* How many skipped frames repeat this one. */
} WmvFrameDetails;

/* Filled by GetFrame and given back to ReleaseFrame. A decoder leaves alone the fields that it knows nothing about. */
typedef struct FrameDescriptor {
  uint32_t size; /* The host's own. */
  void* picture; /* Names the picture for ReleaseFrame and AddRefFrame. */
  uint32_t reserved2;
  uint32_t codingType; /* 0 I, 1 P, 2 B, 3 S: MPEG-4 Part 2, H.263, MS-MPEG4 version 3, RealVideo 8/9. */
  uint32_t reserved4;
  /* H.264 leaves the host's value when the stream names no matrix: preset the container's, else kYuvBt601 (kYuvBt709
   * for HD), since a zeroed descriptor reads as kYuvIdentity. */
  YuvMatrixCode matrix;
  uint32_t reserved6[2];
  double bitRate; /* Bits per second: MPEG-1/2. */
  MediaTimestamp timestamp;
  const uint8_t* planes[3]; /* The first visible sample of Y, Cb and Cr. Later pictures may predict from them. */
  int32_t widths[3];        /* 0 for planes that the picture lacks. */
  int32_t heights[3];
  int32_t strides[3];
  uint32_t aspectX; /* The display aspect ratio is aspectX : aspectY. */
  uint32_t aspectY;
  uint32_t progressiveSequence; /* These three follow the stream in MPEG-1/2, and in part in MPEG-4 Part 2 and */
  uint32_t topFieldFirst;       /* H.264. The other decoders report constants. */
  uint32_t progressiveFrame;
  union {
    H264FrameDetails h264;
    Mpeg2FrameDetails mpeg2;
    WmvFrameDetails wmv;
  } details;
} FrameDescriptor;

/* ---- Information and parameters ---- */

/* Ids for GetInfo and SetParam. Not every decoder knows every id. */
#define kInfoBufferState 1u      /* Get: BufferStateInfo. */
#define kInfoStreamInfo 3u       /* Get: StreamInfo. */
#define kInfoExtensionList 4u    /* Get: file extensions, as a text separated by ";". */
#define kInfoDecodeStatistics 5u /* Get: DecodeStatistics. */
#define kInfoYuvMatrices 6u      /* Get: YuvToRgbMatrixTable. */
/* A uint32_t. Get: whether a key picture is awaited (VP6: only after a skip). Set: non-zero resumes at the next one. */
#define kParamDiscontinuity 0xD0000001u
#define kParamFrameRate 0xD0000004u /* Set: FrameRate, for the times that a decoder makes up. */

typedef struct FrameRate {
  uint32_t numerator; /* A zero in either selects 30000 / 1001. */
  uint32_t denominator;
} FrameRate;

typedef struct BufferStateInfo {
  uint32_t size;
  uint32_t decoderConstants[2];
  uint32_t queuedPictures; /* Waiting for GetFrame. */
  uint32_t freePictures;
  uint32_t bufferedBytes; /* Consumed but not yet decoded. */
} BufferStateInfo;

/* Also filled by Probe. The texts end with a zero. */
typedef struct StreamInfo {
  uint32_t size;
  uint32_t width;
  uint32_t height;
  uint32_t decoderCode; /* In most decoders the type of the latest picture. */
  uint32_t frameRateNumerator;
  uint32_t frameRateDenominator;
  uint32_t bitRate; /* Bits per second; 0 when unknown. */
  QuobrinChar codecName[16];
  QuobrinChar sizeText[16]; /* The height and the frame rate, such as "576p25". */
  QuobrinChar profileName[96];
} StreamInfo;

typedef struct DecodeStatistics {
  uint32_t size;
  uint32_t reserved1;
  uint32_t failedCalls; /* Decode and DecodeFromSource calls that failed or reported kDecodeRefused. */
  uint32_t failedCallsSinceFlush;
  uint64_t inputBytes;
  uint64_t inputBytesSinceFlush;
  uint32_t decoded; /* The sum of the counts that the decode calls reported. */
  uint32_t decodedSinceFlush;
  uint32_t dropped;
  uint32_t droppedSinceFlush;
} DecodeStatistics;

/* Indexed by YuvMatrixCode, then by row (G, B, R), then by column (Y, Cb, Cr). */
typedef struct YuvToRgbMatrixTable {
  float matrices[kYuvMatrixCount][3][3];
} YuvToRgbMatrixTable;

typedef uint32_t ProbeMode;
enum {
  kProbeData = 0, /* Parse the sample data, and score the name too if there is one. */
  kProbeName = 1, /* Score the name only: a file extension without its dot, or a codec name. */
  kProbeDataAndName = 2
};

#ifdef __cplusplus
}
#endif

#endif /* QUOBRIN_RECORDS_H_ */
