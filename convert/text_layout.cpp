#include "convert/text_layout.h"

#include <algorithm>

namespace {

// Greedy breaking at maxWidth: a unit that does not fit starts a new line
// (a unit wider than maxWidth has a line of its own).
TextLayout Greedy(const std::vector<TextUnit>& units, double spaceWidth, double maxWidth) {
  TextLayout layout;
  double line = 0;
  for (int i = 0; i < static_cast<int>(units.size()); ++i) {
    const TextUnit& u = units[static_cast<std::size_t>(i)];
    double grown = line + (u.spaceBefore ? spaceWidth : 0) + u.width;
    if (i == 0 || u.startsParagraph || grown > maxWidth) {
      layout.lineStarts.push_back(i);
      line = u.width;
    } else {
      line = grown;
    }
    layout.width = std::max(layout.width, line);
  }
  return layout;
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

TextLayout LayOutText(const std::vector<TextUnit>& units, double spaceWidth, double lineHeight, double margin,
                      double boxWidth, double boxHeight) {
  TextLayout best;
  if (units.empty()) return best;
  for (int first = 0; first < static_cast<int>(units.size()); ++first) {
    double width = 0;
    for (int last = first; last < static_cast<int>(units.size()); ++last) {
      const TextUnit& u = units[static_cast<std::size_t>(last)];
      if (last > first && u.startsParagraph) break;
      width += (last > first && u.spaceBefore ? spaceWidth : 0) + u.width;
      TextLayout layout = Greedy(units, spaceWidth, width);
      double height = static_cast<double>(layout.lineStarts.size()) * lineHeight;
      layout.scale = std::min(boxWidth / (layout.width + 2 * margin), boxHeight / (height + 2 * margin));
      if (layout.scale > best.scale ||
          (layout.scale == best.scale && layout.lineStarts.size() < best.lineStarts.size()))
        best = layout;
    }
  }
  return best;
}
