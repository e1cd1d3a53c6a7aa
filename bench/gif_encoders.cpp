/*
 * Collects the frames of one run in memory and turns them into GIF files by two routes.
 * SampleNextRun points the headless display at a FrameSampler, whose frames Take appends with
 * start times in centiseconds. WriteWithGiflib merges equal neighbours and hands the rest to
 * PutFrame, while WriteWithGifWriter passes each frame and its start to the GIF writer.
 * RunGifsicle works on finished files in a child process.
 */
#include "bench/gif_encoders.h"

#include <gif_lib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/headless.h"
#include "formats/changed.h"
#include "formats/gif_writer.h"
#include "formats/palette.h"
#include "formats/frame_sampler.h"
#include "recorder/plan.h"

extern char** environ;

namespace {

void Take(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& frames = *static_cast<SampledFrames*>(context);
  frames.pixels.emplace_back(pixels, pixels + kScreenSize);
  // Rounded from the frame number itself, so errors don't add up: at 35 frames per second frames
  // 1, 2 and 3 start at 3, 6 and 9, and frame 7 at exactly 20.
  frames.startCs.push_back(std::lround(100.0 * static_cast<double>(n) / kGifDefaultFps));
  // Each frame overwrites the palette, so the last one sampled serves the whole run in both
  // writers.
  std::memcpy(frames.palette, palette, sizeof(DacPalette));
}

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

// Over `shown`, the frame written before (or whole when none was).
bool PutFrame(GifFileType* gif, const unsigned char* shown, const unsigned char* pixels, long delayCs) {
  const bool whole = shown == nullptr;
  if (whole) shown = pixels;
  Rect rect = whole ? Rect{0, 0, kScreenWidth, kScreenHeight} : ChangedRect(shown, pixels);
  // An image can't be empty, so an unchanged frame becomes one pixel that carries the delay.
  if (rect.width == 0) rect = {0, 0, 1, 1};
  bool used[256] = {};
  for (int row = rect.top; row < rect.top + rect.height; ++row)
    for (int column = rect.left; column < rect.left + rect.width; ++column) {
      const int at = row * kScreenWidth + column;
      // Only changed values count: an unchanged pixel may hold the chosen index, since it is
      // written as transparent anyway.
      if (pixels[at] != shown[at]) used[pixels[at]] = true;
    }
  const bool* unused = std::find(used, used + 256, false);
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = static_cast<int>(std::clamp(delayCs, kGifShortestDelayCs, 65535L));
  // The first frame is compared with itself, which would make all of it transparent, so it gets no
  // such index. Nor does a frame whose changed pixels use all 256 values. If they hold just 0, 1
  // and 3, the index is 2.
  control.TransparentColor = whole || unused == used + 256 ? NO_TRANSPARENT_COLOR : static_cast<int>(unused - used);
  GifByteType controlBytes[4];
  const auto controlLength = static_cast<int>(EGifGCBToExtension(&control, controlBytes));
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, controlLength, controlBytes) == GIF_ERROR ||
      EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) == GIF_ERROR)
    return false;
  GifPixelType line[kScreenWidth];
  for (int row = rect.top; row < rect.top + rect.height; ++row) {
    const int at = row * kScreenWidth + rect.left;
    for (int i = 0; i < rect.width; ++i) {
      const bool kept = control.TransparentColor != NO_TRANSPARENT_COLOR && pixels[at + i] == shown[at + i];
      line[i] = kept ? static_cast<GifPixelType>(control.TransparentColor) : pixels[at + i];
    }
    if (EGifPutLine(gif, line, rect.width) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

SampledFrames SampleNextRun(void (*run)()) {
  SampledFrames frames;
  FrameSampler sampler;
  sampler.fps = kGifDefaultFps;
  sampler.context = &frames;
  sampler.emit = Take;
  FrameSink sink;
  sink.context = &sampler;
  sink.frame = [](void* context, const unsigned char* pixels, const DacPalette& palette) {
    SamplerFrame(*static_cast<FrameSampler*>(context), pixels, palette);
  };
  sink.pause = [](void* context, unsigned ms) { SamplerPause(*static_cast<FrameSampler*>(context), ms); };
  UseHeadlessDisplay(sink);
  run();
  frames.endCs = std::lround(100.0 * SamplerFinish(sampler));
  // The sink points at the local sampler, and that at frames, so it must leave the display before
  // they go.
  UseHeadlessDisplay(FrameSink{});
  return frames;
}

bool WriteWithGiflib(const SampledFrames& frames, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  int error = 0;
  GifFileType* gif = EGifOpen(file, WriteToFile, &error);
  bool ok = gif != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, true);
    const RgbPalette rgb = PaletteToRgb(frames.palette);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {rgb.colours[i].r, rgb.colours[i].g, rgb.colours[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    ok = map != nullptr && EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, map) != GIF_ERROR;
    // giflib has made its own copy of the map.
    GifFreeMapObject(map);
  }
  // Each frame that differs from the one before, lasting until the next.
  const std::size_t count = frames.pixels.size();
  const unsigned char* written = nullptr;
  for (std::size_t start = 0; ok && start < count;) {
    std::size_t next = start + 1;
    while (next < count && frames.pixels[next] == frames.pixels[start]) ++next;
    // With starts 0, 3 and 6 and the first two frames equal, one image lasts 6 - 0 = 6; the last
    // run of equals lasts until endCs.
    const long until = next < count ? frames.startCs[next] : frames.endCs;
    ok = PutFrame(gif, written, frames.pixels[start].data(), until - frames.startCs[start]);
    written = frames.pixels[start].data();
    start = next;
  }
  // Runs after a failure too, to release gif; the file itself stays open for fclose.
  if (gif != nullptr && EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  // fclose is called first, so the file is closed whatever ok says and a failed last flush is
  // reported.
  return std::fclose(file) == 0 && ok;
}

bool WriteWithGifWriter(const SampledFrames& frames, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  GifRecording recording;
  GifBegin(recording, file, path, 0, kStoredFrameSize);
  for (std::size_t i = 0; i < frames.pixels.size(); ++i)
    GifAddFrame(recording, frames.pixels[i].data(), frames.palette, frames.startCs[i]);
  std::string error;
  const bool ok = GifFinish(recording, frames.endCs, error);
  return std::fclose(file) == 0 && ok;
}

bool RunGifsicle(const std::string& in, const std::string& out, const std::string& extra) {
  const char* plain[] = {"gifsicle", "-O3", in.c_str(), "-o", out.c_str(), nullptr};
  const char* more[] = {"gifsicle", "-O3", extra.c_str(), in.c_str(), "-o", out.c_str(), nullptr};
  const char** argv = extra.empty() ? plain : more;
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gifsicle", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  // A missing gifsicle fails the spawn or ends the child with a nonzero status; both give false.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
