// The binary interface of 32-bit hosts: the word at which each public field lies. With 64-bit pointers the records
// widen.

#include <cstddef>

#include "quobrin/quobrin.h"

#if UINTPTR_MAX == UINT32_MAX

// The size is counted in words of 4 bytes and includes padding at the end, so a record that grows
// or shrinks stops the 32-bit build. `WORDS(MediaTimestamp, 4)`, for one, demands 16 bytes.
#define WORDS(Record, count) static_assert(sizeof(Record) == 4 * (count))
// Two fields of equal size could trade places without changing the size of the record, so the
// offsets are checked as well. `field` may be a path into nested members: `details.mpeg2.timeCode`
// at word 55 has to start at byte 220.
#define AT_WORD(Record, field, word) static_assert(offsetof(Record, field) == 4 * (word))

// From `time` to the end there are two words, room for a 64-bit count.
WORDS(MediaTimestamp, 4);
AT_WORD(MediaTimestamp, timeScale, 1);
AT_WORD(MediaTimestamp, time, 2);

// The open records of the codecs, further down, have their own fields from word 9 on, behind these
// nine words. A longer common part would collide with them.
WORDS(OpenRecord, 9);
AT_WORD(OpenRecord, extraPictures, 1);
AT_WORD(OpenRecord, createLock, 2);
AT_WORD(OpenRecord, destroyLock, 3);
AT_WORD(OpenRecord, enterLock, 4);
AT_WORD(OpenRecord, leaveLock, 5);
AT_WORD(OpenRecord, decisionContext, 6);
AT_WORD(OpenRecord, decideFrame, 7);
AT_WORD(OpenRecord, scaleMode, 8);

// The timestamp is four words long and fills words 2 to 5.
WORDS(DecodeInput, 10);
AT_WORD(DecodeInput, timestamp, 2);
AT_WORD(DecodeInput, flags, 8);
AT_WORD(DecodeInput, scaleMode, 9);

WORDS(ReadDescriptor, 8);
AT_WORD(ReadDescriptor, flags, 6);
AT_WORD(ReadDescriptor, scaleMode, 7);

WORDS(SourceRecord, 10);
AT_WORD(SourceRecord, context, 6);
AT_WORD(SourceRecord, read, 7);
AT_WORD(SourceRecord, flags, 8);
AT_WORD(SourceRecord, scaleMode, 9);

// The timestamp fills words 10 to 13 and `planes` follows at once. `planes`, `widths`, `heights`
// and `strides` lie three words apart, so an array with a fourth entry would shift everything
// behind it.
WORDS(FrameDescriptor, 56);
AT_WORD(FrameDescriptor, picture, 1);
AT_WORD(FrameDescriptor, codingType, 3);
AT_WORD(FrameDescriptor, matrix, 5);
AT_WORD(FrameDescriptor, bitRate, 8);
AT_WORD(FrameDescriptor, timestamp, 10);
AT_WORD(FrameDescriptor, planes, 14);
AT_WORD(FrameDescriptor, widths, 17);
AT_WORD(FrameDescriptor, heights, 20);
AT_WORD(FrameDescriptor, strides, 23);
AT_WORD(FrameDescriptor, aspectX, 26);
AT_WORD(FrameDescriptor, aspectY, 27);
AT_WORD(FrameDescriptor, progressiveSequence, 28);
AT_WORD(FrameDescriptor, topFieldFirst, 29);
AT_WORD(FrameDescriptor, progressiveFrame, 30);
// The H.264, WMV and MPEG-2 details all begin at word 31 and overlay each other: writing one set
// destroys another. The MPEG-2 set reaches to word 55 and so decides the length of the record.
AT_WORD(FrameDescriptor, details.h264.picOrderCnt, 31);
AT_WORD(FrameDescriptor, details.wmv.hasBPictures, 31);
AT_WORD(FrameDescriptor, details.wmv.repeatCount, 32);
AT_WORD(FrameDescriptor, details.mpeg2.userData, 31);
AT_WORD(FrameDescriptor, details.mpeg2.userDataSize, 32);
AT_WORD(FrameDescriptor, details.mpeg2.frameRateCode, 35);
AT_WORD(FrameDescriptor, details.mpeg2.frameRateExtensionN, 36);
AT_WORD(FrameDescriptor, details.mpeg2.frameRateExtensionD, 37);
AT_WORD(FrameDescriptor, details.mpeg2.horizontalSize, 38);
AT_WORD(FrameDescriptor, details.mpeg2.verticalSize, 39);
AT_WORD(FrameDescriptor, details.mpeg2.frameWidth, 40);
AT_WORD(FrameDescriptor, details.mpeg2.frameHeight, 41);
AT_WORD(FrameDescriptor, details.mpeg2.pictureCodingType, 42);
AT_WORD(FrameDescriptor, details.mpeg2.pictureStructure, 43);
AT_WORD(FrameDescriptor, details.mpeg2.temporalReference, 44);
AT_WORD(FrameDescriptor, details.mpeg2.repeatFirstField, 45);
AT_WORD(FrameDescriptor, details.mpeg2.frameCentreHorizontalOffsets, 46);
AT_WORD(FrameDescriptor, details.mpeg2.frameCentreVerticalOffsets, 49);
AT_WORD(FrameDescriptor, details.mpeg2.displayWidth, 52);
AT_WORD(FrameDescriptor, details.mpeg2.displayHeight, 53);
AT_WORD(FrameDescriptor, details.mpeg2.hasTimeCode, 54);
AT_WORD(FrameDescriptor, details.mpeg2.timeCode, 55);

WORDS(BufferStateInfo, 6);
AT_WORD(BufferStateInfo, queuedPictures, 3);
AT_WORD(BufferStateInfo, freePictures, 4);
AT_WORD(BufferStateInfo, bufferedBytes, 5);

// `codecName` and `sizeText` have 8 words each, which is 32 bytes of text. From `profileName` to
// the end there are 48 words, or 192 bytes.
WORDS(StreamInfo, 71);
AT_WORD(StreamInfo, width, 1);
AT_WORD(StreamInfo, height, 2);
AT_WORD(StreamInfo, decoderCode, 3);
AT_WORD(StreamInfo, frameRateNumerator, 4);
AT_WORD(StreamInfo, frameRateDenominator, 5);
AT_WORD(StreamInfo, bitRate, 6);
AT_WORD(StreamInfo, codecName, 7);
AT_WORD(StreamInfo, sizeText, 15);
AT_WORD(StreamInfo, profileName, 23);

// The byte counts are two words apart, room for 64 bits, while the other counters take one word
// each.
WORDS(DecodeStatistics, 12);
AT_WORD(DecodeStatistics, failedCalls, 2);
AT_WORD(DecodeStatistics, failedCallsSinceFlush, 3);
AT_WORD(DecodeStatistics, inputBytes, 4);
AT_WORD(DecodeStatistics, inputBytesSinceFlush, 6);
AT_WORD(DecodeStatistics, decoded, 8);
AT_WORD(DecodeStatistics, decodedSinceFlush, 9);
AT_WORD(DecodeStatistics, dropped, 10);
AT_WORD(DecodeStatistics, droppedSinceFlush, 11);

WORDS(YuvToRgbMatrixTable, 90);

WORDS(H264OpenRecord, 12);
AT_WORD(H264OpenRecord, threads, 9);

// The added fields start at word 71, exactly where the plain `StreamInfo` ends.
WORDS(H264StreamInfo, 74);
AT_WORD(H264StreamInfo, profileIdc, 71);
AT_WORD(H264StreamInfo, sampleAspectX, 72);
AT_WORD(H264StreamInfo, sampleAspectY, 73);

WORDS(Mpeg2OpenRecord, 17);
AT_WORD(Mpeg2OpenRecord, threads, 16);

WORDS(Mpeg4OpenRecord, 16);
AT_WORD(Mpeg4OpenRecord, threads, 9);
AT_WORD(Mpeg4OpenRecord, width, 12);
AT_WORD(Mpeg4OpenRecord, height, 13);
AT_WORD(Mpeg4OpenRecord, timeIncrementResolution, 14);

WORDS(Mp43OpenRecord, 12);
AT_WORD(Mp43OpenRecord, width, 10);
AT_WORD(Mp43OpenRecord, height, 11);

// `sequenceHeader` has the last four words, so at most 16 bytes fit in the record.
WORDS(WmvOpenRecord, 18);
AT_WORD(WmvOpenRecord, fourcc, 9);
AT_WORD(WmvOpenRecord, frameRate, 10);
AT_WORD(WmvOpenRecord, width, 11);
AT_WORD(WmvOpenRecord, height, 12);
AT_WORD(WmvOpenRecord, sequenceHeaderSize, 13);
AT_WORD(WmvOpenRecord, sequenceHeader, 14);

// The 16 words from 17 to 32 belong to `extraSizes`, and their count comes before them.
WORDS(Rv89OpenRecord, 34);
AT_WORD(Rv89OpenRecord, fourcc, 10);
AT_WORD(Rv89OpenRecord, format, 11);
AT_WORD(Rv89OpenRecord, width, 12);
AT_WORD(Rv89OpenRecord, height, 13);
AT_WORD(Rv89OpenRecord, extraSizeCount, 14);
AT_WORD(Rv89OpenRecord, extraSizes, 17);
AT_WORD(Rv89OpenRecord, threads, 33);

// Here the count comes after the 16 words of `extraSizes`, unlike in `Rv89OpenRecord`, so the two
// records cannot be read through one layout.
WORDS(Rvg2OpenRecord, 32);
AT_WORD(Rvg2OpenRecord, options, 9);
AT_WORD(Rvg2OpenRecord, format, 10);
AT_WORD(Rvg2OpenRecord, width, 11);
AT_WORD(Rvg2OpenRecord, height, 12);
AT_WORD(Rvg2OpenRecord, extraSizes, 15);
AT_WORD(Rvg2OpenRecord, extraSizeCount, 31);

// The first ten words have the length of a `DecodeInput`, and the fields for RealVideo follow.
WORDS(RealVideoDecodeInput, 14);
AT_WORD(RealVideoDecodeInput, packetFlags, 10);
AT_WORD(RealVideoDecodeInput, lastSegment, 11);
AT_WORD(RealVideoDecodeInput, segments, 12);

WORDS(Vp8OpenRecord, 13);
AT_WORD(Vp8OpenRecord, width, 9);
AT_WORD(Vp8OpenRecord, height, 10);
AT_WORD(Vp8OpenRecord, threads, 11);
AT_WORD(Vp8OpenRecord, flags, 12);

#endif
