// Drives one decoder through the public interface, as a careless host with a hostile stream would.
//
// An input is a file that the example host can read, followed by a Script. QUOBRIN_FUZZ_DECODER names the decoder;
// without it the script chooses.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "player.h"
#include "support/allocation_faults.h"

namespace {

using example::Packet;

// All zeros is a plain run.
struct Script {
  uint8_t decoder;
  uint8_t threads;
  uint8_t scaleMode;
  uint8_t heldPictures;
  uint8_t pieceSize;
  uint8_t failingAllocation;
  uint8_t changedWord;  // Of the decoder's own part of the open record.
  uint8_t changedShift;
  uint8_t changedBits;
  uint8_t decisions[7];  // Used in turn.
  uint8_t actions[16];   // One before each packet, in turn.
};
static_assert(sizeof(Script) == 32, "scripts/fuzz.sh appends this many zeros to the seeds");

// The low four bits of an action byte. Values 11 to 15 have no name here and feed the packet just
// as kFeed does.
enum Action {
  kFeed,
  kFeedWithoutFetching,
  kFeedAsLast,
  kPull,
  kFlush,
  kSetParam,
  kGetInfo,
  kProbe,
  kRescale,
  kReopen,
  kHoldAgain
};

// Larger pictures would only make the runs slow.
constexpr size_t kLargestAllocation = 4 << 20;
// Counts the first plane's samples of fetched pictures. It is compared between decode calls, so
// one round of fetching may pass it.
constexpr int kMaxSamples = 40 << 20;
// An Open may start 64 threads, and under the sanitizer each is slow to start.
constexpr int kMaxReopenings = 4;

// The last two are reserved, and refused.
constexpr uint32_t kIds[] = {kParamDiscontinuity, kInfoBufferState,      kInfoStreamInfo,
                             kInfoExtensionList,  kParamFrameRate,       kParamEngineChoice,
                             0xD0000003,          kInfoDecodeStatistics, 2,
                             0xD0000002};

// Covers only the visible width of each row, since the bytes between width and stride are no part
// of the picture. `y` is a ptrdiff_t so that the product with the stride is not computed in 32
// bits.
uint32_t Checksum(const FrameDescriptor& frame) {
  uint32_t sum = 0;
  for (int plane = 0; plane < 3; ++plane) {
    for (ptrdiff_t y = 0; y < frame.heights[plane]; ++y) {
      const auto* row = reinterpret_cast<const char*>(frame.planes[plane] + y * frame.strides[plane]);
      sum = sum * 31 +
            static_cast<uint32_t>(std::hash<std::string_view>()({row, static_cast<size_t>(frame.widths[plane])}));
    }
  }
  return sum;
}

class FuzzedHost {
 public:
  // A scaleMode of 4 lies beyond kScaleHalfBoth on purpose of the modulus. extraPictures is one
  // more than the number that Fetch keeps: heldPictures 2 announces 3 pictures and keeps 2.
  FuzzedHost(const example::Format& format, const example::StreamHeader& header, const Script& script)
      : script_(script),
        player_(format, header,
                {.threads = 1U + script.threads % 4U,
                 .scaleMode = script.scaleMode % 5U,
                 .extraPictures = 1U + script.heldPictures % 4U,
                 .decideFrame = Decide,
                 .decisionContext = this},
                [](const FrameDescriptor&) {}),
        record_(format.MakeOpenRecord(header, player_.settings())),
        // RealVideo 8/9 answers AddRefFrame and holds nothing.
        addRefHolds_(format.name != "rv89") {
    // The host's own allocations must not fail.
    record_.common.createLock = [](void** lock) { *lock = new (std::malloc(sizeof(std::mutex))) std::mutex; };
    record_.common.destroyLock = [](void** lock) { std::free(*lock); };

    // The 32-bit words behind the common part. A plain OpenRecord has none, and the modulus below
    // would divide by zero.
    const size_t ownWords = (record_.common.size - sizeof(OpenRecord)) / 4;
    if (ownWords == 0) return;
    auto* const words = reinterpret_cast<uint32_t*>(&record_.common + 1);
    // A shift of at most 24 keeps all eight bits inside the word, and changedBits 0 leaves the
    // record as it was. In an Mpeg2OpenRecord with its eight words, changedWord 15 selects index
    // 7, `threads`.
    words[script.changedWord % ownWords] ^= uint32_t{script.changedBits} << script.changedShift % 25;
  }

  // This body runs before player_ is destroyed, so the last checksums are compared while the
  // samples still exist.
  ~FuzzedHost() { ReleaseAllBut(0); }

  void Run(const std::vector<Packet>& packets) {
    player_.Open(record_);  // The other calls must be safe after a failure too.
    if (!player_.decoder()) return;
    for (size_t i = 0; i < packets.size() && samples_ < kMaxSamples; ++i) {
      const uint8_t action = script_.actions[i % std::size(script_.actions)];
      // Action byte 0x34, for example, is kFlush with argument 3, which is kFlushReferences and
      // kFlushInput together.
      Act(static_cast<Action>(action & 15), action >> 4, packets[i]);
    }
    // The empty packet drains the decoder, unless the sample limit has been reached: then Feed
    // makes no call.
    Feed({}, kInputEndOfStream);
  }

 private:
  struct Held {
    FrameDescriptor frame;
    uint32_t checksum;
    // How many ReleaseFrame calls are still owed: one for GetFrame and one for each AddRefFrame
    // that counts.
    int references;
  };

  static QuobrinStatus Decide(void* context, FrameClass, const MediaTimestamp* timestamp, uint32_t* skip,
                              uint32_t* level) {
    auto& host = *static_cast<FuzzedHost*>(context);
    // The low half is the level, up to 15 although the interface ends at 9. A high half of 1 skips
    // the picture, and 2 fails the call if the timestamp is present: 0x13 skips at level 3.
    const uint8_t decision = host.script_.decisions[host.decided_++ % std::size(host.script_.decisions)];
    *level = decision & 15;
    *skip = decision >> 4 == 1;
    return decision >> 4 == 2 && timestamp->present ? E_FAIL : S_OK;
  }

  // Cases that return have dealt with the packet themselves. Those that break go on to feed it
  // normally, so the stream stays whole around the extra call.
  void Act(Action action, uint32_t argument, const Packet& packet) {
    const DecoderInterface& api = player_.api();
    size_t offset = 0;
    switch (action) {
      case kFeedWithoutFetching:
        // One call only: bytes that it leaves unconsumed are lost with `offset`, and finished
        // pictures wait for a later Fetch.
        player_.Decode(packet, offset, 0);
        return;
      case kFeedAsLast:
        return Feed(packet, kInputEndOfStream);
      case kPull:
        return Pull(packet);
      case kFlush:
        api.Flush(player_.decoder(), argument);
        break;
      case kSetParam:
      case kGetInfo:
        Exchange(action, argument, packet);
        break;
      case kProbe:
        Probe(argument, packet);
        break;
      case kRescale:
        player_.settings().scaleMode = argument;
        break;
      case kReopen:
        if (++reopenings_ > kMaxReopenings) break;
        // Close frees the held pictures too, so they must be compared and given back first.
        ReleaseAllBut(0);
        api.Close(player_.decoder());
        player_.Open(record_);
        break;
      case kHoldAgain:
        HoldAgain();
        break;
      default:
        break;
    }
    Feed(packet, 0);
  }

  void Feed(const Packet& packet, uint32_t flags) {
    size_t offset = 0;
    for (bool again = true; again && samples_ < kMaxSamples;) {
      const size_t before = offset;
      const QuobrinStatus status = player_.Decode(packet, offset, flags);
      // Fetch stands first because `||` would otherwise skip it whenever bytes were consumed.
      const bool progressed = Fetch() || offset > before;
      // Without the demand for progress, a decoder that keeps answering DEC_E_NO_FREE_FRAME while
      // giving no picture and taking no byte would loop forever.
      again = progressed && (status == DEC_E_NO_FREE_FRAME || (status == S_OK && offset < packet.bytes.size()));
    }
  }

  void Pull(const Packet& packet) {
    // Outlives the single calls, so that a call repeated after DEC_E_NO_FREE_FRAME reads on where
    // the last one stopped.
    std::span<const uint8_t> rest = packet.bytes;
    const SourceRecord source{
        .size = sizeof source,
        .context = &rest,
        .read =
            [](void* context, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead, ReadDescriptor*) {
              auto& bytes = *static_cast<std::span<const uint8_t>*>(context);
              *bytesRead = static_cast<uint32_t>(std::min<size_t>(capacity, bytes.size()));
              std::copy_n(bytes.begin(), *bytesRead, buffer);
              bytes = bytes.subspan(*bytesRead);
              // Becomes 1 together with the last bytes, which ends the source. Ten bytes read with
              // a capacity of 4 arrive as 4, 4 and 2, with statuses 0, 0 and 1.
              return QuobrinStatus{bytes.empty()};
            },
        .scaleMode = player_.settings().scaleMode};
    uint32_t dropped = 0;
    while (player_.api().DecodeFromSource(player_.decoder(), &source, nullptr, &dropped, nullptr) ==
               DEC_E_NO_FREE_FRAME &&
           Fetch() && samples_ < kMaxSamples) {
    }
    Fetch();
  }

  // The buffer ends where the sanitizer watches.
  void Exchange(Action action, uint32_t argument, const Packet& packet) {
    // Among these are the sizes of a uint32_t, FrameRate, BufferStateInfo, StreamInfo,
    // H264StreamInfo and DecodeStatistics. None may exceed `storage`.
    constexpr uint32_t kSizes[] = {4, 8, 24, 284, 296, 1, 0, 48};
    const uint32_t id = kIds[argument % std::size(kIds)];
    const uint32_t size = kSizes[(argument / 8 + packet.bytes.size()) % std::size(kSizes)];
    uint8_t storage[296] = {};
    uint8_t* const buffer = std::end(storage) - size;
    // Copies from the packet's end backwards: 01 02 03 with size 4 gives 03 02 01 00.
    std::copy_n(packet.bytes.rbegin(), std::min<size_t>(size, packet.bytes.size()), buffer);
    uint32_t written = 0;
    if (action == kSetParam) {
      player_.api().SetParam(player_.decoder(), id, buffer, size);
    } else {
      player_.api().GetInfo(argument == 15 ? nullptr : player_.decoder(), id, buffer, size, &written);
    }
  }

  void Probe(uint32_t argument, const Packet& packet) {
    // The longer record, because H.264 also fills the fields behind `common`.
    H264StreamInfo info{};
    uint32_t score = 0;
    player_.api().Probe(player_.decoder(), packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                        argument % 4, argument < 8 ? u"264" : nullptr, 0, &score, &info.common);
  }

  bool Fetch() {
    bool any = false;
    for (FrameDescriptor frame{}; player_.api().GetFrame(player_.decoder(), 1, &frame) == S_OK; any = true) {
      samples_ += int64_t{frame.widths[0]} * frame.heights[0];
      // There is a free slot: at most three pictures remain after each ReleaseAllBut below, and
      // held_ has four.
      held_[heldCount_++] = {frame, Checksum(frame), 1};
      ReleaseAllBut(script_.heldPictures % 4);
    }
    return any;
  }

  void HoldAgain() {
    if (heldCount_ == 0) return;
    Held& newest = held_[heldCount_ - 1];
    // The count must match what the decoder really holds, or ReleaseAllBut would release and
    // compare a picture that is already gone.
    if (player_.api().AddRefFrame(player_.decoder(), &newest.frame) == S_OK && addRefHolds_) ++newest.references;
  }

  // The oldest go first, and one held twice goes last after its first release. Nothing may have changed them.
  void ReleaseAllBut(size_t kept) {
    // Each round gives back one reference, so the loop ends. With A held twice and B once, keeping
    // none releases A, B, A.
    while (heldCount_ > kept) {
      Held oldest = held_[0];
      if (Checksum(oldest.frame) != oldest.checksum) std::abort();
      player_.api().ReleaseFrame(player_.decoder(), &oldest.frame);
      // Closes the gap and leaves the last slot free for `oldest`, which is a copy because slot 0
      // is overwritten here.
      std::copy(held_ + 1, held_ + heldCount_, held_);
      if (--oldest.references > 0) {
        held_[heldCount_ - 1] = oldest;
      } else {
        --heldCount_;
      }
    }
  }

  const Script script_;
  // Must be declared before record_, whose initializer reads the player's settings.
  example::Player player_;
  example::AnyOpenRecord record_;
  const bool addRefHolds_;
  Held held_[4] = {};
  size_t heldCount_ = 0;
  size_t decided_ = 0;
  int reopenings_ = 0;
  int64_t samples_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(Script)) return 0;
  Script script;
  // The script sits at the end, so the file before it keeps its own offsets.
  size -= sizeof script;
  std::memcpy(&script, data + size, sizeof script);

  static const char* const kName = std::getenv("QUOBRIN_FUZZ_DECODER");
  const auto formats = example::AllFormats();
  const example::Format* format = kName ? example::FindFormat(kName) : &formats[script.decoder % formats.size()];
  if (!format) std::abort();

  std::istringstream file(std::string(data, data + size));
  // Squaring reaches from 1 to 65025 bytes with one script byte, with finer steps among the small
  // sizes.
  example::Input input(file, script.pieceSize == 0 ? 1024 : script.pieceSize * size_t{script.pieceSize});
  std::vector<Packet> packets;
  // Copies are exactly as long as their bytes, so that the sanitizer sees any read beyond them.
  for (Packet packet; input.Read(packet);) packets.push_back(packet);

  FuzzedHost host(*format, input.header(), script);
  // Declared after the input is read and the host is built, and destroyed before the host. The
  // ordinal runs from -128 to 127, and a script of zeros gives -128.
  const quobrin::test::AllocationFaults faults(
      {.failingOrdinal = script.failingAllocation - 128, .largestSize = kLargestAllocation});
  host.Run(packets);
  return 0;
}
