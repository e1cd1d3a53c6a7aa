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
