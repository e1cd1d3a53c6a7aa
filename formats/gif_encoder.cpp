/*
 * Turns timed screen pictures into GIF bytes for a sink. Each added picture is recoloured to
 * merged palette indices and waits, with at most one other, until its delay is known; WriteFrame
 * then compresses it on a worker or on the caller's thread, and a queue of futures keeps the
 * results in file order. Calls go Begin, AddFrame per picture, then Finish, or Abandon to give up.
 * The first failure is kept in the encoder and turns later writes into no-ops.
 */
#include "formats/gif_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Enough frames in flight to keep every worker busy, and few enough that a
// recording stays small in memory.
constexpr int kFramesInFlightPerWorker = 2;

void FailWith(GifEncoder& e, const std::string& cause) {
  if (e.failed) return;
  e.failed = true;
  e.cause = cause;
}

void Write(GifEncoder& e, const std::vector<unsigned char>& bytes) {
  if (e.failed) return;
  std::string cause;
  if (!e.sink.write(e.sink.context, bytes.data(), bytes.size(), cause)) FailWith(e, cause);
}

void WriteOldest(GifEncoder& e) {
  // get() waits for the oldest frame, so the sink sees file order, on the caller's thread, even
  // when a later frame is compressed first.
  std::vector<unsigned char> bytes = e.encoding.front().get();
  e.encoding.pop_front();
  Write(e, bytes);
}

void WriteFrame(GifEncoder& e, const GifFrame& frame, long delayCs) {
  if (e.failed) return;
  const GifPicture& picture = *frame.picture;
  if (!e.headerWritten) {
    // The global table is the first frame's colours, so the header cannot be written before that
    // frame arrives.
    e.globalColours = picture.colours;
    std::vector<unsigned char> header;
    AppendGifHeader(e.globalColours, e.loop, e.scale->size, header);
    Write(e, header);
    e.headerWritten = true;
  }
  // New colours recolour the whole picture, so such a frame is written whole.
  std::shared_ptr<const GifPicture> before = e.shown;
  if (before != nullptr && !SameColours(before->colours, picture.colours)) before = nullptr;
  const bool localColours = !SameColours(picture.colours, e.globalColours);
  // A delay of 1 cs is written as 2; 65535 is the most the format's 16-bit field holds.
  const int delay = static_cast<int>(std::clamp(delayCs, kGifShortestDelayCs, 65535L));
  if (e.lossy > 0 && (e.near == nullptr || !SameColours(e.nearFor, picture.colours))) {
    e.near = std::make_shared<const NearColours>(NearColoursWithin(picture.colours, e.lossy));
    e.nearFor = picture.colours;
  }
  // The task holds shared pointers, not the encoder, so it can still run after its future is
  // dropped or shown moves on. It is itself shared because std::function needs a copyable callable
  // and a packaged_task can only be moved.
  auto task = std::make_shared<std::packaged_task<std::vector<unsigned char>()>>(
      [before, after = frame.picture, localColours, delay, scale = e.scale, near = e.lossy > 0 ? e.near : nullptr] {
        std::vector<unsigned char> bytes;
        AppendGifFrame(before.get(), *after, localColours, delay, *scale, bytes, near.get());
        return bytes;
      });
  e.encoding.push_back(task->get_future());
  const bool beside = e.workers.run != nullptr && e.workers.threads > 0;
  if (beside) {
    e.workers.run(e.workers.context, [task] { (*task)(); });
  } else {
    (*task)();
  }
  // With 7 threads up to 14 frames stay queued, with none just one; past that the caller waits,
  // which bounds the memory held.
  const auto inFlight = static_cast<std::size_t>(std::max(1, kFramesInFlightPerWorker * (beside ? e.workers.threads : 0)));
  while (e.encoding.size() > inFlight) WriteOldest(e);
  e.shown = frame.picture;
}

// The picture the GIF shows for these pixels in these colours.
std::shared_ptr<GifPicture> Picture(GifEncoder& e, const unsigned char* pixels, const DacPalette& palette) {
  if (!e.anyPalette || std::memcmp(e.lastPalette, palette, sizeof(DacPalette)) != 0) {
    std::memcpy(e.lastPalette, palette, sizeof(DacPalette));
    e.lastColours = MergeEqualColours(palette);
    e.anyPalette = true;
  }
  std::shared_ptr<GifPicture> picture(new GifPicture);  // not zeroed: every byte is set below
  picture->colours = e.lastColours;
  // Entries of equal colour get one index, so pictures that look the same also compare equal when
  // frames are added.
  for (std::size_t i = 0; i < kScreenSize; ++i) picture->pixels[i] = e.lastColours.indexOf[pixels[i]];
  return picture;
}

}  // namespace

void GifEncoderBegin(GifEncoder& e, GifSink sink, int loop, FrameSize size, GifWorkers workers) {
  GifEncoderAbandon(e);
  e.sink = sink;
  e.loop = loop;
  auto scale = std::make_shared<FrameScale>();
  MakeFrameScale(size, *scale);
  e.scale = std::move(scale);
  e.workers = workers;
  e.anyPalette = false;
  e.headerWritten = false;
  e.shown = nullptr;
  // WriteFrame reuses this table by comparing colours alone, not the distance, so one built for
  // another lossy value must go. lossy itself stays as the caller set it.
  e.near = nullptr;
  e.failed = false;
  e.cause.clear();
}

void GifEncoderAddFrame(GifEncoder& e, const unsigned char* pixels, const DacPalette& palette, long startCs) {
  if (e.failed) return;
  std::shared_ptr<GifPicture> picture = Picture(e, pixels, palette);
  if (e.waitingCount > 0 && SamePicture(*e.waiting[e.waitingCount - 1].picture, *picture)) return;
  if (e.waitingCount == 2) {
    // A third different picture settles the first one's delay: with starts at 0, 3 and 6 cs, the
    // first is written with 3 - 0 = 3.
    WriteFrame(e, e.waiting[0], e.waiting[1].startCs - e.waiting[0].startCs);
    e.waiting[0] = e.waiting[1];
    e.waitingCount = 1;
  }
  e.waiting[e.waitingCount++] = {std::move(picture), startCs};
}

bool GifEncoderFinish(GifEncoder& e, long endCs, std::string& cause) {
  if (e.waitingCount == 2) {
    GifFrame& first = e.waiting[0];
    GifFrame& last = e.waiting[1];
    // A last frame too short to be shown gives its time to the one before.
    if (endCs - last.startCs < kGifShortestDelayCs) {
      // With starts at 3 and 6 and the end at 7, the last would last 1 cs, so it is dropped and
      // the first gets 7 - 3 = 4.
      WriteFrame(e, first, endCs - first.startCs);
    } else {
      WriteFrame(e, first, last.startCs - first.startCs);
      WriteFrame(e, last, endCs - last.startCs);
    }
  } else if (e.waitingCount == 1) {
    WriteFrame(e, e.waiting[0], endCs - e.waiting[0].startCs);
  } else {
    FailWith(e, "no frames to write");
  }
  while (!e.encoding.empty()) WriteOldest(e);
  Write(e, {kGifTrailer});
  // Leaves failed and cause untouched, so both can still be read below.
  GifEncoderAbandon(e);
  if (e.failed) cause = e.cause;
  return !e.failed;
}

void GifEncoderAbandon(GifEncoder& e) {
  e.encoding.clear();
  for (GifFrame& frame : e.waiting) frame = {};
  e.waitingCount = 0;
  e.shown = nullptr;
}

long GifCentiseconds(double seconds) { return std::lround(100.0 * seconds); }
