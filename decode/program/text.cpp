/*
 * Draws words in black on white, at a size chosen to fill a fixed box, and sends them as RGBA
 * pixels. RenderWords decodes the input, loads fontconfig's configuration, lists the files that
 * must stay readable and enters the sandbox; only then are the font set built and fonts parsed.
 * Render gives each character a font, groups characters into units, measures them at a fixed size,
 * lets LayOutText choose lines and scale, and draws at the resulting size. Runs refer to fonts by
 * their index in Fonts, where index 0 is the primary font and also stands in for characters no
 * font has.
 */
#include "decode/program/text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "cli/quoted_name.h"
#include "convert/text_layout.h"
#include "decode/program/answer.h"
#include "decode/program/picture.h"
#include "decode/program/sandbox.h"

namespace {

constexpr int kMeasureSize = 64;  // points, for the layout
constexpr int kLargestSize = 400;
// The screen in square measure (320 x 200 pixels, each 5 wide by 6 tall),
// drawn at twice that so that scaling down keeps the strokes' edges.
constexpr double kBoxWidth = 640, kBoxHeight = 480;
constexpr std::size_t kMaxTextBytes = 16384;

// Malformed input never fails: each byte that cannot start a valid character becomes U+FFFD. For
// example, E2 82 AC starts with 2 from the lead byte, grows to 0x82 and then to 0x20AC, the euro
// sign.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    // A lone continuation byte or an impossible lead byte has extra -1. A sequence cut off by the
    // end of the text is invalid too, and this test keeps the loop below from reading past the
    // end.
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (n >> 6) == 2;
      cp = cp << 6 | (n & 0x3F);
    }
    // Only one byte is skipped, so a good character right after a broken lead byte is still found.
    // E2 82 at the end of the text thus gives two U+FFFD.
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// The way back from DecodeUtf8, for SDL2_ttf and the answer's fields. 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12), out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18), out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Scripts written without spaces between words: a line may break after any
// of their characters.
bool BreaksAnywhere(char32_t cp) {
  // Hangul syllables (from U+AC00) lie outside these ranges, so Korean text is kept in words
  // between its spaces.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
         (cp >= 0x20000 && cp <= 0x3FFFF);
}

// A font file may be a collection of several faces; index says which one, so path and index
// together identify a font.
struct FontFile {
  std::string path;
  int index = 0;
};

// fontconfig's best match for the pattern that holds ch (0: any), scalable
// and bold where it can.
bool MatchFont(FcConfig* config, char32_t ch, FontFile& font) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold:scalable=true"));
  FcCharSet* needed = FcCharSetCreate();
  if (ch != 0) {
    FcCharSetAddChar(needed, ch);
    FcPatternAddCharSet(pattern, FC_CHARSET, needed);
  }
  // Both substitutions have to run before sorting: they apply the configuration's rules and fill
  // in the defaults the match relies on.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse keeps the whole list, nearest match first, instead of trimming fonts that add no new
  // characters. The loop takes the first one that meets every condition.
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  bool found = false;
  for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
    FcPattern* candidate = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
    // Only a font that says it is not scalable is passed over; one that says nothing is accepted.
    if (FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    if (ch != 0 && (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch)))
      continue;
    // The string belongs to the candidate pattern, so it is copied before the set is destroyed
    // below.
    font.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(candidate, FC_INDEX, 0, &font.index) != FcResultMatch) font.index = 0;
    found = true;
  }
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  FcCharSetDestroy(needed);
  FcPatternDestroy(pattern);
  return found;
}

// The fonts in use, each opened once; font 0 is the one asked for.
class Fonts {
 public:
  ~Fonts() {
    for (TTF_Font* f : open_) TTF_CloseFont(f);
  }
  // Returns the font's index, or -1 if it cannot be opened. A font already present is found by
  // path and face and keeps its current size; size counts only for a new one. Both vectors grow
  // together, so one index serves for both.
  int Add(const FontFile& file, int size) {
    for (std::size_t i = 0; i < files_.size(); ++i)
      if (files_[i].path == file.path && files_[i].index == file.index) return static_cast<int>(i);
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), size, file.index);
    if (font == nullptr) return -1;
    files_.push_back(file);
    open_.push_back(font);
    return static_cast<int>(open_.size()) - 1;
  }
  // The index is not checked: a -1 from Add must be replaced before it gets here, as Render does
  // with 0.
  TTF_Font* operator[](int i) const { return open_[static_cast<std::size_t>(i)]; }
  const FontFile& File(int i) const { return files_[static_cast<std::size_t>(i)]; }
  int Count() const { return static_cast<int>(open_.size()); }
  // Resizes every open font, so that fallback characters stay in proportion to the primary font's.
  void Resize(int size) {
    for (TTF_Font* f : open_) TTF_SetFontSize(f, size);
  }

 private:
  std::vector<FontFile> files_;
  std::vector<TTF_Font*> open_;
};

// A run of characters drawn from one font.
struct Run {
  // The font is an index into Fonts.
  std::u32string text;
  int font = 0;
};

// The smallest piece the layout moves: runs is what gets drawn, measure is what LayOutText and
// LineWidth see of it. The width in measure holds only for the font size at which it was last
// taken.
struct Unit {
  std::vector<Run> runs;
  TextUnit measure;
};

// Measures run by run, the same division Draw uses, so a line's computed width matches how far
// drawing advances.
double RunsWidth(const std::vector<Run>& runs, const Fonts& fonts) {
  double width = 0;
  for (const Run& run : runs) {
    int w = 0, h = 0;
    TTF_SizeUTF8(fonts[run.font], EncodeUtf8(run.text).c_str(), &w, &h);
    width += w;
  }
  return width;
}

// The words as units of layout: words between spaces, each character of a
// script without spaces, each with the runs of its fonts.
std::vector<Unit> Units(const std::u32string& text, const std::map<char32_t, int>& fontOf) {
  std::vector<Unit> units;
  // The flags carry what came before the current character: a gap, a newline, a unit that can
  // still grow, a character that stands alone. For "ab 中c", a newline and "d", the units are "ab"
  // (starts a paragraph), "中" (space before), "c" (no space, as it follows a character that stands
  // alone) and "d" (starts a paragraph).
  bool space = false, paragraph = true, open = false, lastAlone = false;
  for (char32_t cp : text) {
    if (cp == '\n' || cp == ' ' || cp == '\t') {
      if (cp == '\n') paragraph = true;
      // Spaces at the start of the text leave no mark, and several in a row count as one. A
      // newline cancels a pending space, and repeated newlines make a single paragraph break.
      space = cp != '\n' && !units.empty();
      open = false;
      continue;
    }
    bool alone = BreaksAnywhere(cp);
    if (!open || alone || lastAlone) {
      Unit unit;
      unit.measure.spaceBefore = space && !paragraph;
      unit.measure.startsParagraph = paragraph || units.empty();
      units.push_back(unit);
      space = paragraph = false;
    }
    open = true;
    lastAlone = alone;
    auto found = fontOf.find(cp);
    int font = found == fontOf.end() ? 0 : found->second;
    std::vector<Run>& runs = units.back().runs;
    // A change of font within a word starts a new run but not a new unit, so the word still stays
    // together.
    if (runs.empty() || runs.back().font != font) runs.push_back({U"", font});
    runs.back().text.push_back(cp);
  }
  return units;
}

// Marks drawn with the character before them, never split from it: the
// combining diacritics, variation selectors, emoji modifiers and the
// zero-width joiner.
bool CombinesWithTheOneBefore(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
         (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0100 && cp <= 0xE01EF) || cp == 0x200D;
}

// Each word too long to read on one line (WordMayBreak) as pieces of one
// character each, with its combining marks, so that the layout may break
// it between them; the other words stay whole. Widths are measured after.
std::vector<Unit> WithLongWordsInPieces(std::vector<Unit> units, int lineSkip, double margin) {
  std::vector<Unit> out;
  for (Unit& unit : units) {
    if (!WordMayBreak(unit.measure.width, lineSkip, margin, kBoxWidth, kBoxHeight)) {
      out.push_back(std::move(unit));
      continue;
    }
    // Both flags live across the runs of a word, so a mark that comes from another font than its
    // base character still joins the base's piece.
    bool first = true, afterJoiner = false;
    for (const Run& run : unit.runs) {
      for (char32_t cp : run.text) {
        // "e" with U+0301 stays one piece. U+1F469, U+200D, U+1F4BB stays one as well: the joiner
        // attaches to the character before it, and afterJoiner pulls in the one after.
        if (!first && (afterJoiner || CombinesWithTheOneBefore(cp))) {
          std::vector<Run>& runs = out.back().runs;
          if (runs.back().font != run.font) runs.push_back({U"", run.font});
          runs.back().text.push_back(cp);
        } else {
          Unit piece;
          piece.runs.push_back({std::u32string(1, cp), run.font});
          // This copies the whole word's width too, which is wrong for a single piece until Render
          // measures again.
          piece.measure = unit.measure;
          piece.measure.joined = !first;
          // Only the first piece keeps the word's space and paragraph start. "word" becomes four
          // pieces, of which "o", "r" and "d" are marked joined.
          if (!first) piece.measure.spaceBefore = piece.measure.startsParagraph = false;
          out.push_back(std::move(piece));
        }
        first = false;
        afterJoiner = cp == 0x200D;
      }
    }
  }
  return out;
}

// Draws the laid-out lines, each centred, black on white.
SDL_Surface* Draw(const std::vector<Unit>& units, const TextLayout& layout, const Fonts& fonts, int lineSkip,
                  int margin, int spaceWidth) {
  std::vector<TextUnit> measured;
  for (const Unit& u : units) measured.push_back(u.measure);
  int lines = static_cast<int>(layout.lineStarts.size());
  int widest = 0;
  std::vector<int> widths;
  for (int l = 0; l < lines; ++l) {
    // A line runs up to the unit before the next line's start, the last line to the final unit:
    // with starts 0 and 3 and five units, the lines are 0 to 2 and 3 to 4.
    int first = layout.lineStarts[static_cast<std::size_t>(l)];
    int last =
        l + 1 < lines ? layout.lineStarts[static_cast<std::size_t>(l + 1)] - 1 : static_cast<int>(units.size()) - 1;
    widths.push_back(static_cast<int>(std::lround(LineWidth(measured, first, last, spaceWidth))));
    widest = std::max(widest, widths.back());
  }
  // The canvas fits the text, not the box: two lines with a line skip of 120 and a margin of 15
  // make it 270 pixels tall. The caller frees it.
  SDL_Surface* canvas =
      SDL_CreateRGBSurfaceWithFormat(0, widest + 2 * margin, lines * lineSkip + 2 * margin, 32, SDL_PIXELFORMAT_RGBA32);
  if (canvas == nullptr) return nullptr;
  SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, 255, 255, 255, 255));
  int ascent = TTF_FontAscent(fonts[0]);
  for (int l = 0; l < lines; ++l) {
    int first = layout.lineStarts[static_cast<std::size_t>(l)];
    int last =
        l + 1 < lines ? layout.lineStarts[static_cast<std::size_t>(l + 1)] - 1 : static_cast<int>(units.size()) - 1;
    // With the widest line at 500, this one at 300 and a margin of 15, drawing starts at x = 115.
    int x = margin + (widest - widths[static_cast<std::size_t>(l)]) / 2;
    int baseline = margin + l * lineSkip + ascent;
    for (int i = first; i <= last; ++i) {
      const Unit& unit = units[static_cast<std::size_t>(i)];
      // A space before the first unit of a line is dropped.
      if (i > first && unit.measure.spaceBefore) x += spaceWidth;
      for (const Run& run : unit.runs) {
        TTF_Font* font = fonts[run.font];
        SDL_Surface* drawn = TTF_RenderUTF8_Shaded(font, EncodeUtf8(run.text).c_str(), SDL_Color{0, 0, 0, 255},
                                                   SDL_Color{255, 255, 255, 255});
        // A run that cannot be drawn is left out and takes up no room; the rest of the line still
        // appears.
        if (drawn == nullptr) continue;
        // Each font is raised by its own ascent from a baseline set by font 0, so that characters
        // from different fonts stand on the same line.
        SDL_Rect at{x, baseline - TTF_FontAscent(font), drawn->w, drawn->h};
        SDL_BlitSurface(drawn, nullptr, canvas, &at);
        x += drawn->w;
        SDL_FreeSurface(drawn);
      }
    }
  }
  return canvas;
}

int Render(const std::u32string& text, const FontFile& primary, FcConfig* config, Answer& answer) {
  if (TTF_Init() != 0) return answer.Error(std::string("cannot start SDL2_ttf: ") + TTF_GetError());
  Fonts fonts;
  // The list is empty here, so the primary font gets index 0 or fails with -1. The rest of the
  // code counts on that 0.
  if (fonts.Add(primary, kMeasureSize) != 0)
    return answer.Error("cannot read " + QuotedName(primary.path) + ": not a font SDL2_ttf can read (" +
                        TTF_GetError() + ")");
  std::map<char32_t, int> fontOf;
  std::u32string missing;
  // Each distinct character is looked up once, so missing names it once however often it occurs.
  for (char32_t cp : text) {
    if (cp == '\n' || cp == ' ' || cp == '\t' || fontOf.count(cp) != 0) continue;
    int font = 0;
    FontFile other;
    if (!TTF_GlyphIsProvided32(fonts[0], cp)) {
      font = -1;
      if (MatchFont(config, cp, other)) font = fonts.Add(other, kMeasureSize);
      // fontconfig's word is not enough: the opened font must offer the glyph to SDL2_ttf as well.
      if (font >= 0 && !TTF_GlyphIsProvided32(fonts[font], cp)) font = -1;
      // The character stays in the text and is drawn with font 0, which shows whatever it has for
      // an unknown glyph.
      if (font < 0) missing.push_back(cp), font = 0;
    }
    fontOf[cp] = font;
  }
  // Starts at 1 because RenderWords has already reported the primary font.
  for (int f = 1; f < fonts.Count(); ++f) answer.Field("fallback", fonts.File(f).path);
  if (!missing.empty()) answer.Field("missing", EncodeUtf8(missing));

  std::vector<Unit> units = Units(text, fontOf);
  // Text that is empty or all blanks still gets one unit, a single space, so the layout has a line
  // to place and a picture is sent.
  if (units.empty()) units.push_back(Unit{{{U" ", 0}}, {0, false, true}});
  // Has to run again whenever the units or the font size change. It holds units by reference, so
  // it also sees the vector after it is replaced below.
  auto measure = [&](int& spaceWidth, int& lineSkip) {
    int h = 0;
    TTF_SizeUTF8(fonts[0], " ", &spaceWidth, &h);
    lineSkip = TTF_FontLineSkip(fonts[0]);
    for (Unit& u : units) u.measure.width = RunsWidth(u.runs, fonts);
  };
  int spaceWidth = 0, lineSkip = 0;
  measure(spaceWidth, lineSkip);
  units = WithLongWordsInPieces(std::move(units), lineSkip, lineSkip / 8.0);
  // The pieces still carry their whole word's width, so they are measured before the layout sees
  // them.
  measure(spaceWidth, lineSkip);
  std::vector<TextUnit> measured;
  for (const Unit& u : units) measured.push_back(u.measure);
  TextLayout layout = LayOutText(measured, spaceWidth, lineSkip, lineSkip / 8.0, kBoxWidth, kBoxHeight);
  // Drawn at the size that fills the box, then measured again at it.
  int size = std::clamp(static_cast<int>(std::lround(kMeasureSize * layout.scale)), 4, kLargestSize);
  // A scale of 2.5 gives size 160; a scale of 10 would give 640 and is held to 400, and tiny
  // scales end at 4. The line breaks chosen at the measuring size are kept; only widths, space and
  // line skip are taken anew.
  fonts.Resize(size);
  measure(spaceWidth, lineSkip);
  SDL_Surface* canvas = Draw(units, layout, fonts, lineSkip, std::max(1, lineSkip / 8), spaceWidth);
  if (canvas == nullptr) return answer.Error(std::string("cannot draw the text: ") + SDL_GetError());
  // These fields must go out before SendSurface, which begins the pixels.
  answer.Field("lines", std::to_string(layout.lineStarts.size()));
  answer.Field("line-height", std::to_string(lineSkip));
  std::string error;
  bool sent = SendSurface(canvas, answer, error);
  SDL_FreeSurface(canvas);
  return sent ? 0 : 1;
}

// What the text's decoder may read: fontconfig's font and cache folders,
// the files their links lead to (Landlock follows a link to where it ends),
// and the font asked for.
std::vector<std::string> FontFiles(FcConfig* config, const std::string& fontPath) {
  constexpr int kMaxEntries = 100000;  // enough for any font collection; past it, links are not followed
  std::vector<std::string> paths;
  if (!fontPath.empty()) paths.push_back(fontPath);
  if (config == nullptr) return paths;
  // Appends a list's folders to paths and also returns them alone, so that the font folders can be
  // walked and the cache folders not. The strings are copied before FcStrListDone frees the list.
  auto add = [&paths](FcStrList* list) {
    std::vector<std::string> added;
    for (FcChar8* dir = FcStrListNext(list); dir != nullptr; dir = FcStrListNext(list))
      added.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
    paths.insert(paths.end(), added.begin(), added.end());
    return added;
  };
  std::vector<std::string> fontFolders = add(FcConfigGetFontDirs(config));
  add(FcConfigGetCacheDirs(config));
  int entries = 0;
  for (const std::string& folder : fontFolders) {
    std::error_code failed;
    namespace fs = std::filesystem;
    // An error ends the walk of this folder only, and links found until then stay listed. The
    // entry count runs on across all folders. Linked folders are listed but not entered.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, failed), end;
         !failed && it != end && entries < kMaxEntries; it.increment(failed), ++entries)
      if (it->is_symlink(failed)) paths.push_back(it->path().string());
  }
  return paths;
}

}  // namespace

int RenderWords(const Input& input, const std::string& fontPath, Answer& answer) {
  if (input.size > kMaxTextBytes)
    return answer.Error("the text is longer than " + std::to_string(kMaxTextBytes) + " bytes");
  std::u32string text = DecodeUtf8(std::string(reinterpret_cast<const char*>(input.data), input.size));
  // The configuration only: no font is read and no cache written yet.
  FcConfig* config = FcInitLoadConfig();
  // Opened only to see whether it can be read, so that a wrong path is reported by name with the
  // system's own cause before the sandbox is entered.
  if (!fontPath.empty()) {
    std::FILE* file = std::fopen(fontPath.c_str(), "rb");
    if (file == nullptr) return answer.Error("cannot read " + QuotedName(fontPath) + ": " + std::strerror(errno));
    std::fclose(file);
  }
  std::string error;
  if (!EnterSandbox(true, FontFiles(config, fontPath), error)) return answer.Error(error);
  InjectFault(input);
  // The caches are read, never written: a folder without one (or with a
  // stale one) is scanned in memory, as fontconfig does where it cannot write.
  if (config != nullptr && !FcConfigBuildFonts(config)) {
    // Not fatal in itself: with a font given by path the drawing goes on, while without one the
    // null config leads to the error below.
    FcConfigDestroy(config);
    config = nullptr;
  }
  FontFile primary;
  if (!fontPath.empty()) {
    // The index stays 0, so a collection given by path uses its first face.
    primary.path = fontPath;
  } else if (config == nullptr || !MatchFont(config, 0, primary)) {
    return answer.Error(
        "no bold sans-serif font found through fontconfig; install fonts-dejavu-core or give --font FILE");
  }
  answer.Field("font", primary.path);
  int status = Render(text, primary, config, answer);
  // Kept until now because Render searches it for fallback fonts.
  if (config != nullptr) FcConfigDestroy(config);
  return status;
}
