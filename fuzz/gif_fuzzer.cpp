// The GIF writer on any sequence of frames: each frame is the one before it
// with a rectangle repainted (in one index, in many, or in all 256, which
// leaves no index free for transparency) or a palette entry changed, shown
// 0 to 3 cs after the one before. Read back with giflib and laid over each
// other as a browser shows them, the images must give every frame that
// looks different from the one before exactly, in its colours and for its
// time; only a last frame too short to be shown may give its time to the
// one before.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/vga.h"
#include "formats/gif_writer.h"
#include "formats/palette.h"
#include "tests/support/decoders.h"

namespace {

constexpr std::size_t kBytesPerFrame = 8;
constexpr int kMostFrames = 8;

struct Frame {
  std::vector<unsigned char> pixels;
  DacPalette palette;
  long startCs;
  std::vector<unsigned char> rgb;  // how it looks
};

void Check(bool holds) {
  if (!holds) std::abort();
}

int Scaled(std::uint8_t byte, int range) { return byte * range / 256; }

// Repaints a rectangle or a palette entry of `frame` as the eight bytes say.
void Change(Frame& frame, const std::uint8_t* op) {
  int left = Scaled(op[1], kScreenWidth), top = Scaled(op[2], kScreenHeight);
  int width = 1 + Scaled(op[3], kScreenWidth - left), height = 1 + Scaled(op[4], kScreenHeight - top);
  std::uint8_t value = op[5];
  switch (op[0] % 4) {
    case 0:  // one index
    case 1:  // many indices
    case 2:  // every index, when the rectangle is large enough
      for (int row = top; row < top + height; ++row)
        for (int column = left; column < left + width; ++column) {
          int k = (row - top) * width + (column - left);
          int v = op[0] % 4 == 0 ? value : op[0] % 4 == 1 ? value ^ (k % 7) : value + k;
          frame.pixels[static_cast<std::size_t>(row * kScreenWidth + column)] = static_cast<unsigned char>(v);
        }
      break;
    default:  // one palette entry
      frame.palette[op[7]][op[0] / 4 % 3] = value & 63;
      break;
  }
}

long Delay(long cs) { return std::clamp(cs, kGifShortestDelayCs, 65535L); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kBytesPerFrame) return 0;
  std::vector<Frame> frames;
  Frame frame{std::vector<unsigned char>(kScreenSize, 0), {}, 0, {}};
  SetPal();
  std::memcpy(frame.palette, dac, sizeof(DacPalette));
  long endGap = data[0] % 4;
  for (std::size_t at = 1; at + kBytesPerFrame <= size && frames.size() < kMostFrames; at += kBytesPerFrame) {
    if (!frames.empty()) frame.startCs += data[at + 6] % 4;
    Change(frame, data + at);
    frame.rgb.resize(kRgb24FrameSize);
    FrameToRgb24(frame.pixels.data(), frame.palette, frame.rgb.data());
    frames.push_back(frame);
  }
  long endCs = frames.back().startCs + endGap;

  // What should be shown: each run of identical frames once, from its start.
  std::vector<const Frame*> shown;
  for (const Frame& f : frames)
    if (shown.empty() || shown.back()->rgb != f.rgb) shown.push_back(&f);
  std::vector<long> delays;
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) delays.push_back(Delay(shown[i + 1]->startCs - shown[i]->startCs));
  delays.push_back(Delay(endCs - shown.back()->startCs));
  if (shown.size() >= 2 && endCs - shown.back()->startCs < kGifShortestDelayCs) {
    shown.pop_back();
    delays.pop_back();
    delays.back() = Delay(endCs - shown.back()->startCs);
  }

  static const std::string path = "/tmp/embers-fuzz-gif-" + std::to_string(getpid()) + ".gif";
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  Check(stream != nullptr);
  static GifRecording recording;
  GifBegin(recording, stream, path, 0, kStoredFrameSize);
  for (const Frame& f : frames) GifAddFrame(recording, f.pixels.data(), f.palette, f.startCs);
  std::string error;
  Check(GifFinish(recording, endCs, error));
  Check(std::fclose(stream) == 0);

  DecodedGif gif = DecodeGif(path);
  std::remove(path.c_str());
  Check(gif.ok && gif.width == kScreenWidth && gif.height == kScreenHeight);
  Check(gif.frames.size() == shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Check(gif.frames[i].rgb == shown[i]->rgb);
    Check(gif.frames[i].delayCs == delays[i]);
  }
  return 0;
}
