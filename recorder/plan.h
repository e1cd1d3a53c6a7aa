// What embers-render is to write, worked out from its options and checked
// against them before anything runs: the format (named, or implied by the
// output's name; a name that implies none needs --format), its frame rate,
// loop count, single frame or numbered frame names, and the video container.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/timeline.h"
#include "formats/frame_sampler.h"
#include "formats/gif_encoder.h"
#include "formats/scale.h"

enum class RecordFormat { kGif, kPng, kVideo, kRgb24, kRaw };

// What the command line asked for; unset numbers are -1.
struct RecordOptions {
  std::string picture;
  std::string output;
  std::string format;  // as named by --format, else empty
  double fps = -1;
  long frame = -1;
  long loop = -1;
  FrameSize size{-1, -1};
  std::uint64_t maxSize = 0;  // --max-size in bytes; 0 for none
  std::string from, to;  // as given to --from and --to, else empty
  bool anyPicture = false;  // a picture the loader refuses is converted
  bool quiet = false;
  bool announceSeed = true;  // the seed line, unless quiet
  std::uint32_t seed = 0;    // the clock's, when none was given
  // The picture's bytes, read once, for a picture run more than once that
  // might not be read twice (a pipe); else the picture is read from its name.
  const std::vector<unsigned char>* pictureBytes = nullptr;
};

constexpr double kVideoDefaultFps = 70;
constexpr double kMostFps = 1000;

// The sizes each format takes by default (a GIF's, with its frame rate, in
// gif_encoder.h): a still exact, 5 x 6 copies of each pixel (a paletted PNG
// keeps that small); a sequence's frames at 4:3.
constexpr FrameSize kPngStillSize = kLargestShownSize;
constexpr FrameSize kPngSequenceSize{640, 480};

// A printf-style frame number in a file name, as in "frames/%04d.png".
struct FrameNamePattern {
  std::string before, after;
  int width = 0;
  bool zeroPadded = false;
};

// What will be written, worked out from the options.
struct RecordPlan {
  RecordFormat format = RecordFormat::kRaw;
  std::string container;   // video: "mp4", "webm" or "matroska"
  double fps = 0;          // time-based formats
  int loop = 0;            // gif
  FrameSize size{};        // gif and png; video: kVideoSampleAspect or a size in square pixels
  int lossy = 0;           // gif: GifRecording::lossy
  std::uint64_t maxBytes = 0;  // gif and video: a file over it is not put in place; 0 for no limit
  long bitsPerSecond = 0;      // video: a bitrate to aim at, or 0 for the encoder's quality setting
  long frame = -1;         // png: the single frame (OUTPUT taken as it is), or -1 for a sequence
  FrameNamePattern names;  // png sequence
  // The stretch of the run recorded, in seconds on its clock: for a
  // time-based format the frames on screen from `from` on, for raw the
  // frames presented within it.
  double from = 0;
  double to = std::numeric_limits<double>::infinity();  // the run's end
};

// Checks the options against each other. Returns false with a one-line
// message for a usage error.
bool PlanRecording(const RecordOptions& options, RecordPlan& plan, std::string& usageError);

// Parses a name with at most one frame number; "%%" stands for "%". Returns
// false when a '%' is neither; numbered tells whether one was found.
bool ParseFrameName(const std::string& name, FrameNamePattern& pattern, bool& numbered);
std::string FrameName(const FrameNamePattern& pattern, long n);
