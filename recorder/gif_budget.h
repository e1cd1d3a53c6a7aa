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
// writer does), on worker threads: about a recording's work for all the
// settings together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/scale.h"
#include "recorder/plan.h"

struct GifSettings {
  double fps;
  int lossy;  // GifRecording::lossy; 0 = lossless
  FrameSize size;
};

constexpr int kGifSampleEvery = 32;

// Best first: the asked rate and size lossless, lossier, then smaller 4:3
// sizes and then lower rates at the lossiest.
std::vector<GifSettings> GifBudgetSettings(double fps, FrameSize size);

// The estimated bytes of a GIF of each setting of the run of the options'
// picture and seed, over the plan's stretch of it (--from, --to). Returns
// false when the picture is refused (the run's message is on standard
// error).
bool EstimateGifBytes(const RecordOptions& options, const RecordPlan& plan, const std::vector<GifSettings>& settings,
                      std::vector<double>& bytes);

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
