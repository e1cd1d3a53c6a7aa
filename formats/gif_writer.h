// Animated GIF89a, lossless and small: one global colour table holding each
// distinct colour of the DAC once, a NETSCAPE2.0 loop block, and each frame
// cropped to the rectangle that changed since the frame before it (see
// gif_blocks.h). Frames are given with their start time in centiseconds; a
// frame that shows the same colours as the one before it only lengthens
// that one's delay. The frames are compressed on worker threads and written
// in order by the caller's thread.
#pragma once

#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "formats/gif_blocks.h"
#include "formats/palette.h"
#include "formats/scale.h"
#include "formats/worker_threads.h"

// Browsers show delays under 2 cs as 10 cs.
constexpr long kGifShortestDelayCs = 2;

struct GifFrame {
  std::shared_ptr<GifPicture> picture;
  long startCs = 0;
};

struct GifRecording {
  std::FILE* stream = nullptr;
  std::string name;  // for messages
  int loop = 0;      // repeats after the first showing; 0 = for ever
  int lossy = 0;     // the colour distance a pixel may be written at (near_colours.h); 0 = lossless
  std::shared_ptr<const FrameScale> scale;  // the size the frames are written at

  // The palette last given and its colours merged, so that each palette is merged once.
  DacPalette lastPalette = {};
  DistinctColours lastColours = {};
  bool anyPalette = false;

  bool headerWritten = false;
  DistinctColours globalColours = {};
  std::shared_ptr<const GifPicture> shown;  // the picture after the last frame written
  std::shared_ptr<const NearColours> near;  // for lossy frames in nearFor's colours
  DistinctColours nearFor = {};
  // A frame's delay is known once the next different frame arrives, and the
  // last frame may still turn out too short to show; so two frames wait.
  GifFrame waiting[2];
  int waitingCount = 0;
  std::unique_ptr<WorkerThreads> workers;
  std::deque<std::future<std::vector<unsigned char>>> encoding;  // frames being compressed, in file order
  bool failed = false;
  std::string error;
};

// Starts a GIF of frames shown at `size`, one that IsFrameSize accepts.
void GifBegin(GifRecording& recording, std::FILE* stream, const std::string& name, int loop, FrameSize size);
void GifAddFrame(GifRecording& recording, const unsigned char* pixels, const DacPalette& palette, long startCs);
// Writes the waiting frames, the last one lasting until endCs, and the
// trailer, and flushes the stream (which stays open). Returns false with a
// message naming the file.
bool GifFinish(GifRecording& recording, long endCs, std::string& error);
// Stops without caring about the result, after a failure elsewhere.
void GifAbandon(GifRecording& recording);
