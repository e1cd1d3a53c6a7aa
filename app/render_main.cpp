// embers-render: runs the effect without a window and writes the frames it
// presents to a file or to standard output.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless.h"
#include "run.h"

namespace {

constexpr char kUsage[] =
    "Usage: embers-render PICTURE -o OUTPUT [--format raw] [--seed N]\n"
    "Runs the embers effect on PICTURE (a 320x200 BMP with 8 bits per pixel)\n"
    "without a window and writes every frame it presents to OUTPUT.\n"
    "\n"
    "  -o, --output FILE   where to write the frames; - for standard output\n"
    "  -f, --format raw    64000 palette indices per frame, 3150 frames, no timing\n"
    "                      (the default for any OUTPUT)\n"
    "  -s, --seed N        seed the random source with N (0 to 4294967295)\n"
    "                      instead of the clock, for a reproducible run\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the effect ran, 1 when the picture was rejected or\n"
    "the output could not be written, 2 on bad usage.\n";

// Prints the message and returns 2, so a caller in main can report bad usage and leave with a
// single return statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "embers-render: %s\nTry 'embers-render --help' for more information.\n",
               message.c_str());
  return 2;
}

// The first character must be a digit because strtoull itself would skip leading blanks and accept
// a sign, turning "-1" into a huge number. On failure seed keeps its old value.
bool ParseSeed(const char* text, std::uint32_t& seed) {
  if (*text < '0' || *text > '9') return false;
  // strtoull reports overflow through errno but never clears it, so a stale error would reject a
  // good seed.
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  // "4294967295" passes, "4294967296" is over the limit, and "12x" fails because end stops at the
  // x.
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
  seed = static_cast<std::uint32_t>(value);
  return true;
}

struct RawOutput {
  std::FILE* file;
  bool failed;
};

void WriteRawFrame(void* context, const unsigned char* pixels, const DacPalette&) {
  auto* out = static_cast<RawOutput*>(context);
  // After one short write the later frames are dropped, but the effect still runs to its end; main
  // looks at failed afterwards.
  if (!out->failed && std::fwrite(pixels, 1, kScreenSize, out->file) != kScreenSize) out->failed = true;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'}, {"format", required_argument, nullptr, 'f'},
      {"seed", required_argument, nullptr, 's'},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
  const char* output = nullptr;
  std::string format = "raw";
  std::uint32_t seed = 0;
  bool seeded = false;
  // With opterr at 0 and the option string starting with a colon, getopt_long prints nothing
  // itself and returns ':' for a missing value, so the messages below are the ones shown.
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, ":o:f:s:hV", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'o': output = optarg; break;
      case 'f': format = optarg; break;
      case 's':
        if (!ParseSeed(optarg, seed)) return UsageError(std::string("invalid seed '") + optarg + "'");
        seeded = true;
        break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("embers-render %s\n", EMBERS_VERSION); return 0;
      case ':': return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  // getopt_long normally moves operands behind the options, so argv[optind] is the picture even
  // when options follow it.
  if (optind >= argc) return UsageError("no picture given");
  if (argc - optind > 1) return UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'");
  if (output == nullptr) return UsageError("no output given (-o FILE, or -o - for standard output)");
  if (format != "raw") return UsageError("unknown format '" + format + "'");
  const char* picture = argv[optind];

  bool toStdout = std::strcmp(output, "-") == 0;
  // Opening with "wb" empties an existing file, so this waits until the arguments have been
  // checked.
  std::FILE* file = toStdout ? stdout : std::fopen(output, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "embers-render: cannot write '%s': %s\n", output, std::strerror(errno));
    return 1;
  }
  // The sink keeps a pointer to this local, which must therefore outlive RunEmbers.
  RawOutput raw{file, false};
  FrameSink sink;
  sink.context = &raw;
  sink.frame = WriteRawFrame;
  UseHeadlessDisplay(sink);

  int status = RunEmbers(picture, seeded ? seed : ClockSeed());
  if (status != 0) std::fputc('\n', stderr);
  // Output is buffered, so a full disk may show up only on the flush or the close. Standard output
  // is flushed but left open.
  if (std::fflush(file) != 0) raw.failed = true;
  if (!toStdout && std::fclose(file) != 0) raw.failed = true;
  if (raw.failed) {
    std::fprintf(stderr, "embers-render: cannot write '%s': %s\n", output, std::strerror(errno));
    return 1;
  }
  return status;
}
