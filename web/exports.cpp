// What the page calls (page.js): play a picture on the page, run one
// without pacing or drawing and sum up its frames, time the phases, turn a
// picture the browser decoded into one the effect takes, take a picture's
// particles out and back for a link, scale a still for Save PNG and check a
// recording's size and stretch before the recording module (record.cpp) is
// loaded.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/headless.h"
#include "core/limits.h"
#include "core/run.h"
#include "core/vga.h"
#include "convert/picture_file.h"
#include "convert/picture_kind.h"
#include "convert/convert.h"
#include "formats/frame_sampler.h"
#include "formats/scale.h"
#include "web/crc32.h"
#include "web/headless_run.h"
#include "web/page_display.h"

namespace {

// An unpaced run: its exit status, the frames it presented and zlib's CRC-32
// of all their indices in order.
struct RenderSummary {
  std::int32_t status;
  std::int32_t frames;
  std::uint32_t crc32;
};

// An unpaced run's milliseconds per frame in each of the three phases.
struct PhaseTimes {
  std::int32_t status;
  std::int32_t frames;
  double msPerFrame[3];  // swirl, scatter, return
};

// A picture the browser decoded, converted: the picture file's bytes, or
// why there are none.
struct Converted {
  const unsigned char* bytes;
  std::uint32_t size;
  const char* error;
};

RenderSummary summary;
PhaseTimes times;
double phaseStartMs[4];
std::vector<unsigned char> convertedBytes;
std::string convertError;
Converted converted;
std::string refusal;
std::vector<unsigned char> mask;
std::vector<unsigned char> scaledRgba;

void SumFrame(void*, const unsigned char* pixels, const DacPalette&) {
  summary.crc32 = Crc32(summary.crc32, pixels, kScreenSize);
  ++summary.frames;
}

void TimeFrame(void*, const unsigned char*, const DacPalette&) {
  constexpr int kPhaseStart[4] = {kSwirlStart, kScatterStart, kReturnStart, kFadeStart};
  for (int phase = 0; phase < 4; ++phase)
    if (times.frames == kPhaseStart[phase]) phaseStartMs[phase] = emscripten_get_now();
  ++times.frames;
}

// A run on the headless display, each frame given to take.
int RunTaking(void (*take)(void*, const unsigned char*, const DacPalette&), const unsigned char* data,
              std::size_t size, std::uint32_t seed) {
  FrameSink sink;
  sink.frame = take;
  return RunHeadless(sink, data, size, seed);
}

}  // namespace

extern "C" {

// Plays the picture file's bytes on the page; resolves, through Asyncify,
// to the exit status once the run is over.
EMSCRIPTEN_KEEPALIVE int embers_play(const unsigned char* data, std::size_t size, std::uint32_t seed) {
  UseDisplay(PageDisplay());
  return RunEmbersOnBytes(data, size, seed);
}

// The whole run at once; the summary stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const RenderSummary* embers_render(const unsigned char* data, std::size_t size,
                                                        std::uint32_t seed) {
  summary = RenderSummary{};
  summary.status = RunTaking(SumFrame, data, size, seed);
  return &summary;
}

// The whole run at once, timed: the frames are taken and thrown away.
EMSCRIPTEN_KEEPALIVE const PhaseTimes* embers_time(const unsigned char* data, std::size_t size, std::uint32_t seed) {
  times = PhaseTimes{};
  times.status = RunTaking(TimeFrame, data, size, seed);
  if (times.frames == kEffectFrames) {
    constexpr int kPhaseFrames[3] = {kSwirlFrames, kScatterFrames, kReturnFrames};
    for (int phase = 0; phase < 3; ++phase)
      times.msPerFrame[phase] = (phaseStartMs[phase + 1] - phaseStartMs[phase]) / kPhaseFrames[phase];
  }
  return &times;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t embers_clock_seed() { return ClockSeed(); }

// The kind's name ("PNG") when the bytes are a picture the browser decodes
// for the conversion (PNG, JPEG, GIF, WebP, SVG); null for anything else,
// which goes to the effect's loader as it is (a BMP, or what the loader
// refuses).
EMSCRIPTEN_KEEPALIVE const char* embers_decoded_kind(const unsigned char* data, std::size_t size) {
  PictureKind kind = KindOf(data, size, "");
  bool decoded = kind == PictureKind::kPng || kind == PictureKind::kJpeg || kind == PictureKind::kGif ||
                 kind == PictureKind::kWebp || kind == PictureKind::kSvg;
  return decoded ? KindName(kind) : nullptr;
}

// Why a file is too large to read at all, as embers-prepare refuses it;
// empty when it is not.
EMSCRIPTEN_KEEPALIVE const char* embers_file_refusal(double bytes) {
  refusal = bytes > static_cast<double>(kMaxInputBytes) ? TooLargeInput() : "";
  return refusal.c_str();
}

// Why a picture is too large to decode, from the size its header claims
// (as embers-prepare refuses it); empty when it is not, or does not say.
EMSCRIPTEN_KEEPALIVE const char* embers_size_refusal(const unsigned char* data, std::size_t size) {
  long long width = 0, height = 0;
  PictureKind kind = KindOf(data, size, "");
  refusal = HeaderSize(kind, data, size, width, height) ? SizeRefusal(width, height) : "";
  return refusal.c_str();
}

// The conversion embers-prepare makes on width x height RGBA pixels, with
// its default options but for the particles (polarity: 0 as the picture
// says, 1 the dark pixels, 2 the light ones) and the style (0 auto, 1
// outline, 2 fill, 3 stipple), which the page offers as choices; a refusal
// says what to choose in the page's own words. The result stays valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const Converted* embers_convert(int width, int height, const unsigned char* rgba,
                                                     std::size_t size, int polarity, int style) {
  constexpr Polarity kPolarities[] = {Polarity::kAuto, Polarity::kDark, Polarity::kLight};
  constexpr Style kStyles[] = {Style::kAuto, Style::kOutline, Style::kFill, Style::kStipple};
  ConvertOptions options;
  options.polarity = kPolarities[polarity >= 0 && polarity < 3 ? polarity : 0];
  options.style = kStyles[style >= 0 && style < 4 ? style : 0];
  ConvertedPicture picture;
  convertError.clear();
  convertedBytes.clear();
  if (ConvertPixels(width, height, rgba, size, options, picture, convertError)) {
    convertedBytes = EncodePictureBmp(picture.marks);
  } else if (picture.advice == ConvertAdvice::kChoosePolarity) {
    convertError = picture.refusal + "; choose Particles: light pixels or dark pixels";
  } else if (picture.advice == ConvertAdvice::kTryLight) {
    convertError = picture.refusal + " (for a light shape on a dark or transparent background, choose Particles: light pixels)";
  }
  converted = {convertedBytes.data(), static_cast<std::uint32_t>(convertedBytes.size()),
               convertedBytes.empty() ? convertError.c_str() : nullptr};
  return &converted;
}

// The particles of a picture file as the effect's loader reads it: 320 x
// 200 bytes, row 0 at the top, 1 for a particle; null when the effect would
// refuse the picture (not one it reads, or too many points). Valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const unsigned char* embers_particle_mask(const unsigned char* data, std::size_t size) {
  UseHeadlessDisplay(FrameSink{});
  InitVideo(kGraphicsMode);
  bool loaded = ShowBmpBytes(data, size) != 0;
  mask.assign(kScreenSize, 0);
  int points = 0;
  for (std::size_t i = 0; i < kScreenSize; ++i) points += mask[i] = vMem[i] == kMarkColour;
  InitVideo(kTextMode);
  return loaded && points <= kMaxParticles ? mask.data() : nullptr;
}

// The picture file embers-prepare writes for those particles (320 x 200
// bytes, 1 for a particle); the result stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const Converted* embers_picture_of_mask(const unsigned char* marks) {
  convertedBytes = EncodePictureBmp(std::vector<unsigned char>(marks, marks + kScreenSize));
  converted = {convertedBytes.data(), static_cast<std::uint32_t>(convertedBytes.size()), nullptr};
  return &converted;
}

// When the run's part of that name starts (or "end", when it ends), in
// seconds on its clock; -1 for a name that is none of them.
EMSCRIPTEN_KEEPALIVE double embers_run_moment(const char* name) {
  for (const RunMoment& moment : kRunMoments) {
    if (std::string(name) == moment.name) return moment.seconds;
  }
  return -1;
}

// The 320 x 200 RGBA frame at width x height (a size IsFrameSize accepts),
// each pixel the one ScaleFrame picks, as a still of the recorder's is
// scaled (at 1600 x 1200 each pixel exactly 5 x 6 copies). Valid until the
// next call.
EMSCRIPTEN_KEEPALIVE const unsigned char* embers_scale_rgba(const unsigned char* rgba, int width, int height) {
  auto scale = std::make_unique<FrameScale>();
  MakeFrameScale(FrameSize{width, height}, *scale);
  scaledRgba.resize(4 * PixelCount(scale->size));
  unsigned char* out = scaledRgba.data();
  for (int row = 0; row < height; ++row) {
    const unsigned char* source = rgba + 4 * static_cast<std::size_t>(scale->sourceRow[row]) * kScreenWidth;
    for (int column = 0; column < width; ++column, out += 4) {
      std::memcpy(out, source + 4 * static_cast<std::size_t>(scale->sourceColumn[column]), 4);
    }
  }
  return scaledRgba.data();
}

// Whether a recording can be made at width x height (IsFrameSize).
EMSCRIPTEN_KEEPALIVE int embers_is_frame_size(int width, int height) { return IsFrameSize({width, height}) ? 1 : 0; }
}
