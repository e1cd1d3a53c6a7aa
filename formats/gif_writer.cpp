#include "formats/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/atomic_file.h"

namespace {

// Enough frames in flight to keep every worker busy, and few enough that a
// recording stays small in memory.
constexpr int kMostWorkers = 7;
constexpr int kFramesInFlightPerWorker = 2;

void FailWith(GifRecording& r, const std::string& cause) {
  if (r.failed) return;
  r.failed = true;
  r.error = WriteError(r.name, cause);
}

void Write(GifRecording& r, const std::vector<unsigned char>& bytes) {
  if (r.failed) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), r.stream) != bytes.size()) {
    FailWith(r, std::strerror(errno != 0 ? errno : EIO));
  }
}

void WriteOldest(GifRecording& r) {
  std::vector<unsigned char> bytes = r.encoding.front().get();
  r.encoding.pop_front();
  Write(r, bytes);
}

void WriteFrame(GifRecording& r, const GifFrame& frame, long delayCs) {
  if (r.failed) return;
  const GifPicture& picture = *frame.picture;
  if (!r.headerWritten) {
    r.globalColours = picture.colours;
    std::vector<unsigned char> header;
    AppendGifHeader(r.globalColours, r.loop, r.scale->size, header);
    Write(r, header);
    r.headerWritten = true;
  }
  // New colours recolour the whole picture, so such a frame is written whole.
  std::shared_ptr<const GifPicture> before = r.shown;
  if (before != nullptr && !SameColours(before->colours, picture.colours)) before = nullptr;
  const bool localColours = !SameColours(picture.colours, r.globalColours);
  const int delay = static_cast<int>(std::clamp(delayCs, kGifShortestDelayCs, 65535L));
  if (r.lossy > 0 && (r.near == nullptr || !SameColours(r.nearFor, picture.colours))) {
    r.near = std::make_shared<const NearColours>(NearColoursWithin(picture.colours, r.lossy));
    r.nearFor = picture.colours;
  }
  auto task = std::make_shared<std::packaged_task<std::vector<unsigned char>()>>(
      [before, after = frame.picture, localColours, delay, scale = r.scale, near = r.lossy > 0 ? r.near : nullptr] {
        std::vector<unsigned char> bytes;
        AppendGifFrame(before.get(), *after, localColours, delay, *scale, bytes, near.get());
        return bytes;
      });
  r.encoding.push_back(task->get_future());
  // The workers start with the first frame, once the picture is loaded:
  // their stacks take no room from the loader where memory is short.
  if (r.workers == nullptr) r.workers = std::make_unique<WorkerThreads>(WorkerThreads::Spare(kMostWorkers));
  r.workers->Run([task] { (*task)(); });
  const auto inFlight = static_cast<std::size_t>(std::max(1, kFramesInFlightPerWorker * r.workers->Count()));
  while (r.encoding.size() > inFlight) WriteOldest(r);
  r.shown = frame.picture;
}

// The picture the GIF shows for these pixels in these colours.
std::shared_ptr<GifPicture> Picture(GifRecording& r, const unsigned char* pixels, const DacPalette& palette) {
  if (!r.anyPalette || std::memcmp(r.lastPalette, palette, sizeof(DacPalette)) != 0) {
    std::memcpy(r.lastPalette, palette, sizeof(DacPalette));
    r.lastColours = MergeEqualColours(palette);
    r.anyPalette = true;
  }
  std::shared_ptr<GifPicture> picture(new GifPicture);  // not zeroed: every byte is set below
  picture->colours = r.lastColours;
  for (std::size_t i = 0; i < kScreenSize; ++i) picture->pixels[i] = r.lastColours.indexOf[pixels[i]];
  return picture;
}

}  // namespace

void GifBegin(GifRecording& r, std::FILE* stream, const std::string& name, int loop, FrameSize size) {
  GifAbandon(r);
  r.stream = stream;
  r.name = name;
  r.loop = loop;
  auto scale = std::make_shared<FrameScale>();
  MakeFrameScale(size, *scale);
  r.scale = std::move(scale);
  r.anyPalette = false;
  r.headerWritten = false;
  r.shown = nullptr;
  r.near = nullptr;
  r.failed = false;
  r.error.clear();
}

void GifAddFrame(GifRecording& r, const unsigned char* pixels, const DacPalette& palette, long startCs) {
  if (r.failed) return;
  std::shared_ptr<GifPicture> picture = Picture(r, pixels, palette);
  if (r.waitingCount > 0 && SamePicture(*r.waiting[r.waitingCount - 1].picture, *picture)) return;
  if (r.waitingCount == 2) {
    WriteFrame(r, r.waiting[0], r.waiting[1].startCs - r.waiting[0].startCs);
    r.waiting[0] = r.waiting[1];
    r.waitingCount = 1;
  }
  r.waiting[r.waitingCount++] = {std::move(picture), startCs};
}

bool GifFinish(GifRecording& r, long endCs, std::string& error) {
  if (r.waitingCount == 2) {
    GifFrame& first = r.waiting[0];
    GifFrame& last = r.waiting[1];
    // A last frame too short to be shown gives its time to the one before.
    if (endCs - last.startCs < kGifShortestDelayCs) {
      WriteFrame(r, first, endCs - first.startCs);
    } else {
      WriteFrame(r, first, last.startCs - first.startCs);
      WriteFrame(r, last, endCs - last.startCs);
    }
  } else if (r.waitingCount == 1) {
    WriteFrame(r, r.waiting[0], endCs - r.waiting[0].startCs);
  } else {
    FailWith(r, "no frames to write");
  }
  while (!r.encoding.empty()) WriteOldest(r);
  Write(r, {kGifTrailer});
  if (!r.failed && std::fflush(r.stream) != 0) FailWith(r, std::strerror(errno));
  GifAbandon(r);
  if (r.failed) error = r.error;
  return !r.failed;
}

void GifAbandon(GifRecording& r) {
  r.encoding.clear();
  r.workers.reset();
  for (GifFrame& frame : r.waiting) frame = {};
  r.waitingCount = 0;
  r.shown = nullptr;
}
