// embers-prepare: turns any picture, or a line of text, into a picture the
// effect accepts.
#include <getopt.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "cli/program_main.h"
#include "cli/quoted_name.h"
#include "cli/standard_streams.h"
#include "cli/usage.h"
#include "convert/convert.h"
#include "convert/picture_file.h"
#include "decode/decode.h"
#include "files/same_file.h"
#include "prepare/link.h"
#include "prepare/report.h"

namespace {

// The limits are typed out in this text, so a change to kMaxTextCharacters or kMaxTextLines has to
// be made here as well.
constexpr char kUsage[] =
    "Usage: embers-prepare INPUT -o OUTPUT.bmp [options]\n"
    "   or: embers-prepare --text WORDS -o OUTPUT.bmp [--font FILE] [options]\n"
    "   or: embers-prepare --link URL -o OUTPUT.bmp\n"
    "Makes a picture for embers: a 320x200 BMP with 8 bits per pixel whose\n"
    "particles (palette index 0) are the dark pixels of INPUT, or of WORDS\n"
    "rendered in a bold sans-serif font. INPUT is a picture in PNG, JPEG, GIF,\n"
    "BMP, WebP, TIFF, QOI, SVG or TGA (told by its name, .tga); each is\n"
    "decoded in a separate process under limits, and one whose header claims\n"
    "more than 67108864 pixels (8192 x 8192) is refused.\n"
    "\n"
    "  -o, --output FILE        where to write the picture, replaced whole only\n"
    "                           once it is complete; - for standard output\n"
    "  -t, --text WORDS         render WORDS instead of reading INPUT (at most\n"
    "                           300 characters and 20 lines), in as many lines\n"
    "                           as make the letters largest, a word too long\n"
    "                           to read on one line broken where a line is\n"
    "                           full; a newline, or \\n typed as two\n"
    "                           characters, starts a new line\n"
    "      --font FILE          the font for --text (default: a bold sans-serif\n"
    "                           found through fontconfig); characters it lacks\n"
    "                           come from a font fontconfig finds that has them\n"
    "      --allow-missing      draw characters that no font has as the font's\n"
    "                           box instead of failing\n"
    "      --fit MODE           contain: all of the picture, centred, with a\n"
    "                           margin (the default); cover: fill the screen,\n"
    "                           cropping the overflow; stretch: fill it exactly\n"
    "      --threshold T        0 to 255, or auto (the default: Otsu's method);\n"
    "                           pixels darker than T become particles\n"
    "      --invert             pixels at or above the threshold become the\n"
    "                           particles instead; the margin and transparent\n"
    "                           parts never do. Under --threshold auto this is\n"
    "                           chosen by itself for a light shape on a mostly\n"
    "                           dark border or on transparency\n"
    "      --no-invert          the dark pixels, whatever the picture\n"
    "      --max-points N       at most N particles, 1 to 4680 (default 4680)\n"
    "      --style STYLE        how a picture with more particle pixels than\n"
    "                           that keeps within the limit: outline (its\n"
    "                           outline, thinned evenly if still too many),\n"
    "                           fill (the outline, and the inside filled evenly\n"
    "                           with the points left), stipple (points as\n"
    "                           dense as the picture is dark, for photos), or\n"
    "                           auto (the default: stipple for a picture of\n"
    "                           many tones, else fill, or outline when the\n"
    "                           outline alone is over the limit)\n"
    "      --rare-formats       also read XPM, XCF, PCX, LBM, PNM, XV, ICO and\n"
    "                           CUR, whose decoders are less tried\n"
    "      --force-name         write the BMP under an OUTPUT whose extension\n"
    "                           is not .bmp (refused without it)\n"
    "      --link URL           the picture of a link from the web page (its Copy\n"
    "                           link or Share link), whose particles it holds\n"
    "                           exactly; the link's seed is printed on standard\n"
    "                           output, for embers-render --seed\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "It reports on standard error how many particles the picture holds, which\n"
    "pixels it took and what it did to fit the limit, and why.\n"
    "Exit status: 0 when the picture was written, 1 when the input could not\n"
    "be read (or decoding it failed, crashed or ran out of time or memory),\n"
    "the link was cut short or altered, held no particle, a character had no\n"
    "font, the font was missing or the output could not be written, 2 on bad\n"
    "usage.\n";

// Both limits are applied after Unescape: a typed \n counts as one character and begins one more
// line.
constexpr std::size_t kMaxTextCharacters = 300;
constexpr std::size_t kMaxTextLines = 20;

// Codes for options without a short letter. They start at 256, above any character code, so none
// can collide with 'o' or 't' in the switch. The order matters too: ParseArguments takes
// everything from kFit to kStyle for a conversion option, so a new one of that sort belongs
// between those two and any other outside them.
enum LongOnly {
  kFont = 256,
  kFit,
  kThreshold,
  kInvert,
  kNoInvert,
  kMaxPoints,
  kStyle,
  kRare,
  kAllowMissing,
  kForceName,
  kLink
};

// Its result is handed up as the exit status, so it must not be negative: OutputRefusal and
// ParseArguments use -1 for "go on".
int UsageError(const std::string& message) { return ReportUsageError("embers-prepare", message); }

// Returns the status for trouble with the input or the output, so that a caller can report and
// leave in one return statement. Bad usage goes through UsageError instead.
int Failure(const std::string& message) {
  std::fprintf(stderr, "embers-prepare: %s\n", message.c_str());
  return 1;
}

// Only the exact lower-case words match; on false, fit keeps the value it had.
bool ParseFit(const std::string& text, FitMode& fit) {
  if (text == "contain") fit = FitMode::kContain;
  else if (text == "cover") fit = FitMode::kCover;
  else if (text == "stretch") fit = FitMode::kStretch;
  else return false;
  return true;
}

// Matches as strictly as ParseFit and likewise leaves style alone on false.
bool ParseStyle(const std::string& text, Style& style) {
  if (text == "auto") style = Style::kAuto;
  else if (text == "outline") style = Style::kOutline;
  else if (text == "fill") style = Style::kFill;
  else if (text == "stipple") style = Style::kStipple;
  else return false;
  return true;
}

// Whether the output's name says BMP, or says nothing: "-", no extension in
// its last component (a leading dot starts a hidden name, not an
// extension), or .bmp in any case.
bool NamesABmp(const std::string& name) {
  // Where the last component begins, so that a dot in a directory's name is not taken for an
  // extension: in "a.b/pic" start is 4 and the last dot is at 1, which counts as no extension.
  std::size_t start = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
  std::size_t dot = name.rfind('.');
  // A dot at start itself is the leading dot of a hidden name, as in "dir/.cache", where both are
  // 4. A name that ends in a dot gets past this line with an empty extension and is turned down
  // below.
  if (name == "-" || dot == std::string::npos || dot <= start) return true;
  std::string extension = name.substr(dot + 1);
  // Folds A to Z by hand, so the result does not depend on the locale: "BMP" and "Bmp" both become
  // "bmp".
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "bmp";
}

// The words as typed: "\n" (two characters) is a line break, "\\" a
// backslash.
std::string Unescape(const std::string& typed) {
  std::string words;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // A backslash before any other character, or at the very end, is kept as it is, so "C:\temp"
    // comes through unchanged.
    if (typed[i] == '\\' && i + 1 < typed.size() && (typed[i + 1] == 'n' || typed[i + 1] == '\\')) {
      // Stepping over the second character here keeps it from starting a pair of its own: a typed
      // \\n gives one backslash and the letter n, not a line break.
      words += typed[++i] == 'n' ? '\n' : '\\';
    } else {
      words += typed[i];
    }
  }
  return words;
}

// Why the words are too much to draw, or an empty string.
std::string TextRefusal(const std::string& words) {
  // Lines start at one because words without a break are still a line; a break at the very end
  // therefore counts one more.
  std::size_t characters = 0, lines = 1;
  for (char c : words) {
    // Counts each byte except UTF-8 continuation bytes (binary 10xxxxxx), which makes it a count
    // of code points: "é" is C3 A9 and adds 1. A line break is counted as a character too.
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    lines += c == '\n';
  }
  if (lines > kMaxTextLines)
    return "--text of " + std::to_string(lines) + " lines is too long (at most " + std::to_string(kMaxTextLines) + ")";
  if (characters > kMaxTextCharacters)
    return "--text of " + std::to_string(characters) + " characters is too long (at most " +
           std::to_string(kMaxTextCharacters) + ")";
  return "";
}

// What the command line asked for. The pointers lead into argv, so nothing here is freed, and null
// means not given; an option given twice keeps its last value. After ParseArguments returns -1,
// exactly one of link, text and input is set, which Prepare and Main rely on.
struct Arguments {
  const char* output = nullptr;
  const char* text = nullptr;
  const char* font = nullptr;
  const char* input = nullptr;
  const char* link = nullptr;
  bool conversionOption = false;  // one was given, which a link has no use for
  bool allowMissing = false;
  bool forceName = false;
  ConvertOptions options;
  DecodeOptions decode;
};

// A usage error's exit status when the output is missing or not named as
// a BMP; -1 when it is fine.
int OutputRefusal(const Arguments& args) {
  // Tested first because NamesABmp takes a std::string, which must not be made from a null
  // pointer.
  if (args.output == nullptr) return UsageError("no output given (-o FILE)");
  if (!args.forceName && !NamesABmp(args.output))
    return UsageError("the name '" + Head(args.output) +
                      "' is not a .bmp, and embers-prepare writes a BMP: name it .bmp, or give --force-name");
  return -1;
}

// Reads the command line into args; a usage error's exit status otherwise,
// or 0 after --help or --version (-1: go on).
int ParseArguments(int argc, char** argv, Arguments& args) {
  // Each flag pointer is null, so getopt_long returns the last field; long names with a letter
  // there share the case of their short form. The entry of zeros ends the table.
  static const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                                    {"text", required_argument, nullptr, 't'},
                                    {"font", required_argument, nullptr, kFont},
                                    {"allow-missing", no_argument, nullptr, kAllowMissing},
                                    {"fit", required_argument, nullptr, kFit},
                                    {"threshold", required_argument, nullptr, kThreshold},
                                    {"invert", no_argument, nullptr, kInvert},
                                    {"no-invert", no_argument, nullptr, kNoInvert},
                                    {"max-points", required_argument, nullptr, kMaxPoints},
                                    {"style", required_argument, nullptr, kStyle},
                                    {"rare-formats", no_argument, nullptr, kRare},
                                    {"force-name", no_argument, nullptr, kForceName},
                                    {"link", required_argument, nullptr, kLink},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  ConvertOptions& options = args.options;
  // Kept apart until the whole line is read, so that giving both is noticed in whichever order
  // they come.
  bool invert = false, noInvert = false;
  // Silences getopt's own messages. Together with the colon that opens the option string, which
  // makes a missing value come back as ':' instead of '?', it leaves the wording of errors to
  // UsageError.
  opterr = 0;
  int opt;
  while ((opt = getopt_long(argc, argv, ":o:t:hV", kOptions, nullptr)) != -1) {
    // For messages only; the cases parse or store optarg itself, which is null for an option that
    // takes no value.
    std::string value = optarg != nullptr ? Shortened(optarg) : "";
    // The range is 257 (kFit) to 262 (kStyle). Letters such as 'o' (111) lie below it, and so does
    // kFont (256); --font, --allow-missing and --rare-formats have tests of their own further
    // down.
    args.conversionOption |= opt >= kFit && opt <= kStyle;
    switch (opt) {
      case 'o': args.output = optarg; break;
      case 't': args.text = optarg; break;
      case kFont: args.font = optarg; break;
      case kAllowMissing: args.allowMissing = true; break;
      case kFit:
        if (!ParseFit(optarg, options.fit))
          return UsageError(InvalidValue("fit", value, "contain, cover or stretch"));
        break;
      case kThreshold:
        // The word is tried before the number, and both results go into the same field, with
        // kAutoThreshold marking the automatic choice.
        if (std::string(optarg) == "auto") options.threshold = kAutoThreshold;
        else if (!ParseWholeNumber(optarg, 0, 255, options.threshold))
          return UsageError(InvalidValue("threshold", value, RangeText(0, 255) + ", or auto"));
        break;
      case kInvert: invert = true; break;
      case kNoInvert: noInvert = true; break;
      case kMaxPoints:
        if (!ParseWholeNumber(optarg, 1, kMaxParticles, options.maxPoints))
          return UsageError(InvalidValue("maximum of points", value, RangeText(1, kMaxParticles)));
        break;
      case kStyle:
        if (!ParseStyle(optarg, options.style))
          return UsageError(InvalidValue("style", value, "auto, outline, fill or stipple"));
        break;
      case kRare: args.decode.rareFormats = true; break;
      case kForceName: args.forceName = true; break;
      case kLink: args.link = optarg; break;
      // Leaves at once with status 0, so nothing after --help is looked at, while a bad value
      // before it has already ended the parse.
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("embers-prepare %s\n", EMBERS_VERSION); return 0;
      // A value can only be missing at the end of the command line, so the option that lacks it is
      // the last word getopt took.
      case ':': return UsageError(OptionNeedsValue(Shortened(argv[optind - 1])));
      default: return UsageError(UnknownOption(Shortened(argv[optind - 1])));
    }
  }
  int inputs = argc - optind;
  // A link is settled entirely in this branch. It reads no file, so the comparison of the output
  // with the inputs further down has nothing to do for it.
  if (args.link != nullptr) {
    if (args.text != nullptr) return UsageError("both --link and --text given");
    if (inputs > 0) return UsageError("both --link and a picture given ('" + Head(argv[optind]) + "')");
    if (args.conversionOption || args.font != nullptr || args.allowMissing || args.decode.rareFormats)
      return UsageError("--link holds its particles as they are: no conversion option goes with it");
    return OutputRefusal(args);
  }
  if (args.text == nullptr && inputs == 0) return UsageError("no input given (a picture, or --text WORDS)");
  if (args.text != nullptr && inputs > 0)
    return UsageError("both --text and a picture given ('" + Head(argv[optind]) + "')");
  // The first plain argument is the picture, so the second is the one to name as unexpected.
  if (inputs > 1) return UsageError(UnexpectedArgument(Shortened(argv[optind + 1])));
  // Catches only an empty argument; words made of spaces alone go on to be rendered.
  if (args.text != nullptr && *args.text == '\0') return UsageError("--text needs words");
  if (args.font != nullptr && args.text == nullptr) return UsageError("--font is only for --text");
  if (args.allowMissing && args.text == nullptr) return UsageError("--allow-missing is only for --text");
  if (args.decode.rareFormats && args.text != nullptr) return UsageError("--rare-formats is only for a picture");
  if (invert && noInvert) return UsageError("both --invert and --no-invert given");
  // Has to come before the loop below, which hands args.output to IsSameFile and builds a string
  // from it: past this line it is not null.
  if (int refused = OutputRefusal(args); refused >= 0) return refused;
  // With neither flag the choice is left to the conversion; both at once were refused above.
  options.polarity = invert ? Polarity::kLight : noInvert ? Polarity::kDark : Polarity::kAuto;
  // At most one plain argument is left here. With --text there is none, and input stays null,
  // which is how the later code tells the two apart.
  if (inputs == 1) args.input = argv[optind];
  // Writing over an input would destroy it.
  for (const auto& [input, what] : {std::pair{args.input, "picture"}, std::pair{args.font, "font"}}) {
    // Either may be null: the picture when --text is used, the font when none was named.
    if (input != nullptr && IsSameFile(args.output, input)) {
      std::string name = std::string(args.output) == "-" ? "standard output" : "the output " + QuotedName(args.output);
      return UsageError(name + " is the " + what + " " + QuotedName(input) + " itself");
    }
  }
  return -1;
}

// Writes the link's picture and says its seed: on standard output alone
// (for a script to take) unless the picture goes there.
int PrepareLink(const Arguments& args) {
  LinkedRun run;
  std::string error;
  // The link is decoded in full before the output is touched, so a damaged one leaves an existing
  // file as it was.
  if (!ReadLink(args.link, run, error)) return Failure("cannot read the link: " + error);
  // Written before the seed is printed, so a script that reads the seed from standard output gets
  // one only when its picture was written.
  if (!WritePictureFile(args.output, EncodePictureBmp(run.marks), error)) return Failure(error);
  bool toStdout = std::string(args.output) == "-";
  std::fprintf(stderr, "embers-prepare: wrote %s: %d particles, seed %u\n", toStdout ? "standard output" : args.output,
               run.points, run.seed);
  if (!toStdout) std::printf("%u\n", run.seed);
  return 0;
}

// Words and picture files take different ways to the same DecodedImage, and from there share
// conversion, report and writing. source is built along the way to name the input in messages, and
// error is filled by whichever step fails.
int Prepare(const Arguments& args) {
  if (args.link != nullptr) return PrepareLink(args);
  DecodedImage image;
  RenderedText text;
  std::string error, source;
  for (const char* input : {args.input, args.font}) {
    // Asked of the picture and the font alike, before either is decoded or rendered, so the
    // message can give the real cause.
    if (input != nullptr && ReadsClosedStandardInput(input))
      return Failure("cannot read " + QuotedName(input) + ": " + kStandardInputClosed);
  }
  if (args.text != nullptr) {
    // Unescaped before it is measured: a typed a\nb is four characters on the command line but
    // three here, on two lines.
    std::string words = Unescape(args.text);
    std::string refusal = TextRefusal(words);
    // Too many words count as bad usage, unlike the failures around it, and are turned away before
    // any rendering.
    if (!refusal.empty()) return UsageError(refusal);
    if (!RenderText(words, args.font != nullptr ? args.font : "", text, error, args.decode)) return Failure(error);
    // Uses the words as typed, so a \n written as two characters shows that way in messages. It
    // has to follow RenderText, which fills in text.font.
    source = "text '" + Head(args.text) + "' in " + EscapedText(text.font);
    // Missing characters do not make RenderText fail; whether they stop the program is decided
    // here, by --allow-missing.
    if (!text.missing.empty()) {
      std::string missing = "no font has " + NameCharacters(text.missing);
      if (!args.allowMissing)
        return Failure("cannot read " + source + ": " + missing + "; give --allow-missing to draw them as boxes");
      std::fprintf(stderr, "embers-prepare: warning: %s: drawn as the font's box\n", missing.c_str());
    }
    // Takes only the pixels out of text, whose other parts ReportText still needs; text.image is
    // not to be relied on after this.
    image = std::move(text.image);
  } else {
    source = QuotedName(args.input);
    if (!DecodeImageFile(args.input, image, error, args.decode)) {
      // Reads image.kind after a failed decode, so the hint depends on DecodeImageFile setting the
      // kind before it gives up.
      if (IsRareKind(image.kind) && !args.decode.rareFormats) error += "; give --rare-formats to read it";
      return Failure("cannot read " + source + ": " + error);
    }
  }

  ConvertedPicture picture;
  if (!ConvertPixels(image.width, image.height, image.rgba.data(), image.rgba.size(), args.options, picture, error))
    return Failure("cannot read " + source + ": " + error);
  // Comes before the writing, so the account of the conversion is given even if the output then
  // cannot be written. Only a picture file has a kind to put before its name.
  Report(args.text != nullptr ? source : std::string(KindName(image.kind)) + " " + source, image, args.options,
         picture);
  if (args.text != nullptr) ReportText(text, picture);
  if (!WritePictureFile(args.output, EncodePictureBmp(picture.marks), error)) return Failure(error);
  // Goes to standard error whatever the output is, because with - standard output carries the BMP
  // itself.
  std::fprintf(stderr, "embers-prepare: wrote %s: %d particles\n",
               std::string(args.output) == "-" ? "standard output" : EscapedText(args.output).c_str(), picture.points);
  return 0;
}

// Memory that runs out while the input is read and converted names it.
int Main(int argc, char** argv) {
  // Declared outside the try block so that the handler can still name the input.
  Arguments args;
  int status = ParseArguments(argc, argv, args);
  // Zero after --help or --version ends the program just as a usage error's status does; only -1
  // goes on to Prepare.
  if (status >= 0) return status;
  try {
    return Prepare(args);
  } catch (const std::bad_alloc&) {
    // Exactly one source is set once parsing has succeeded, so args.text is not null in the last
    // branch.
    std::string what = args.link != nullptr    ? std::string("the link")
                       : args.input != nullptr ? QuotedName(args.input)
                                               : "text '" + Head(args.text) + "'";
    return Failure("cannot read " + what + ": " + kOutOfMemory);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunProgramMain("embers-prepare", Main, argc, argv); }
