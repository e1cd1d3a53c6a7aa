/*
 * Keeps the console as a grid of characters with a cursor, and draws it. ConsoleWrite changes only
 * the grid and needs no font; ConsoleDraw paints the whole grid afresh each time, so no drawing
 * state has to follow the writes. The font is opened at the first draw and shared by every
 * console, and is fitted to the cell size again at each draw.
 */
#include "player/console_screen.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

#include "cli/quoted_name.h"
#include "player/picture_layout.h"

namespace {

constexpr SDL_Color kLightGrey{170, 170, 170, 255};  // the text colour the PC starts with
constexpr SDL_Color kBlack{0, 0, 0, 255};

TTF_Font* font = nullptr;
std::string fontError;  // why there is none, once that is known

// fontconfig's choice for a scalable monospace font.
bool FindMonospaceFont(std::string& path) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace:scalable=true"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcChar8* file = nullptr;
  bool found = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  // The string belongs to match, so it is copied before the pattern is destroyed.
  if (found) path = reinterpret_cast<const char*>(file);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

// Tries once: an open font is reused whatever the size asked for, and a failure is remembered in
// fontError, so later draws report it again without another search.
bool OpenFont(int size) {
  if (font != nullptr) return true;
  if (!fontError.empty()) return false;
  std::string path;
  if (!FindMonospaceFont(path)) {
    fontError = "no monospace font found through fontconfig (Debian: fonts-dejavu-core)";
  } else if (TTF_Init() != 0) {
    fontError = std::string("cannot start SDL2_ttf: ") + TTF_GetError();
  } else if ((font = TTF_OpenFont(path.c_str(), size)) == nullptr) {
    fontError = "cannot read " + QuotedName(path) + ": " + TTF_GetError();
  }
  return font != nullptr;
}

// The largest size whose letters fit a cell: one advance across, one line down.
void FitFontToCell(int cellWidth, int cellHeight) {
  // Measures the font at a trial size of the cell's height, then scales by the tighter ratio. For
  // a cell of 8 by 16, if size 16 gives an advance of 10 and a height of 19, the ratios are 0.8
  // and 0.84, and 16 * 0.8 is cut to size 12. One advance serves for all letters because the font
  // is monospace.
  int size = std::max(1, cellHeight);
  TTF_SetFontSize(font, size);
  int advance = 0;
  TTF_GlyphMetrics32(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance);
  int height = TTF_FontHeight(font);
  if (advance <= 0 || height <= 0) return;
  double scale = std::min(static_cast<double>(cellWidth) / advance, static_cast<double>(cellHeight) / height);
  TTF_SetFontSize(font, std::max(1, static_cast<int>(size * scale)));
}

void NewLine(ConsoleScreen& console) {
  console.column = 0;
  if (++console.row < kConsoleRows) return;
  // Moves rows 1 to 24 up by one, dropping the top row. The two ranges overlap, which memmove
  // allows and memcpy does not.
  std::memmove(console.cells[0], console.cells[1], sizeof console.cells - sizeof console.cells[0]);
  std::memset(console.cells[kConsoleRows - 1], ' ', kConsoleColumns);
  console.row = kConsoleRows - 1;
}

}  // namespace

ConsoleScreen::ConsoleScreen() { std::memset(cells, ' ', sizeof cells); }

void ConsoleWrite(ConsoleScreen& console, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') {
      NewLine(console);
    } else if (*c == '\r') {
      console.column = 0;
    } else {
      // The wrap waits for the next letter. After exactly 80 letters column is 80, and a line
      // break then moves down one line, not two.
      if (console.column == kConsoleColumns) NewLine(console);
      console.cells[console.row][console.column++] = *c;
    }
  }
}

bool ConsoleDraw(const ConsoleScreen& console, SDL_Surface* target, std::string& error) {
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, kBlack.r, kBlack.g, kBlack.b));
  SharpBilinearLayout area = LayoutFor({target->w, target->h});
  int cellWidth = std::max(1, area.w / kConsoleColumns);
  int cellHeight = std::max(1, area.h / kConsoleRows);
  if (!OpenFont(cellHeight)) {
    error = fontError;
    return false;
  }
  FitFontToCell(cellWidth, cellHeight);
  // Centres the line of text in the height of its cell.
  int lineTop = (cellHeight - TTF_FontHeight(font)) / 2;
  for (int row = 0; row < kConsoleRows; ++row) {
    for (int column = 0; column < kConsoleColumns; ++column) {
      // Through unsigned char, a byte above 127 becomes a code point from 128 to 255 even where
      // char is signed.
      auto letter = static_cast<unsigned char>(console.cells[row][column]);
      if (letter == ' ') continue;
      SDL_Surface* glyph = TTF_RenderGlyph32_Shaded(font, letter, kLightGrey, kBlack);
      if (glyph == nullptr) continue;  // a letter the font lacks stays blank
      // Multiplying before dividing spreads the leftover pixels over the grid: in an area 643
      // wide, column 79 starts at 634, where 79 cells of 8 would put it at 632.
      SDL_Rect at{area.x + column * area.w / kConsoleColumns, area.y + row * area.h / kConsoleRows + lineTop, 0, 0};
      SDL_BlitSurface(glyph, nullptr, target, &at);
      SDL_FreeSurface(glyph);
    }
  }
  return true;
}
