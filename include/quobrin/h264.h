/* H.264. Feed an Annex B byte stream in any cut; drain with kInputEndOfStream until Decode answers S_OK. */
#ifndef QUOBRIN_H264_H_
#define QUOBRIN_H264_H_

#include "quobrin/records.h"

/* The full engine. */
static const QuobrinGuid IID_H264Decoder = {
    0xEF34517F, 0xC901, 0x454D, {0xAA, 0x67, 0x56, 0xD6, 0x16, 0xFB, 0x76, 0xE7}};
/* The Baseline engine. */
static const QuobrinGuid IID_H264BaselineDecoder = {
    0x98D6F60E, 0x8FFD, 0x41E4, {0xA7, 0x70, 0x45, 0x34, 0x58, 0x8E, 0x90, 0x37}};
/* Chooses one of the two, once, by the profile of the first sequence. */
static const QuobrinGuid IID_H264AutoDecoder = {
    0x0489865A, 0x7DF0, 0x42D7, {0x94, 0x3A, 0xAE, 0x93, 0xEA, 0x5E, 0xC2, 0xDB}};

typedef struct H264OpenRecord {
  OpenRecord common;
  uint32_t threads; /* 0 means 1; at most 16 are used. */
  uint32_t reserved10[2];
} H264OpenRecord;

/* What kInfoStreamInfo and Probe fill: pass the address of `common`. */
typedef struct H264StreamInfo {
  StreamInfo common;
  uint32_t profileIdc; /* These three are filled by Probe only. */
  uint32_t sampleAspectX;
  uint32_t sampleAspectY;
} H264StreamInfo;

/* Get and set, IID_H264AutoDecoder only: a uint32_t with one of the values below. */
#define kParamEngineChoice 0xE0000001u
enum { kH264EngineUndecided = 0, kH264EngineBaseline = 1, kH264EngineFull = 2 };

#endif /* QUOBRIN_H264_H_ */
