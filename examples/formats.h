// The twelve decoders: what each is called, and the record that opens it.
#pragma once

#include <quobrin/quobrin.h>

#include <span>
#include <string_view>

#include "input.h"

namespace example {

struct Settings {
  uint32_t threads = 1;
  DecodeScaleMode scaleMode = kScaleFull;
  uint32_t extraPictures = 1;
  FrameDecisionCallback decideFrame = nullptr;
  void* decisionContext = nullptr;
};

// Every record begins with `common`.
union AnyOpenRecord {
  OpenRecord common;
  H264OpenRecord h264;
  Mpeg2OpenRecord mpeg2;
  Mpeg4OpenRecord mpeg4;
  Mp43OpenRecord mp43;
  WmvOpenRecord wmv;
  Rv89OpenRecord rv89;
  Rvg2OpenRecord rvg2;
  Vp8OpenRecord vp8;
};

enum class Feeding {
  kByteStream,     // Any cut will do, and the container's extra bytes come first. Ends with a drain.
  kFrames,         // One frame per call, and nothing to drain.
  kDelayedFrames,  // One frame per call. Ends with a drain.
  kSegments,       // The same, with a table of segments.
};

// What the pictures' descriptors tell of interlacing.
enum class Scan {
  kReported,     // As MPEG-1/2 reports it: progressiveSequence, progressiveFrame, topFieldFirst and pictureStructure.
  kProgressive,  // The format codes no interlaced pictures.
  kUnknown,      // It can code them, and the descriptors do not say which pictures are, or which field comes first.
};

struct Format {
  // Complete with locks.
  AnyOpenRecord MakeOpenRecord(const StreamHeader& header, const Settings& settings) const;

  std::string_view name;
  const QuobrinGuid* identifier;
  Feeding feeding;
  std::string_view defaultFor;  // File extensions and FourCCs, each followed by a space.
  AnyOpenRecord (*extend)(OpenRecord common, const StreamHeader& header, uint32_t threads);
  Scan scan;
  bool reportsAspect;  // False where the descriptors give the picture's size for its aspect, not the stream's.
};

std::span<const Format> AllFormats();

// Both give null when there is no such decoder.
const Format* FindFormat(std::string_view name);
const Format* GuessFormat(std::string_view path, const StreamHeader& header);

}  // namespace example
