// embers-prepare: turns any picture, or a line of text, into a picture the
// effect accepts.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "formats/decode.h"
#include "formats/picture_file.h"
#include "formats/prepare.h"
#include "formats/same_file.h"

namespace {

constexpr char kUsage[] =
    "Usage: embers-prepare INPUT -o OUTPUT.bmp [options]\n"
    "   or: embers-prepare --text WORDS -o OUTPUT.bmp [--font FILE] [options]\n"
    "Makes a picture for embers: a 320x200 BMP with 8 bits per pixel whose\n"
    "particles (palette index 0) are the dark pixels of INPUT, or of WORDS\n"
    "rendered in a bold sans-serif font. INPUT is any image SDL2_image reads\n"
    "(PNG, JPEG, GIF, BMP, TGA, WebP, SVG ...).\n"
    "\n"
    "  -o, --output FILE        where to write the picture, replaced whole only\n"
    "                           once it is complete; - for standard output\n"
    "  -t, --text WORDS         render WORDS instead of reading INPUT; a\n"
    "                           newline in WORDS starts a new line\n"
    "      --font FILE          the font for --text (default: a bold sans-serif\n"
    "                           found through fontconfig)\n"
    "      --fit MODE           contain: all of the picture, centred, with a\n"
    "                           margin (the default); cover: fill the screen,\n"
    "                           cropping the overflow; stretch: fill it exactly\n"
    "      --threshold T        0 to 255, or auto (the default: Otsu's method);\n"
    "                           pixels darker than T become particles\n"
    "      --invert             pixels at or above the threshold become the\n"
    "                           particles instead; the margin and transparent\n"
    "                           parts never do\n"
    "      --max-points N       at most N particles, 1 to 4680 (default 4680);\n"
    "                           over that, only the outline of the dark shapes\n"
    "                           is kept, thinned evenly if still too many\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "It reports on standard error how many particles the picture holds and\n"
    "what it did to fit the limit.\n"
    "Exit status: 0 when the picture was written, 1 when the input could not\n"
    "be read, held no particle, the font was missing or the output could not\n"
    "be written, 2 on bad usage.\n";

enum LongOnly { kFont = 256, kFit, kThreshold, kInvert, kMaxPoints };

int UsageError(const std::string& message) {
  std::fprintf(stderr, "embers-prepare: %s\nTry 'embers-prepare --help' for more information.\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "embers-prepare: %s\n", message.c_str());
  return 1;
}

bool ParseNumber(const char* text, long low, long high, int& value) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseFit(const std::string& text, FitMode& fit) {
  if (text == "contain") fit = FitMode::kContain;
  else if (text == "cover") fit = FitMode::kCover;
  else if (text == "stretch") fit = FitMode::kStretch;
  else return false;
  return true;
}

const char* FitName(FitMode fit) {
  switch (fit) {
    case FitMode::kCover: return "cover";
    case FitMode::kStretch: return "stretch";
    default: return "contain";
  }
}

void Report(const std::string& source, const DecodedImage& image, const PrepareOptions& options,
            const PreparedPicture& picture) {
  const PlacedArea& a = picture.placed;
  std::fprintf(stderr, "embers-prepare: %s, %dx%d, fitted (%s) into %dx%d at column %d, row %d\n", source.c_str(),
               image.width, image.height, FitName(options.fit), a.width, a.height, a.x, a.y);
  std::fprintf(stderr, "embers-prepare: threshold %d (%s): %d %s pixels\n", picture.threshold,
               options.threshold == kAutoThreshold ? "auto" : "given", picture.darkPixels,
               options.invert ? "light" : "dark");
  if (picture.outlined)
    std::fprintf(stderr, "embers-prepare: over the limit of %d: kept the outline, %d pixels\n", options.maxPoints,
                 picture.outlinePixels);
  if (picture.thinned)
    std::fprintf(stderr, "embers-prepare: still over the limit: thinned the outline evenly to %d\n", picture.points);
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                    {"text", required_argument, nullptr, 't'},
                                    {"font", required_argument, nullptr, kFont},
                                    {"fit", required_argument, nullptr, kFit},
                                    {"threshold", required_argument, nullptr, kThreshold},
                                    {"invert", no_argument, nullptr, kInvert},
                                    {"max-points", required_argument, nullptr, kMaxPoints},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  const char* output = nullptr;
  const char* text = nullptr;
  const char* font = nullptr;
  PrepareOptions options;
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, ":o:t:hV", kOptions, nullptr)) != -1) {
    switch (opt) {
      case 'o': output = optarg; break;
      case 't': text = optarg; break;
      case kFont: font = optarg; break;
      case kFit:
        if (!ParseFit(optarg, options.fit))
          return UsageError(std::string("invalid fit '") + optarg + "' (contain, cover or stretch)");
        break;
      case kThreshold:
        if (std::string(optarg) == "auto") options.threshold = kAutoThreshold;
        else if (!ParseNumber(optarg, 0, 255, options.threshold))
          return UsageError(std::string("invalid threshold '") + optarg + "' (0 to 255, or auto)");
        break;
      case kInvert: options.invert = true; break;
      case kMaxPoints:
        if (!ParseNumber(optarg, 1, kMaxParticles, options.maxPoints))
          return UsageError(std::string("invalid maximum of points '") + optarg + "' (1 to " +
                            std::to_string(kMaxParticles) + ")");
        break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("embers-prepare %s\n", EMBERS_VERSION); return 0;
      case ':': return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  int inputs = argc - optind;
  if (text == nullptr && inputs == 0) return UsageError("no input given (a picture, or --text WORDS)");
  if (text != nullptr && inputs > 0)
    return UsageError(std::string("both --text and a picture given ('") + argv[optind] + "')");
  if (inputs > 1) return UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'");
  if (text != nullptr && *text == '\0') return UsageError("--text needs words");
  if (font != nullptr && text == nullptr) return UsageError("--font is only for --text");
  if (output == nullptr) return UsageError("no output given (-o FILE)");
  // Writing over an input would destroy it.
  const char* inputPicture = text == nullptr ? argv[optind] : nullptr;
  for (const auto& [input, what] : {std::pair{inputPicture, "picture"}, std::pair{font, "font"}}) {
    if (input != nullptr && IsSameFile(output, input)) {
      std::string name = std::string(output) == "-" ? "standard output" : std::string("the output '") + output + "'";
      return UsageError(name + " is the " + what + " '" + input + "' itself");
    }
  }

  DecodedImage image;
  std::string error;
  std::string source;
  if (text != nullptr) {
    std::string fontPath = font != nullptr ? font : "";
    if (fontPath.empty() && !FindDefaultFont(fontPath, error)) return Failure(error);
    if (!RenderText(text, fontPath, image, error)) return Failure(error);
    std::string shown = text;  // on one line, as it would be typed
    for (std::size_t at = 0; (at = shown.find('\n', at)) != std::string::npos; at += 2) shown.replace(at, 1, "\\n");
    source = "text '" + shown + "' in " + fontPath;
  } else {
    source = argv[optind];
    if (!DecodeImageFile(source, image, error)) return Failure("cannot read '" + source + "': " + error);
  }

  PreparedPicture picture;
  if (!PreparePixels(image.width, image.height, image.rgba.data(), image.rgba.size(), options, picture, error))
    return Failure(source + ": " + error);
  Report(source, image, options, picture);
  if (!WritePictureFile(output, EncodePictureBmp(picture.marks), error)) return Failure(error);
  std::fprintf(stderr, "embers-prepare: wrote %s: %d particles\n",
               std::string(output) == "-" ? "standard output" : output, picture.points);
  return 0;
}
