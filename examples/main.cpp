// quobrin-decode: decodes a video file with Quobrin. player.cpp holds the calls that a host of your own would make.

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "containers.h"
#include "formats.h"
#include "input.h"
#include "picture_writer.h"
#include "player.h"

namespace example {
namespace {

// The decoder names repeat kFormats and the upper limits repeat ParseOptions, so a change there
// has to be made here too.
constexpr const char* kHelp = R"(Usage: quobrin-decode [OPTIONS] INPUT

Decodes an elementary stream (.h264 .m1v .m2v .m4v .h263) or an IVF file. Containers (MP4, Matroska, AVI, ASF,
FLV, RealMedia, MPEG program and transport streams) are refused: take the video out of them first.

  --decoder NAME  h264, h264-baseline, h264-auto, mpeg2, mpeg4, h263, mp43, wmv, rv89, rvg2, vp6
                  or vp8; by default chosen from the extension or the FourCC
  --threads N     decode with N threads, where the decoder can
  --scale MODE    0 full size, 1 half height, 2 half width, 3 both, where the decoder can
  --level N       answer every picture's frame decision with speed level N (0 to 9), skipping none
  --list          print a line per picture: width height chroma_width chroma_height time time_scale
  -o FILE         write the pictures: YUV4MPEG2 if FILE ends in .y4m, otherwise raw Y, U and V planes
  --help          show this text
)";

struct Options {
  std::string input;
  std::string output;
  std::string decoder;
  Settings settings;
  uint32_t level = 0;
  bool list = false;
  bool help = false;
};

// For an unsigned value from_chars accepts no sign, leading space or empty text, and it reports
// overflow. The test of `*end` refuses trailing characters, so "4x" fails; reading it is valid
// because a std::string ends in a zero.
uint32_t ParseNumber(const std::string& option, const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || *end != '\0' || value > max) {
    throw std::runtime_error(option + " takes a number from 0 to " + std::to_string(max));
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Moves `i` on to the option's value, so the loop does not see that word again. The value is
    // taken as it is, even when it starts with a dash.
    const auto value = [&]() -> std::string {
      if (++i == argc) throw std::runtime_error(word + " needs a value");
      return argv[i];
    };
    if (word == "--decoder") {
      options.decoder = value();
    } else if (word == "--threads") {
      options.settings.threads = ParseNumber(word, value(), 32);
    } else if (word == "--scale") {
      options.settings.scaleMode = ParseNumber(word, value(), kScaleHalfBoth);
    } else if (word == "--level") {
      options.level = ParseNumber(word, value(), 9);
    } else if (word == "-o") {
      options.output = value();
    } else if (word == "--list") {
      options.list = true;
    } else if (word == "--help") {
      options.help = true;
    } else if (word.starts_with('-') || !options.input.empty()) {
      // A second input file lands here as well as an unknown option.
      throw std::runtime_error("unexpected argument " + word + "; see --help");
    } else {
      options.input = word;
    }
  }
  if (options.input.empty() && !options.help) throw std::runtime_error("no input file; see --help");
  return options;
}

// The first believable rate among the stream's own and the container's time base.
FrameRate GuessFrameRate(const Player& player, const StreamHeader& header) {
  H264StreamInfo info{};  // The longest form.
  uint32_t written = 0;
  // The status is not looked at: `info` starts zeroed, and a rate of 0/0 fails the test below, as
  // does the empty header of an elementary stream.
  player.api().GetInfo(player.decoder(), kInfoStreamInfo, &info, sizeof info, &written);
  for (const FrameRate rate : {FrameRate{info.common.frameRateNumerator, info.common.frameRateDenominator},
                               FrameRate{header.ticksNumerator, header.ticksDenominator}}) {
    // Whole pictures per second are enough for the test: 30000/1001 gives 29, and the exact
    // fraction is returned. A time base of 1000/1 counts milliseconds rather than pictures and is
    // passed over; if no candidate is left, 25/1 is used.
    const uint32_t perSecond = rate.denominator == 0 ? 0 : rate.numerator / rate.denominator;
    if (perSecond > 1 && perSecond <= 240) return rate;
  }
  return {25, 1};
}

// Failures leave as exceptions, which main turns into a message and exit status 1.
void Decode(const Options& options) {
  std::ifstream file(options.input, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + options.input);
  Input input(file);
  // Read as an elementary stream, a container's own headers would damage the pictures or hide them all.
  if (const std::string container = ContainerOf(input.start()); !container.empty()) {
    throw std::runtime_error(options.input + " is " + container +
                             ", a container: quobrin-decode reads elementary streams and IVF files only");
  }

  const bool named = !options.decoder.empty();
  const Format* format = named ? FindFormat(options.decoder) : GuessFormat(options.input, input.header());
  if (!format)
    throw std::runtime_error(named ? "no decoder is called " + options.decoder : "unknown format; use --decoder");

  // Opened only after the input and the decoder's name have been accepted, because opening empties
  // an existing file.
  std::optional<PictureWriter> writer;
  if (!options.output.empty()) writer.emplace(options.output, *format);

  // Without a level the decoder is not asked to decide at all.
  Settings settings = options.settings;
  uint32_t level = options.level;
  if (level != 0) {
    // The callback reads `level` through this pointer while `player` works, so the variable is
    // declared before `player` and outlives it.
    settings.decisionContext = &level;
    // Only a lambda without captures converts to a plain function pointer, so the level comes in
    // through the context.
    settings.decideFrame = [](void* context, FrameClass, const MediaTimestamp*, uint32_t* skip, uint32_t* level) {
      *skip = 0;
      *level = *static_cast<uint32_t*>(context);
      return QuobrinStatus{S_OK};
    };
  }

  uint64_t pictures = 0;
  FrameRate rate{};
  // The sink may name `player` inside that object's own initializer because it runs only later,
  // from Open, Feed or Drain. The rate is asked for at the first picture, when the decoder has
  // seen the stream's headers, and is then kept for the writer.
  Player player(*format, input.header(), settings, [&](const FrameDescriptor& frame) {
    if (pictures++ == 0) rate = GuessFrameRate(player, input.header());
    if (options.list) {
      std::printf("%d %d %d %d %" PRIu64 " %u\n", frame.widths[0], frame.heights[0], frame.widths[1], frame.heights[1],
                  frame.timestamp.time, frame.timestamp.timeScale);
    }
    if (writer) writer->Write(frame, rate);
  });
  if (const QuobrinStatus status = player.Open(); QUOBRIN_FAILED(status)) {
    char text[64];
    std::snprintf(text, sizeof text, " decoder does not open: status 0x%08X", static_cast<unsigned>(status));
    throw std::runtime_error("the " + std::string(format->name) + text);
  }

  // Feed's status is ignored, so a packet that fails does not end the run; a run without a single
  // picture is caught below.
  for (Packet packet; input.Read(packet);) player.Feed(packet);
  // Pictures can still come out here, so the writer is closed afterwards.
  player.Drain();

  // Reaching the end of the file sets eofbit and failbit but not badbit, so only a real read error
  // counts.
  if (file.bad()) throw std::runtime_error("cannot read " + options.input);
  // An explicit Close lets a failed last write throw, which the stream's destructor would not
  // report.
  if (writer) writer->Close();
  // A refusal counts as an error only if no picture came, since `reportedFlags` gathers the flags
  // of all Decode calls.
  if (pictures == 0 && (player.reportedFlags & kDecodeRefused)) {
    throw std::runtime_error("the " + std::string(format->name) + " decoder does not serve " + options.input);
  }
  if (pictures == 0) throw std::runtime_error("no picture came out of " + options.input);
}

}  // namespace
}  // namespace example

int main(int argc, char** argv) {
  try {
    const example::Options options = example::ParseOptions(argc, argv);
    if (options.help) {
      std::fputs(example::kHelp, stdout);
    } else {
      example::Decode(options);
    }
    return 0;
  } catch (const std::exception& error) {
    // Goes to stderr, so that the lines of --list on stdout stay unmixed.
    std::fprintf(stderr, "quobrin-decode: %s\n", error.what());
    return 1;
  }
}
