// embers-render: runs the effect without a window and records what it
// presents as a GIF, PNG stills, a video, rgb24 or raw frames.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "cli/program_main.h"
#include "cli/quoted_name.h"
#include "cli/usage.h"
#include "core/limits.h"
#include "core/run.h"
#include "files/live_files.h"
#include "recorder/picture_bytes.h"
#include "recorder/plan.h"
#include "recorder/progress.h"
#include "recorder/recorder.h"
#include "recorder/size_budget.h"

namespace {

// Printed with fputs and not used as a printf format, so the %04d in it reaches the reader as it
// stands. The numbers are literals: a change to a constant such as kVideoDefaultFps (70) or
// kPngSequenceSize (640x480) has to be repeated here.
constexpr char kUsage[] =
    "Usage: embers-render PICTURE -o OUTPUT [--format gif|png|mp4|rgb24|raw] [--seed N]\n"
    "                     [--fps F] [--frame K] [--loop N] [--size WxH] [--max-size SIZE]\n"
    "                     [--from T] [--to T] [--any-picture] [-q]\n"
    "Runs the embers effect on PICTURE (a 320x200 BMP with 8 bits per pixel)\n"
    "without a window and records it. Time-based formats follow the run's own\n"
    "clock, so a recording lasts as long as the effect does in the window.\n"
    "\n"
    "  -o, --output FILE   where to write; - for standard output (raw, rgb24, gif,\n"
    "                      or png with --frame), which must not be a terminal\n"
    "  -f, --format NAME   the format; else OUTPUT's extension chooses it (.gif, .png,\n"
    "                      .mp4/.m4v/.webm/.mkv, .rgb24/.rgb, .raw; - is raw), and\n"
    "                      any other name needs --format\n"
    "      gif             animated GIF, looping, 35 frames per second, 320x240 by\n"
    "                      default\n"
    "      png             with --frame K, that presented frame as a paletted PNG,\n"
    "                      1600x1200 by default; with an OUTPUT holding a frame number\n"
    "                      (frames/%04d.png), every frame at --fps (default 70),\n"
    "                      numbered from 0, 640x480 by default\n"
    "      mp4             video encoded by the ffmpeg program (H.264 in .mp4 or .mkv,\n"
    "                      VP9 in .webm), --fps default 70, 640x400 with pixels\n"
    "                      tagged 5:6 so that players show it at 4:3\n"
    "      rgb24           192000 bytes per frame (320x200, red green blue), --fps\n"
    "                      default 70\n"
    "      raw             64000 palette indices per presented frame, 3150 frames,\n"
    "                      no timing\n"
    "  -s, --seed N        seed the random source with N (0 to 4294967295) instead\n"
    "                      of the clock, for a reproducible run\n"
    "      --fps F         frames per second of gif (at most 50), png frames, mp4, rgb24;\n"
    "                      like every number here, in decimal\n"
    "      --frame K       the presented frame for png, counting from 0 (0 to 3149)\n"
    "      --loop N        gif: repeats after the first showing, 0 for ever (default)\n"
    "      --size WxH      gif, png and video: a 4:3 size from 320x240 to 1600x1200,\n"
    "                      each pixel copied to the nearest (no new colours; at\n"
    "                      1600x1200 exactly 5x6 copies), or 320x200 for the frame as\n"
    "                      stored; video takes even sizes, in square pixels\n"
    "      --max-size SIZE gif and video: at most SIZE bytes (10M is 10,000,000, 10MiB\n"
    "                      10,485,760; k, M, G, KiB, MiB, GiB); a GIF gives up exact\n"
    "                      colours first (lossy), then size, then frames per second,\n"
    "                      and says what it chose; a video takes the bitrate that\n"
    "                      fits; one that cannot fit is exit status 1, nothing written\n"
    "      --from T        record from T: seconds on the run's clock (29.5), or the\n"
    "                      start of a part of the run: swirl (0), scatter (12.84),\n"
    "                      return (29.96) or fade (44.23); raw keeps the frames\n"
    "                      presented from then on\n"
    "      --to T          record up to T, in the same way, or end (47.23, the default)\n"
    "      --any-picture   turn a PICTURE that is not such a BMP (a photo, a drawing,\n"
    "                      any size or depth) into one, as embers-prepare does with\n"
    "                      its defaults, and say so\n"
    "  -q, --quiet         no seed line, and on a terminal no progress bar and no\n"
    "                      closing line naming what was written\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "The seed used is printed on standard error (unless -q), so that a run can be\n"
    "made again with --seed. A file is replaced only once it is complete.\n"
    "\n"
    "Exit status: 0 when the recording was written, 1 when the picture was rejected,\n"
    "the output could not be written or the recording was interrupted (Ctrl+C,\n"
    "SIGTERM, SIGHUP), 2 on bad usage.\n";

// Gives back the exit status, so a check in Main can report and leave in one return statement.
int UsageError(const std::string& message) { return ReportUsageError("embers-render", message); }

// Every format is binary, which on a terminal only garbles the screen: for
// standard output, or an output that names a terminal (/dev/tty, /dev/stdout).
bool IsTerminal(const std::string& output) {
  // Standard output is already open, so its descriptor is asked directly; "-" is no path to look
  // up.
  if (output == "-") return isatty(STDOUT_FILENO) == 1;
  struct stat info {};
  // An output that does not exist yet fails stat and counts as no terminal. Ordinary files, FIFOs
  // and directories are turned away here too, so the open below touches nothing but a character
  // device.
  if (stat(output.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the process,
  // and O_NONBLOCK keeps the open from waiting for a device to become ready.
  int fd = open(output.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

// The values start at 256, above every single-character option, so that in Main's switch none of
// them can coincide with a letter such as 'o' or with the ':' that getopt_long returns.
enum LongOnly { kFps = 256, kFrame, kLoop, kSize, kMaxSize, kFrom, kTo, kAnyPicture };

// Ctrl+C, SIGTERM, a closed terminal and the other requests to end
// (kInterruptSignals) end a recording with a message and status 1. The
// handler of the files being written removes them first and then hands
// the signal on to this one.
char interruptedMessage[512];
// Message and length are filled in before the handler is installed: composing a string inside a
// signal handler could allocate memory, which is not async-signal-safe. The handler then has
// nothing to do but write the finished bytes.
std::size_t interruptedLength = 0;

// Runs as a signal handler, so it keeps to write, _exit and the flag behind ProgressBarOnLine;
// stdio could be in the middle of a call when the signal arrives.
void ExitInterrupted(int) {
  // The message starts a line of its own, below the bar.
  if (ProgressBarOnLine() && write(STDERR_FILENO, "\n", 1) < 0) _exit(1);
  if (write(STDERR_FILENO, interruptedMessage, interruptedLength) < 0) {
    // Nothing more can be said.
  }
  // _exit and not exit: flushing stdio buffers and running static destructors is not
  // async-signal-safe and could hang on a lock held by the interrupted code.
  _exit(1);
}

// Must prepare the text first and install the handlers second, since a signal may arrive as soon
// as the first handler is in place.
void ExitOneOnInterrupt(const std::string& output) {
  std::string text = output == "-"
                         ? "embers-render: interrupted; the recording was not finished\n"
                         : "embers-render: interrupted; the recording to " + QuotedName(output) + " was not finished\n";
  // A text longer than the 512 bytes is cut to fit. No terminating null is stored, because the
  // handler passes the length to write.
  interruptedLength = std::min(text.size(), sizeof interruptedMessage);
  std::memcpy(interruptedMessage, text.data(), interruptedLength);
  for (int signal : kInterruptSignals) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = ExitInterrupted;
    sigemptyset(&action.sa_mask);
    // Asks for the present action without changing it, so that a signal the process was started to
    // ignore is not caught even for a moment.
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);  // nohup stays in force
  }
}

// Works in stages that depend on each other: options are parsed, PlanRecording checks them
// together, the output is tested for a terminal, the picture is taken, and then the recording
// runs. Usage errors thus surface before a picture is read, which matters for a pipe that can be
// read once.
int Main(int argc, char** argv) {
  // A reader that goes away (embers-render -o - | head) is a write error to
  // report, not a signal to die of, up to the last flush at exit.
  std::signal(SIGPIPE, SIG_IGN);
  // The null flag pointers make getopt_long return the last column, and the all-zero row ends the
  // table. Unambiguous abbreviations work as well, so a new name can make one ambiguous: --fra
  // means --frame today, while --fr could also be --from.
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},   {"format", required_argument, nullptr, 'f'},
      {"seed", required_argument, nullptr, 's'},     {"fps", required_argument, nullptr, kFps},
      {"frame", required_argument, nullptr, kFrame}, {"loop", required_argument, nullptr, kLoop},
      {"size", required_argument, nullptr, kSize},   {"max-size", required_argument, nullptr, kMaxSize},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},           {"version", no_argument, nullptr, 'V'},
      {"from", required_argument, nullptr, kFrom},   {"to", required_argument, nullptr, kTo},
      {"any-picture", no_argument, nullptr, kAnyPicture},
      {nullptr, 0, nullptr, 0}};
  RecordOptions options;
  // haveOutput tells a missing -o from an empty name, which get different messages. seeded is
  // needed because 0 is a valid seed, so no value of options.seed can mean that none was given.
  bool haveOutput = false, seeded = false;
  std::string error;
  // Silences getopt_long's own messages, so that errors are worded by UsageError alone.
  opterr = 0;
  int opt;
  // The leading colon makes a missing value come back as ':' and not as '?', which keeps it apart
  // from an unknown option. GNU getopt_long moves other arguments behind the options, so PICTURE
  // may stand before them.
  while ((opt = getopt_long(argc, argv, ":o:f:s:qhV", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'o':
        options.output = optarg;
        haveOutput = true;
        break;
      case 'f': options.format = optarg; break;
      case 's':
        if (!ReadWholeOption("seed", optarg, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), options.seed,
                             error))
          return UsageError(error);
        seeded = true;
        break;
      case kFps:
        // Nothing but the number's form is settled here. The upper limit depends on the format,
        // which may be given later on the command line, so PlanRecording checks the range.
        if (!ParseDecimalNumber(optarg, options.fps))
          return UsageError(InvalidValue("frame rate", optarg, "a decimal number such as 35 or 23.976"));
        break;
      case kFrame:
        // Frames count from 0, so the last one is kEffectFrames - 1, which is 3149 for 3150
        // frames.
        if (!ReadWholeOption("frame", optarg, 0L, long{kEffectFrames - 1}, options.frame, error)) return UsageError(error);
        break;
      case kLoop:
        // 65535 is the most that the 16-bit loop count of an animated GIF can hold.
        if (!ReadWholeOption("loop count", optarg, 0L, 65535L, options.loop, error)) return UsageError(error);
        break;
      case kSize:
        // The bound of 99999 is loose on purpose of parsing alone: which sizes are allowed, and
        // for which format, is decided in PlanSize.
        if (!ParseDimensions(optarg, 99999, options.size.width, options.size.height)) {
          return UsageError(InvalidValue("size", optarg, "WIDTHxHEIGHT, such as 640x480"));
        }
        break;
      case kMaxSize:
        if (!ParseByteSize(optarg, options.maxSize)) {
          return UsageError(InvalidValue("size budget", optarg, "bytes, such as 10M, 9.5MiB or 500k"));
        }
        break;
      // Both ends stay text until PlanStretch, which takes names such as scatter as well as
      // seconds.
      case kFrom: options.from = optarg; break;
      case kTo: options.to = optarg; break;
      case kAnyPicture: options.anyPicture = true; break;
      case 'q': options.quiet = true; break;
      // Help and version act as soon as they are reached: errors in earlier options still win,
      // while later ones, and a missing picture or output, no longer count.
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("embers-render %s\n", EMBERS_VERSION); return 0;
      // getopt_long has already stepped past the option that lacks its value, hence the - 1.
      case ':': return UsageError(OptionNeedsValue(argv[optind - 1]));
      default: return UsageError(UnknownOption(argv[optind - 1]));
    }
  }
  if (optind >= argc) return UsageError("no picture given");
  if (argc - optind > 1) return UsageError(UnexpectedArgument(argv[optind + 1]));
  if (!haveOutput) return UsageError("no output given (-o FILE, or -o - for standard output)");
  if (options.output.empty()) return UsageError("empty output name");
  options.picture = argv[optind];

  RecordPlan plan;
  std::string usageError;
  if (!PlanRecording(options, plan, usageError)) return UsageError(usageError);
  // Comes after the plan, so that a combination refused anyway, such as video to standard output,
  // gets its own message and not this one.
  if (IsTerminal(options.output)) {
    return UsageError((options.output == "-" ? std::string("standard output") : QuotedName(options.output)) +
                      " is a terminal and the recording is binary: write it to a file or a pipe");
  }
  // Declared here because options keeps a pointer to it: the bytes have to outlive the recording
  // that Main starts at its end.
  std::vector<unsigned char> pictureBytes;
  PictureUse use = PictureUse::kByName;
  if (!TakePicture(options.picture, options.anyPicture, pictureBytes, use, error)) {
    std::fprintf(stderr, "embers-render: cannot read %s: %s\n", QuotedName(options.picture).c_str(), error.c_str());
    return 1;
  }
  // With kByName the pointer stays null, which tells the run to open the picture by its name.
  if (use != PictureUse::kByName) options.pictureBytes = &pictureBytes;
  if (use == PictureUse::kConverted && !options.quiet) {
    std::fprintf(stderr, "embers-render: %s converted as embers-prepare converts it by default\n",
                 QuotedName(options.picture).c_str());
  }
  // Settled once, before the recording is started, so that a size budget that needs several tries
  // starts them all from the same options.seed.
  if (!seeded) options.seed = ClockSeed();
  // Has to precede the writing of files: their handler passes a signal on to the one it found
  // installed, which must be this one.
  ExitOneOnInterrupt(options.output);
  // A maxSize of 0 means that no budget was asked for.
  return options.maxSize > 0 ? RecordWithinBudget(options, plan) : Record(options, plan);
}

}  // namespace

int main(int argc, char** argv) { return RunProgramMain("embers-render", Main, argc, argv); }
