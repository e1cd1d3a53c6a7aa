// Animated GIF89a through giflib: one global colour table from the DAC, a
// NETSCAPE2.0 loop block, and each frame cropped to the rectangle that
// changed since the frame before it. Frames are given with their start time
// in centiseconds; a frame identical to the one before it only lengthens
// that one's delay.
#pragma once

#include <cstdio>
#include <string>

#include "core/frame.h"

struct GifFileType;

// Browsers show delays under 2 cs as 10 cs.
constexpr long kGifShortestDelayCs = 2;

struct GifFrame {
  unsigned char pixels[kScreenSize];
  DacPalette palette;
  long startCs;
};

// Large: keep it off the stack.
struct GifRecording {
  std::FILE* stream = nullptr;
  std::string name;  // for messages
  int loop = 0;      // repeats after the first showing; 0 = for ever

  GifFileType* gif = nullptr;
  DacPalette globalPalette;
  unsigned char shown[kScreenSize];  // the picture after the last frame written
  DacPalette shownPalette;
  bool anyWritten = false;
  // A frame's delay is known once the next different frame arrives, and the
  // last frame may still turn out too short to show; so two frames wait.
  GifFrame waiting[2];
  int waitingCount = 0;
  bool failed = false;
  int writeErrno = 0;
  std::string error;
};

void GifBegin(GifRecording& recording, std::FILE* stream, const std::string& name, int loop);
void GifAddFrame(GifRecording& recording, const unsigned char* pixels, const DacPalette& palette, long startCs);
// Writes the waiting frames, the last one lasting until endCs, closes the
// GIF and flushes the stream (which stays open). Returns false with a message naming the file.
bool GifFinish(GifRecording& recording, long endCs, std::string& error);
// Closes without caring about the result, after a failure elsewhere.
void GifAbandon(GifRecording& recording);
