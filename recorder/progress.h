// A one-line progress bar on standard error: percentage, frames, elapsed and
// remaining time, redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

struct ProgressBar {
  bool enabled = false;
  long total = 0;
  std::FILE* out = stderr;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
  bool drawn = false;
};

// The text of the bar after done of total frames in elapsed seconds.
std::string ProgressLine(long done, long total, double elapsedSeconds);

void ProgressBegin(ProgressBar& bar, long total, bool enabled);
void ProgressUpdate(ProgressBar& bar, long done);
// Clears the bar, leaving the line free for what follows.
void ProgressEnd(ProgressBar& bar);
// Whether a bar stands on the terminal's current line, so that a message
// written now must first end that line. Safe in a signal handler.
bool ProgressBarOnLine();
