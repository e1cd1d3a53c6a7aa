// Where the emulated screen's output goes: a back end is five functions,
// filled in by the headless display, the window player or the web page, and
// chosen with UseDisplay. The core calls them and knows nothing else of them.
#pragma once

#include "core/frame.h"

struct DisplayBackend {
  void (*setMode)(unsigned char mode);
  void (*showFrame)(const unsigned char* frame, const DacPalette& palette);
  void (*write)(const char* text);
  int (*waitKey)();
  void (*pause)(unsigned ms);
};

void UseDisplay(const DisplayBackend& backend);

// Ends the run at the next frame. A back end asks from any of its calls
// (a recorder after its last frame, a player on a key); the effect computes
// no frame after the one being shown, and the run sequence goes back to
// text mode and returns as after a whole run. The pause that follows that
// frame, if any, is still given: it is the frame's time on screen. Safe
// from another thread or a signal handler. Cleared when the next run
// enters graphics mode.
void StopRun();
bool RunStopped();
