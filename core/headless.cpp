/*
 * Forwards frames and pauses through one shared sink whose callbacks may each be null, so a run
 * gets through with no window and no key press.
 */
#include "core/headless.h"

#include <cstdio>

namespace {

FrameSink sink;

void SetMode(unsigned char) {}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  if (sink.frame) sink.frame(sink.context, frame, palette);
}

void Write(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

int WaitKey() { return 0; }

void Pause(unsigned ms) {
  if (sink.pause) sink.pause(sink.context, ms);
}

}  // namespace

DisplayBackend HeadlessDisplay() { return {SetMode, ShowFrame, Write, WaitKey, Pause}; }

void UseHeadlessDisplay(const FrameSink& chosen) {
  // The sink is set before the back end that reads it is installed.
  sink = chosen;
  UseDisplay(HeadlessDisplay());
}
