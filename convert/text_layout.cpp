#include "convert/text_layout.h"

#include <algorithm>

namespace {

// Lines shorter than this share of the box are too small to read on the
// 320 x 200 screen (under 17 rows apart, capitals under 12 rows tall).
constexpr double kLeastLineShare = 1.0 / 12;

struct Breaking {
  const std::vector<TextUnit>& units;
  double spaceWidth;
  std::vector<bool> mayBreak;  // for each unit that starts a word
};

// One past the last piece of the word that starts at unit i.
int WordEnd(const std::vector<TextUnit>& units, int i) {
  int end = i + 1;
  while (end < static_cast<int>(units.size()) && units[static_cast<std::size_t>(end)].joined) ++end;
  return end;
}

// Greedy breaking at maxWidth: a word that does not fit starts a new line;
// one wider than maxWidth has a line of its own, or, when it may break, as
// many lines as its pieces fill.
TextLayout Greedy(const Breaking& b, double maxWidth) {
  TextLayout layout;
  double line = 0;
  auto startLine = [&](int at, double width) {
    layout.lineStarts.push_back(at);
    line = width;
  };
  for (int i = 0; i < static_cast<int>(b.units.size());) {
    const TextUnit& u = b.units[static_cast<std::size_t>(i)];
    int end = WordEnd(b.units, i);
    double word = LineWidth(b.units, i, end - 1, b.spaceWidth);
    double grown = line + (u.spaceBefore ? b.spaceWidth : 0) + word;
    if (i == 0 || u.startsParagraph || grown > maxWidth) {
      startLine(i, word);
      if (word > maxWidth && b.mayBreak[static_cast<std::size_t>(i)]) {
        line = b.units[static_cast<std::size_t>(i)].width;
        for (int k = i + 1; k < end; ++k) {
          double piece = b.units[static_cast<std::size_t>(k)].width;
          if (line + piece > maxWidth) startLine(k, piece);
          else line += piece;
          layout.width = std::max(layout.width, line);
        }
      }
    } else {
      line = grown;
    }
    layout.width = std::max(layout.width, line);
    i = end;
  }
  return layout;
}

struct Choice {
  bool readable = false;  // lines at least kLeastLineShare of the box apart
  int breaksInWords = 0;
};

int BreaksInWords(const std::vector<TextUnit>& units, const TextLayout& layout) {
  int breaks = 0;
  for (int start : layout.lineStarts) breaks += units[static_cast<std::size_t>(start)].joined;
  return breaks;
}

// The larger letters, and of equal sizes the fewer lines; but of two
// readable layouts, the one that breaks fewer words, so that a long word
// is broken only as often as it must be.
bool Better(const TextLayout& a, const Choice& ac, const TextLayout& b, const Choice& bc) {
  if (ac.readable != bc.readable) return ac.readable;
  if (ac.readable && ac.breaksInWords != bc.breaksInWords) return ac.breaksInWords < bc.breaksInWords;
  return a.scale > b.scale || (a.scale == b.scale && a.lineStarts.size() < b.lineStarts.size());
}

}  // namespace

double LineWidth(const std::vector<TextUnit>& units, int first, int last, double spaceWidth) {
  double width = 0;
  for (int i = first; i <= last; ++i) {
    const TextUnit& u = units[static_cast<std::size_t>(i)];
    width += (i > first && u.spaceBefore ? spaceWidth : 0) + u.width;
  }
  return width;
}

bool WordMayBreak(double wordWidth, double lineHeight, double margin, double boxWidth, double boxHeight) {
  double scale = boxWidth / (wordWidth + 2 * margin);
  return scale * lineHeight < kLeastLineShare * boxHeight;
}

TextLayout LayOutText(const std::vector<TextUnit>& units, double spaceWidth, double lineHeight, double margin,
                      double boxWidth, double boxHeight) {
  TextLayout best;
  Choice bestChoice;
  if (units.empty()) return best;
  Breaking breaking{units, spaceWidth, std::vector<bool>(units.size(), false)};
  for (int i = 0; i < static_cast<int>(units.size()); i = WordEnd(units, i)) {
    double word = LineWidth(units, i, WordEnd(units, i) - 1, spaceWidth);
    breaking.mayBreak[static_cast<std::size_t>(i)] = WordMayBreak(word, lineHeight, margin, boxWidth, boxHeight);
  }
  for (int first = 0; first < static_cast<int>(units.size()); ++first) {
    double width = 0;
    for (int last = first; last < static_cast<int>(units.size()); ++last) {
      const TextUnit& u = units[static_cast<std::size_t>(last)];
      if (last > first && u.startsParagraph) break;
      width += (last > first && u.spaceBefore ? spaceWidth : 0) + u.width;
      TextLayout layout = Greedy(breaking, width);
      double height = static_cast<double>(layout.lineStarts.size()) * lineHeight;
      layout.scale = std::min(boxWidth / (layout.width + 2 * margin), boxHeight / (height + 2 * margin));
      Choice choice{layout.scale * lineHeight >= kLeastLineShare * boxHeight, BreaksInWords(units, layout)};
      if (Better(layout, choice, best, bestChoice)) {
        best = layout;
        bestChoice = choice;
      }
    }
  }
  return best;
}
