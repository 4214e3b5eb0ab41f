/*
 * Cuts a sample at its picture starts and parses the header of each complete picture, to count
 * them and to learn the size from the last.
 */
#include "h263/probe.h"

#include "h263/headers.h"
#include "h263/input_buffer.h"

namespace quobrin::h263 {

SampleSurvey SurveySample(ByteSpan sample) {
  constexpr size_t kSmallestRest = 8;
  SampleSurvey survey;
  H263PictureHeader header;
  for (H263InputBuffer input; sample.size() >= kSmallestRest; input.Drop()) {
    while (!input.complete() && !sample.empty()) sample = sample.subspan(input.ScanPictureStart(sample));
    // The sample ran out inside a picture, which is not counted.
    if (!input.complete()) break;
    BitReader bits(input.picture());
    const Status status = ParsePictureHeader(header, bits);
    if (Failed(status)) return {survey.pictures, status};
    ++survey.pictures;
    survey.width = header.size.width;
    survey.height = header.size.height;
  }
  return survey;
}

}  // namespace quobrin::h263
