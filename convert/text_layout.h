// Breaking words into lines so that the text, scaled to fit a box, has the
// largest letters: every way of breaking a paragraph greedily at a width is
// tried, and the widths that matter are those of the runs of words that
// could make up a line. A word too long to be read on one line (see
// WordMayBreak) comes in pieces and is broken between them where it does
// not fit a line of its own. No font here: the words come measured.
#pragma once

#include <vector>

struct TextUnit {
  double width = 0;              // at the size measured
  bool spaceBefore = false;      // joined to the unit before by a space
  bool startsParagraph = false;  // after a line break that was asked for
  bool joined = false;           // a piece of the unit before's word, with no space between
};

struct TextLayout {
  std::vector<int> lineStarts;  // the index of each line's first unit
  double width = 0;             // of the widest line
  double scale = 0;             // the size that fits the box, over the size measured
};

// The layout of units (the first one starts a paragraph) with lines
// lineHeight apart and margin around them that fits a box of boxWidth x
// boxHeight at the largest scale; of equal scales, the fewest lines.
TextLayout LayOutText(const std::vector<TextUnit>& units, double spaceWidth, double lineHeight, double margin,
                      double boxWidth, double boxHeight);

// Whether a word of this width, alone on a line as wide as the box, would
// leave lines less than a twelfth of the box tall: only such a word is
// broken, anywhere between its pieces; others stay whole.
bool WordMayBreak(double wordWidth, double lineHeight, double margin, double boxWidth, double boxHeight);

// The width of a line of units first..last (inclusive).
double LineWidth(const std::vector<TextUnit>& units, int first, int last, double spaceWidth);
