// Animated GIF89a, lossless and small: one global colour table holding each
// distinct colour of the DAC once, a NETSCAPE2.0 loop block, and each frame
// cropped to the rectangle that changed since the frame before it (see
// gif_blocks.h). Frames are given with their start time in centiseconds; a
// frame that shows the same colours as the one before it only lengthens
// that one's delay. The encoder hands its bytes, in file order, to a sink;
// with worker threads the frames are compressed on them, else on the
// caller's thread, to the same bytes either way. It needs no file and no
// thread of its own, so the web page's build has it too (gif_writer.h
// writes one into a file).
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "formats/gif_blocks.h"
#include "formats/palette.h"
#include "formats/scale.h"

class WorkerThreads;

// Browsers show delays under 2 cs as 10 cs.
constexpr long kGifShortestDelayCs = 2;

struct GifFrame {
  std::shared_ptr<GifPicture> picture;
  long startCs = 0;
};

// Where the encoder's bytes go: write returns false with the cause when
// they could not be kept, and the encoder then stops.
struct GifSink {
  void* context = nullptr;
  bool (*write)(void* context, const unsigned char* bytes, std::size_t size, std::string& cause) = nullptr;
};

struct GifEncoder {
  GifSink sink;
  int loop = 0;      // repeats after the first showing; 0 = for ever
  int lossy = 0;     // the colour distance a pixel may be written at (near_colours.h); 0 = lossless
  std::shared_ptr<const FrameScale> scale;  // the size the frames are written at
  WorkerThreads* workers = nullptr;         // none: frames are compressed as they are written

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
  std::deque<std::future<std::vector<unsigned char>>> encoding;  // frames being compressed, in file order
  bool failed = false;
  std::string cause;  // why, once failed
};

// Starts a GIF of frames shown at `size`, one that IsFrameSize accepts; the
// workers, if any, must outlive the encoding.
void GifEncoderBegin(GifEncoder& encoder, GifSink sink, int loop, FrameSize size, WorkerThreads* workers);
void GifEncoderAddFrame(GifEncoder& encoder, const unsigned char* pixels, const DacPalette& palette, long startCs);
// Gives the sink the waiting frames, the last one lasting until endCs, and
// the trailer. Returns false with the cause when the sink failed or there
// were no frames.
bool GifEncoderFinish(GifEncoder& encoder, long endCs, std::string& cause);
// Stops without caring about the result, after a failure elsewhere.
void GifEncoderAbandon(GifEncoder& encoder);

// A time on the timeline as a GIF's centiseconds.
long GifCentiseconds(double seconds);
