// The headless back end: no window and no terminal. Frames and pauses go to
// a sink (a recorder, a test, or nowhere), text goes to standard error and a
// key wait returns at once.
#pragma once

#include "core/backend.h"

struct FrameSink {
  void* context = nullptr;
  void (*frame)(void* context, const unsigned char* pixels, const DacPalette& palette) = nullptr;
  void (*pause)(void* context, unsigned ms) = nullptr;
};

DisplayBackend HeadlessDisplay();
void UseHeadlessDisplay(const FrameSink& sink);
