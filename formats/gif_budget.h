// A size budget for a GIF (--max-size): the settings a recording may be
// made at, best-looking first, and a quick estimate of each one's bytes.
//
// The order was measured on the sample (PSNR of the frames a viewer shows
// against the lossless recording's, bench/gif_quality.h): colours written
// within a small distance of their own (lossy LZW) cost far less than
// fewer frames a second for the bytes they save, and so does a smaller
// size (each frame is still every pixel of the stored one); so the
// distance grows first, up to 64, past which the effect's 101 colours
// hardly gain, then the size falls to 320 x 240, and last the frame rate
// through the delays browsers honour. On the sample at 320 x 240, 35
// frames a second: lossless 20.6 MB; distance 16 about 12 MB at 41 dB,
// 40 about 8.2 MB at 35 dB; 25 frames a second at 64 about 4.4 MB at
// 28 dB.
//
// The estimate runs the effect once and compresses only every
// kGifSampleEvery-th frame of each setting (over the frame before it, as the
// writer does), on worker threads where it is given them: about a
// recording's work for all the settings together, and the same estimate
// with threads or without. embers-render and the web page both record
// within a budget through this: the same estimates, choices and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/headless.h"
#include "formats/gif_encoder.h"
#include "formats/scale.h"

struct GifSettings {
  double fps;
  int lossy;  // GifRecording::lossy; 0 = lossless
  FrameSize size;
};

constexpr int kGifSampleEvery = 32;

// Best first: the asked rate and size lossless, lossier, then smaller 4:3
// sizes and then lower rates at the lossiest.
std::vector<GifSettings> GifBudgetSettings(double fps, FrameSize size);

// Runs the effect once on the headless display, its frames and pauses given
// to the sink; returns the run's exit status.
using HeadlessRunner = std::function<int(const FrameSink& sink)>;

// The estimated bytes of a GIF of each setting of the run that `run` makes,
// over the stretch of it from `from` to `to` (seconds on its clock; to may
// be infinity for the run's end), compressed on `workers` (none: on the
// caller's thread). Returns false when the run failed (the picture was
// refused).
bool EstimateGifBytes(const HeadlessRunner& run, double from, double to, const std::vector<GifSettings>& settings,
                      GifWorkers workers, std::vector<double>& bytes);

// Estimates run about 1 % over; a setting is taken when its estimate is
// within the budget less this share.
constexpr double kGifEstimateMargin = 0.02;

// The best of settings[first..] whose estimate fits in `budget` bytes, its
// index in `index`; where the budget falls between two lossy steps at one
// rate and size, the distance between them that the line between their estimates
// puts at the budget, rounded up (sizes fall ever more slowly as the
// distance grows, so the line lies above them). None when nothing fits.
std::optional<GifSettings> ChooseGifSettings(const std::vector<GifSettings>& settings, const std::vector<double>& bytes,
                                             double budget, std::size_t first, std::size_t& index);

// How one try at a setting came out.
enum class GifTry { kWithin, kOverBudget, kFailed };

struct GifBudgetOutcome {
  enum Result { kMade, kFailed, kNothingFits } result = kNothingFits;
  GifSettings chosen{};  // kMade: the setting of the file that fits
};

// A GIF within `budget` bytes, made by `attempt` at the best setting whose
// estimate fits; one that comes out over the budget is made again at the
// next (that setting's own step, where the distance lay between two).
// Stops at the first try that fails.
GifBudgetOutcome MakeGifWithinBudget(const std::vector<GifSettings>& settings, const std::vector<double>& bytes,
                                     double budget, const std::function<GifTry(const GifSettings&)>& attempt);
