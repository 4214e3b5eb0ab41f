/*
 * Checks the layer between the host's interface and a codec, using a scripted codec that returns
 * what its input tells it to. Each call goes through the interface table to the front, which
 * guards null arguments, turns exceptions and positive statuses into plain answers, keeps the
 * statistics and passes the rest on. The fixture creates one decoder per test and on release
 * checks that no handle is left alive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "front/decoder_interface.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// A decoder whose input says what to answer: a status, and the decode flags.
struct ScriptedHandle : CodecHandle {
  static inline int alive = 0;
  ScriptedHandle() noexcept { ++alive; }
  ~ScriptedHandle() override { --alive; }
};

// Throws so that Open can show that the exception ends at the interface as E_OUTOFMEMORY.
Status ScriptedOpen(ScriptedHandle& /*handle*/, const OpenRecord* /*record*/) { throw std::bad_alloc(); }

Status ScriptedDecode(ScriptedHandle& /*handle*/, const DecodeInput* input, const uint8_t* data, uint32_t size,
                      uint32_t& consumed, uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  // Both are tested so that the answer reveals what the front passed on for a null pointer from
  // the host.
  if (!data || !dropped) return E_POINTER;
  consumed = size;
  decoded = 2;
  *dropped = 1;
  flags = input->flags;
  return static_cast<Status>(input->reserved1);
}

Status ScriptedPull(ScriptedHandle& /*handle*/, const SourceRecord* source, uint32_t& /*decoded*/,
                    uint32_t* /*dropped*/, uint32_t& /*flags*/) {
  if (!source) return E_POINTER;
  EXPECT_EQ(source->size, sizeof *source);
  // The host sets another mode but declares only 20 bytes, which end before this field, so the
  // codec must see the default.
  EXPECT_EQ(source->scaleMode, kScaleFull) << "copied from beyond the size that the host gave";
  uint32_t bytesRead = 0;
  return source->read(source->context, nullptr, 100, &bytesRead, nullptr);
}

constexpr CodecBlock kScriptedBlock = {
    .createHandle = CodecCreateHandle<ScriptedHandle>,
    .open = kSlot<ScriptedOpen>,
    .release = CodecRelease,
    .addRef = CodecAddRef,
    .decode = kSlot<ScriptedDecode>,
    .decodeFromSource = kSlot<ScriptedPull>,
    .flush = ReturnZeroStub,
    .getInfo = [](CodecHandle* handle, uint32_t, void*, uint32_t,
                  uint32_t*) { return handle ? E_NOT_FOUND : E_NOTIMPL; },
};

class Front : public testing::Test {
 protected:
  Front() { EXPECT_EQ(api.Create(&decoder, 0), S_OK); }
  ~Front() override {
    EXPECT_EQ(api.Release(decoder), 0);
    EXPECT_EQ(ScriptedHandle::alive, 0);
  }

  Status Decode(uint32_t size, Status answer, uint32_t flags = 0) {
    const DecodeInput input{.reserved1 = static_cast<uint32_t>(answer), .flags = flags};
    const uint8_t data[16] = {};
    uint32_t dropped = 0;
    // Three of the result pointers are null, so the front must supply storage for the references
    // that ScriptedDecode writes through. An empty input also has null data.
    return api.Decode(decoder, &input, size == 0 ? nullptr : data, size, nullptr, nullptr, &dropped, nullptr);
  }

  // Each total, followed by its count since the last Flush.
  std::vector<uint64_t> Statistics() {
    DecodeStatistics s{};
    EXPECT_EQ(api.GetInfo(decoder, kInfoDecodeStatistics, &s, sizeof s, nullptr), S_OK);
    EXPECT_EQ(s.size, 48U);
    return {s.failedCalls, s.failedCallsSinceFlush, s.inputBytes, s.inputBytesSinceFlush,
            s.decoded,     s.decodedSinceFlush,     s.dropped,    s.droppedSinceFlush};
  }

  const DecoderInterface& api = kDecoderInterface<kScriptedBlock>;
  DecoderFront* decoder = nullptr;
};

TEST_F(Front, CountsDecodeCallsInTotalAndSinceFlush) {
  // A positive status such as 5 counts as success and reaches the host as S_OK.
  EXPECT_EQ(Decode(10, 5), S_OK);
  EXPECT_EQ(Decode(7, DEC_E_BAD_BITSTREAM), DEC_E_BAD_BITSTREAM);
  // The failed call adds to the failures only: its 7 bytes, 2 pictures and 1 drop are left out.
  EXPECT_THAT(Statistics(), ElementsAre(1, 1, 10, 10, 2, 2, 1, 1));

  api.Flush(decoder, 0);
  // ScriptedDecode refuses null data, so S_OK here means that the front replaced the pointer of
  // the empty input.
  EXPECT_EQ(Decode(0, S_OK, 1), S_OK);
  EXPECT_EQ(Decode(3, S_OK, 4), S_OK);
  // Both calls returned S_OK, yet one counts as failed because of the flags it reported. The bytes
  // come to 10 + 0 + 3 = 13, of which 3 since the flush.
  EXPECT_THAT(Statistics(), ElementsAre(2, 1, 13, 3, 6, 4, 3, 2));
}

TEST_F(Front, PullsThroughTheHostsCallbackAndCountsItsBytes) {
  Status answer = 1;
  SourceRecord source{.size = 20,
                      .context = &answer,
                      .read =
                          [](void* context, uint8_t*, uint32_t capacity, uint32_t* bytesRead, ReadDescriptor*) {
                            *bytesRead = capacity;
                            return *static_cast<Status*>(context);
                          },
                      .scaleMode = kScaleHalfBoth};
  EXPECT_EQ(api.DecodeFromSource(decoder, &source, nullptr, nullptr, nullptr), S_OK);
  answer = E_FAIL;
  EXPECT_EQ(api.DecodeFromSource(decoder, &source, nullptr, nullptr, nullptr), E_FAIL);
  // ScriptedPull calls `read` without testing it, so this answer has to come from the front.
  source.read = nullptr;
  EXPECT_EQ(api.DecodeFromSource(decoder, &source, nullptr, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(api.DecodeFromSource(decoder, nullptr, nullptr, nullptr, nullptr), E_POINTER);
  // The three errors count as failed calls, and the 100 bytes are those of the one success; what
  // the failing callback read is not added.
  EXPECT_THAT(Statistics(), ElementsAre(3, 3, 100, 100, 0, 0, 0, 0));
}

TEST_F(Front, AnswersItsOwnIdsAndPassesOnTheRest) {
  YuvToRgbMatrixTable table{};
  uint32_t written = 0;
  EXPECT_EQ(api.GetInfo(decoder, kInfoYuvMatrices, nullptr, 360, &written), E_POINTER);
  EXPECT_EQ(api.GetInfo(decoder, kInfoYuvMatrices, &table, 359, &written), E_INVALIDARG);
  EXPECT_EQ(api.GetInfo(decoder, kInfoYuvMatrices, &table, 360, &written), S_OK);
  EXPECT_EQ(written, 360U);

  // Each matrix follows from its standard's weights of red and blue.
  const struct {
    YuvMatrixCode code;
    double red, blue;
  } kStandards[] = {{kYuvBt709, .2126, .0722}, {kYuvFcc, .3, .11}, {kYuvBt601, .299, .114}, {kYuvSmpte240, .212, .087}};
  for (const auto& [code, red, blue] : kStandards) {
    const double green = 1 - red - blue;
    // The rows give green, blue and red; the columns weigh luma and the two colour differences.
    // For BT.601 green is .587, so the rows are about (1, -.344, -.714), (1, 1.772, 0) and (1, 0,
    // 1.402).
    const double full[3][3] = {{1, -2 * blue * (1 - blue) / green, -2 * red * (1 - red) / green},
                               {1, 2 * (1 - blue), 0},
                               {1, 0, 2 * (1 - red)}};
    for (int i = 0; i < 9; ++i) {
      const double weight = full[i / 3][i % 3];
      EXPECT_NEAR(table.matrices[code + 1][i / 3][i % 3], weight, 1e-4) << code;
      // Each code has two matrices, the limited-range one first and the full-range one after it.
      // Limited range stretches luma from 219 steps to 255 and colour from 224, so 1.402 becomes
      // about 1.596.
      EXPECT_NEAR(table.matrices[code][i / 3][i % 3], weight * 255 / (i % 3 == 0 ? 219 : 224), 1e-4) << code;
    }
  }

  EXPECT_EQ(api.GetInfo(decoder, kInfoStreamInfo, &table, 360, &written), E_NOT_FOUND);
  // Without a decoder even the front's own id goes to the codec's slot, whose answer for a null
  // handle is E_NOTIMPL.
  EXPECT_EQ(api.GetInfo(nullptr, kInfoYuvMatrices, &table, 360, &written), E_NOTIMPL);
}

TEST_F(Front, LivesUntilTheLastReleaseAndLetsNoExceptionOut) {
  EXPECT_EQ(api.Open(decoder, nullptr), E_OUTOFMEMORY);
  // The count starts at 0 after Create, so two AddRef calls are undone by two releases: the one
  // below, and the fixture's, which must answer 0.
  EXPECT_EQ(api.AddRef(decoder), 1);
  EXPECT_EQ(api.AddRef(decoder), 2);
  EXPECT_EQ(api.Release(decoder), 1);
  EXPECT_EQ(ScriptedHandle::alive, 1);

  EXPECT_EQ(api.Create(nullptr, 0), E_POINTER);
  EXPECT_EQ(api.Release(nullptr), E_POINTER);
  EXPECT_EQ(api.Flush(nullptr, 0), E_POINTER);
}

}  // namespace
}  // namespace quobrin::test
