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
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "formats/gif_blocks.h"
#include "formats/palette.h"
#include "formats/scale.h"

// Browsers show delays under 2 cs as 10 cs.
constexpr long kGifShortestDelayCs = 2;
constexpr double kGifMostFps = 50;  // 2 cs per frame

// What a recording of a run is made at unless asked otherwise: small enough
// to share, and shown 4:3.
constexpr double kGifDefaultFps = 35;
constexpr FrameSize kGifDefaultSize{320, 240};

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

// Where frames are compressed: `run` hands a task to one of `threads`
// other threads (gif_writer.h gives worker_threads.h's); with none, or no
// `run`, each frame is compressed on the caller's thread as it is written.
struct GifWorkers {
  void* context = nullptr;
  int threads = 0;
  void (*run)(void* context, std::function<void()> task) = nullptr;
};

struct GifEncoder {
  GifSink sink;
  int loop = 0;      // repeats after the first showing; 0 = for ever
  int lossy = 0;     // the colour distance a pixel may be written at (near_colours.h); 0 = lossless
  std::shared_ptr<const FrameScale> scale;  // the size the frames are written at
  GifWorkers workers;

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
// workers' threads, if any, must outlive the encoding.
void GifEncoderBegin(GifEncoder& encoder, GifSink sink, int loop, FrameSize size, GifWorkers workers = {});
void GifEncoderAddFrame(GifEncoder& encoder, const unsigned char* pixels, const DacPalette& palette, long startCs);
// Gives the sink the waiting frames, the last one lasting until endCs, and
// the trailer. Returns false with the cause when the sink failed or there
// were no frames.
bool GifEncoderFinish(GifEncoder& encoder, long endCs, std::string& cause);
// Stops without caring about the result, after a failure elsewhere.
void GifEncoderAbandon(GifEncoder& encoder);

// A time on the timeline as a GIF's centiseconds.
long GifCentiseconds(double seconds);
