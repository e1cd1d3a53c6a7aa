// F12's screenshots: the frame as a 320 x 200 paletted PNG with its 5:6
// pixel aspect in the file, under a new name in the current directory
// (embers-DATE-TIME.png, then -2, -3, ... within the same second), never
// over an earlier file. Says on standard error where it went, or why not.
#pragma once

#include "core/frame.h"

void SaveScreenshot(const unsigned char* frame, const DacPalette& palette);
