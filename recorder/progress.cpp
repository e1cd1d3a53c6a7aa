/*
 * Draws a one-line progress bar that overwrites itself. ProgressBegin sets the total and the start
 * time, ProgressUpdate redraws at a limited rate, and ProgressEnd erases the line. A flag shared
 * with the signal handler tells whether a bar may be on the line.
 */
#include "recorder/progress.h"

#include <algorithm>
#include <csignal>

namespace {

constexpr int kBarWidth = 30;

// This type can be read in a signal handler while the main code sets it.
volatile std::sig_atomic_t barOnLine = 0;

std::string Clock(double seconds) {
  // Rounds to whole seconds: 89.6 becomes 90, shown as 1:30.
  long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string ProgressLine(long done, long total, double elapsedSeconds) {
  done = std::clamp(done, 0L, std::max(total, 0L));
  double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += ']';
  char text[128];
  std::snprintf(text, sizeof text, " %3d%%  %ld/%ld frames  %s elapsed  ", static_cast<int>(fraction * 100), done,
                total, Clock(elapsedSeconds).c_str());
  line += text;
  // Assumes the pace so far continues: 1000 of 3150 frames in 10 s leave 21.5 s, shown as 0:22.
  line += done > 0 ? Clock(elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done)) + " left"
                   : std::string("--:-- left");
  return line;
}

void ProgressBegin(ProgressBar& bar, long total, bool enabled) {
  bar.enabled = enabled;
  bar.total = total;
  bar.start = std::chrono::steady_clock::now();
  bar.drawn = false;
}

void ProgressUpdate(ProgressBar& bar, long done) {
  if (!bar.enabled) return;
  auto now = std::chrono::steady_clock::now();
  // At most ten redraws a second, but the first and the final one are not held back.
  if (bar.drawn && now - bar.lastDrawn < std::chrono::milliseconds(100) && done < bar.total) return;
  double elapsed = std::chrono::duration<double>(now - bar.start).count();
  // Marked before it is written: a signal between the write and the mark
  // would put its message on the bar's line, while one before the write
  // costs at most an empty line.
  barOnLine = 1;
  std::fprintf(bar.out, "\r%s", ProgressLine(done, bar.total, elapsed).c_str());
  std::fflush(bar.out);
  bar.lastDrawn = now;
  bar.drawn = true;
}

void ProgressEnd(ProgressBar& bar) {
  if (bar.enabled && bar.drawn) {
    // Returns to the first column and erases to the end of the line.
    std::fputs("\r\033[K", bar.out);
    std::fflush(bar.out);
  }
  bar.drawn = false;
  barOnLine = 0;
}

bool ProgressBarOnLine() { return barOnLine != 0; }
