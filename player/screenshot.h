// F12's screenshots: the frame as a 1600 x 1200 paletted PNG, each pixel
// 5 x 6 copies, so that it shows at 4:3 as the screen does in any viewer
// and stays exact, under a new name in the current directory
// (embers-DATE-TIME.png, then -2, -3, ... within the same second), never
// over an earlier file. Says on standard error where it went, or why not.
#pragma once

#include "core/frame.h"
#include "formats/scale.h"

constexpr FrameSize kScreenshotSize = kLargestShownSize;

void SaveScreenshot(const unsigned char* frame, const DacPalette& palette);
