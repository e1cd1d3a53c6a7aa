/*
 * Turns the results of a conversion into lines on standard error, and makes short or escaped
 * quotations of text for messages. Report prints from general to specific: the source and its
 * placement, the threshold and polarity, then, if a style was settled on, how the points were
 * reduced. The small helpers supply the words and reasons that it splices into those lines.
 * Shortened and NameCharacters both step through text by whole UTF-8 sequences, using the lead
 * byte for the length.
 */
#include "prepare/report.h"

#include <cstdio>

#include "cli/quoted_name.h"

namespace {

const char* FitName(FitMode fit) {
  switch (fit) {
    case FitMode::kCover: return "cover";
    case FitMode::kStretch: return "stretch";
    default: return "contain";
  }
}

// Rounds to the nearest whole percent for shares of zero or more: 0.125 gives 12.5 + 0.5, cut to
// 13.
int Percent(double share) { return static_cast<int>(share * 100 + 0.5); }

// The result continues the threshold line, so it brings its own leading comma, and is empty for
// any other reason.
std::string PolarityWhy(const ConvertedPicture& p) {
  switch (p.polarityReason) {
    case PolarityReason::kDarkBorder:
      return ", taken because the border is " + std::to_string(Percent(p.borderDarkShare)) +
             "% dark (--no-invert keeps the dark ones)";
    case PolarityReason::kLightOnTransparent:
      return ", taken because the background is transparent and the shape light (--no-invert keeps the dark ones)";
    default: return "";
  }
}

// The mid-tone share is given as the reason only when the style was chosen automatically.
std::string StyleWhy(const ConvertedPicture& p) {
  if (!p.styleChosen) return "asked for";
  std::string tones = std::to_string(Percent(p.midToneShare)) + "% of the pixels are mid-tones";
  switch (p.style) {
    case Style::kStipple: return "chosen: " + tones + ", as in a photo or a gradient";
    case Style::kFill: return "chosen: " + tones + ", as in a drawing, and its outline leaves points for the inside";
    default: return "chosen: " + tones + ", as in a drawing, and its outline alone fills the limit";
  }
}

const char* StyleName(Style style) {
  switch (style) {
    case Style::kStipple: return "stipple";
    case Style::kFill: return "fill";
    default: return "outline";
  }
}

// The length of the UTF-8 sequence that starts with byte c.
std::size_t SequenceLength(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

}  // namespace

// The limit counts UTF-8 sequences, not bytes, so a cut never splits a well-formed character. The
// dots come on top of the limit.
std::string Shortened(const std::string& text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < characters; ++count)
    at += std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
  return text.substr(0, at) + (at < text.size() ? "..." : "");
}

// Cuts before escaping, so that no escape is cut in half; the result may therefore exceed the
// limit.
std::string Head(const std::string& text, std::size_t characters) { return EscapedText(Shortened(text, characters)); }

std::string NameCharacters(const std::string& characters) {
  std::string named;
  for (std::size_t at = 0; at < characters.size();) {
    auto c = static_cast<unsigned char>(characters[at]);
    // The clamp keeps a sequence cut off by the end of the string from being read past it.
    std::size_t n = std::min(SequenceLength(c), characters.size() - at);
    // The mask drops the length bits of the lead byte, and each following byte adds six bits. For
    // E6 97 A5, n is 3: 6, then 0x197, then 0x65E5.
    unsigned code = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) code = code << 6 | (static_cast<unsigned char>(characters[at + k]) & 0x3F);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    named += (named.empty() ? "" : ", ") + EscapedText(characters.substr(at, n)) + " (" + hex + ")";
    at += n;
  }
  return named;
}

void Report(const std::string& source, const DecodedImage& image, const ConvertOptions& options,
            const ConvertedPicture& picture) {
  const PlacedArea& a = picture.placed;
  std::fprintf(stderr, "embers-prepare: %s, %dx%d, fitted (%s) into %dx%d at column %d, row %d\n", source.c_str(),
               image.width, image.height, FitName(options.fit), a.width, a.height, a.x, a.y);
  std::fprintf(stderr, "embers-prepare: threshold %d (%s): %d %s pixels%s\n", picture.threshold,
               options.threshold == kAutoThreshold ? "auto" : "given", picture.darkPixels,
               picture.polarity == Polarity::kLight ? "light" : "dark", PolarityWhy(picture).c_str());
  // This return also keeps kAuto away from StyleName, whose default would call it an outline.
  if (picture.style == Style::kAuto) return;
  std::fprintf(stderr, "embers-prepare: over the limit of %d: style %s (%s)\n", options.maxPoints,
               StyleName(picture.style), StyleWhy(picture).c_str());
  if (picture.style == Style::kStipple) {
    std::fprintf(stderr, "embers-prepare: stippled %d points, denser where the picture is %s\n", picture.points,
                 picture.polarity == Polarity::kLight ? "lighter" : "darker");
    return;
  }
  std::fprintf(stderr, "embers-prepare: kept the outline, %d pixels", picture.outlinePixels);
  if (picture.fillPoints > 0) std::fprintf(stderr, ", and filled the inside evenly with %d", picture.fillPoints);
  std::fputc('\n', stderr);
  if (picture.thinned)
    std::fprintf(stderr, "embers-prepare: still over the limit: thinned the outline evenly to %d\n", picture.points);
}

void ReportText(const RenderedText& text, const ConvertedPicture& picture) {
  // Multiplying before dividing keeps the precision: a line height of 120 in an image 480 high,
  // placed 200 high, gives 50 rows. An empty image gives 0 instead of a division by zero.
  int rows = text.image.height > 0 ? text.lineHeight * picture.placed.height / text.image.height : 0;
  std::fprintf(stderr, "embers-prepare: laid out in %d line%s, %d rows apart on the screen\n", text.lines,
               text.lines == 1 ? "" : "s", rows);
  for (const std::string& font : text.fallbackFonts)
    std::fprintf(stderr, "embers-prepare: characters the font lacks drawn from %s\n", EscapedText(font).c_str());
}
