/*
 * Turns the options into a RecordPlan, or into a one-line usage error. PlanRecording settles the
 * format first, because the checks on frame, loop, budget, rate, size and stretch all depend on
 * it. It then fills in the video container or the pattern for numbered file names, and last
 * compares the output names with the picture. ParseFrameName splits such a name around its number,
 * and FrameName puts it together again for a given frame.
 */
#include "recorder/plan.h"

#include <cstdio>
#include <tuple>

#include "cli/usage.h"

#include "cli/quoted_name.h"
#include "core/limits.h"
#include "core/timeline.h"
#include "files/same_file.h"
#include "recorder/ffmpeg_pipe.h"
#include "formats/frame_sampler.h"

namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 name pass through
// unharmed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string Extension(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a directory: "out.gif/frame" has no extension, while
  // "out/a.b.GIF" gives "gif".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(name.substr(dot + 1));
}

// Every name ending that implies a format, and for video the container.
struct FormatOfExtension {
  const char* extension;
  RecordFormat format;
  // Empty for formats other than video.
  const char* container;
};
constexpr FormatOfExtension kExtensions[] = {
    {"gif", RecordFormat::kGif, ""},        {"png", RecordFormat::kPng, ""},
    {"mp4", RecordFormat::kVideo, "mp4"},   {"m4v", RecordFormat::kVideo, "mp4"},
    {"webm", RecordFormat::kVideo, "webm"}, {"mkv", RecordFormat::kVideo, "matroska"},
    {"rgb24", RecordFormat::kRgb24, ""},    {"rgb", RecordFormat::kRgb24, ""},
    {"raw", RecordFormat::kRaw, ""}};

// The pointer leads into the constant table, so it stays valid for the whole run; nullptr means
// that the name implies no format.
const FormatOfExtension* FormatOfName(const std::string& name) {
  std::string ext = Extension(name);
  for (const auto& known : kExtensions) {
    if (ext == known.extension) return &known;
  }
  return nullptr;
}

std::string KnownExtensions() {
  std::string list;
  for (const auto& known : kExtensions) {
    if (!list.empty()) list += ", ";
    list += std::string(".") + known.extension;
  }
  return list;
}

// Matches exactly, without the lowering that file extensions get: "GIF" is refused here. On false,
// format is left as it was.
bool FormatNamed(const std::string& name, RecordFormat& format) {
  static const struct {
    const char* name;
    RecordFormat format;
  } kFormats[] = {{"gif", RecordFormat::kGif},
                  {"png", RecordFormat::kPng},
                  {"mp4", RecordFormat::kVideo},
                  {"rgb24", RecordFormat::kRgb24},
                  {"raw", RecordFormat::kRaw}};
  for (const auto& f : kFormats) {
    if (name == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

// The container of a video named by --format mp4 follows the name too, and
// is mp4 for a name that implies none.
std::string ContainerOfName(const std::string& name) {
  // With --format mp4, clip.webm gets a webm container, while clip.gif, whose extension is known
  // but not a video's, gets mp4.
  const FormatOfExtension* known = FormatOfName(name);
  return known != nullptr && known->format == RecordFormat::kVideo ? known->container : "mp4";
}

// Writing over the picture would destroy it: refused for the output, or
// for every name a frame sequence can take (the run lasts less than its
// frames at the VGA rate plus the fade's pauses).
bool SparesThePicture(const RecordOptions& o, const RecordPlan& plan, std::string& usageError) {
  bool sequence = plan.format == RecordFormat::kPng && o.frame < 0;
  // FramesBefore turns the longest possible run into a number of frames at plan.fps, so plan.fps
  // must be set before this is called. A single output needs one comparison.
  long names = sequence ? FramesBefore(TimelineSeconds(kEffectFrames, kFadeFrames * kFadePauseMs), plan.fps) : 1;
  for (long n = 0; n < names; ++n) {
    std::string name = sequence ? FrameName(plan.names, n) : o.output;
    // Each name is compared as a file and not as text. With frames/%04d.png and the picture
    // frames/0007.png, the loop stops at n = 7.
    if (IsSameFile(name, o.picture)) {
      usageError = (name == "-" ? std::string("standard output") : "the output " + QuotedName(name)) +
                   " is the picture " + QuotedName(o.picture) + " itself";
      return false;
    }
  }
  return true;
}

std::string SizeText(FrameSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The size asked for, or the format's own.
bool PlanSize(const RecordOptions& o, RecordPlan& plan, std::string& usageError) {
  // An unset size is -1 by -1, so the width alone tells whether --size was given.
  const bool given = o.size.width >= 0;
  if (given && !IsFrameSize(o.size)) {
    usageError = "--size takes 320x200 (the frame as stored) or a 4:3 size from " + SizeText(kSmallestShownSize) +
                 " to " + SizeText(kLargestShownSize) + ", not " + SizeText(o.size);
    return false;
  }
  switch (plan.format) {
    case RecordFormat::kGif: plan.size = given ? o.size : kGifDefaultSize; break;
    // A size given wins; otherwise a single --frame takes the still's size and a sequence the
    // smaller one.
    case RecordFormat::kPng: plan.size = given ? o.size : o.frame >= 0 ? kPngStillSize : kPngSequenceSize; break;
    case RecordFormat::kVideo:
      // 4:3 sizes grow in steps of 4x3, and every other one has an odd height: 324x243 is refused
      // here, 328x246 passes.
      if (given && (o.size.width % 2 != 0 || o.size.height % 2 != 0)) {
        usageError = "--size for video takes an even width and height (4:3 in steps of 8x6), not " + SizeText(o.size);
        return false;
      }
      plan.size = given ? o.size : kVideoSampleAspect;
      break;
    case RecordFormat::kRgb24:
    case RecordFormat::kRaw:
      // These formats have a fixed number of bytes per frame, so a size is refused even when it is
      // 320x200.
      if (given) {
        usageError = "--size is for gif, png and video; raw and rgb24 frames are 320x200";
        return false;
      }
      plan.size = kStoredFrameSize;
      break;
  }
  return true;
}

// Seconds in decimal, or the name of a moment of the run.
bool ParseMoment(const std::string& text, double& seconds) {
  for (const RunMoment& moment : kRunMoments) {
    if (text == moment.name) {
      seconds = moment.seconds;
      return true;
    }
  }
  return ParseDecimalNumber(text, seconds);
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The stretch of the run that --from and --to ask for.
bool PlanStretch(const RecordOptions& o, RecordPlan& plan, std::string& usageError) {
  // Leaves the plan's defaults, from 0 to infinity, which cover the whole run.
  if (o.from.empty() && o.to.empty()) return true;
  if (plan.format == RecordFormat::kPng && o.frame >= 0) {
    usageError = "--from and --to do not apply to a single --frame";
    return false;
  }
  static const std::string kTakes = "seconds on the run's clock such as 29.5, or swirl, scatter, return, fade or end";
  // Pairs each option's text with the plan field it fills, so both ends go through the same checks
  // and differ in the name shown in messages.
  for (const auto& [option, text, seconds] :
       {std::tuple{"--from", &o.from, &plan.from}, std::tuple{"--to", &o.to, &plan.to}}) {
    if (text->empty()) continue;
    if (!ParseMoment(*text, *seconds)) {
      usageError = InvalidValue(std::string(option) + " time", *text, kTakes);
      return false;
    }
    // The 1e-9 keeps rounding from refusing a time that is meant to be the end itself.
    if (*seconds > kRunSeconds + 1e-9) {
      usageError = std::string(option) + " takes a time within the run, which ends at " + SecondsText(kRunSeconds) +
                   ", not " + *text;
      return false;
    }
  }
  // Replaces the infinite default, so that the comparison and the message below have a real end to
  // work with.
  if (o.to.empty()) plan.to = kRunSeconds;
  // An empty stretch is refused too: --from 5 --to 5 fails, and so does --to 0, since from is then
  // 0.
  if (plan.from >= plan.to - 1e-9) {
    usageError = "--from (" + SecondsText(plan.from) + ") must come before --to (" + SecondsText(plan.to) + ")";
    return false;
  }
  return true;
}

}  // namespace

// For "frames/%04d.png" this gives before "frames/", width 4, zero padding and after ".png". On
// false the pattern may be half filled and is not to be used.
bool ParseFrameName(const std::string& name, FrameNamePattern& pattern, bool& numbered) {
  pattern = FrameNamePattern{};
  numbered = false;
  // Points at the text being collected: before until the number is found, after from then on.
  std::string* part = &pattern.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *part += name[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < name.size() && name[j] == '%') {
      *part += '%';
      i = j;
      continue;
    }
    // A leading 0 is the padding flag and not part of the width, so %04d has width 4 and %4d pads
    // with spaces.
    bool zero = j < name.size() && name[j] == '0';
    if (zero) ++j;
    int width = 0;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9' && width < 100) width = width * 10 + (name[j++] - '0');
    // Refuses a second number, a '%' without a d, and widths from 100 up. Reading digits stops
    // once the width reaches 100, so a long row of them cannot overflow the int.
    if (numbered || j >= name.size() || name[j] != 'd' || width >= 100) return false;
    numbered = true;
    pattern.zeroPadded = zero;
    pattern.width = width;
    part = &pattern.after;
    // Rests on the d; the loop's own step then moves past it.
    i = j;
  }
  return true;
}

std::string FrameName(const FrameNamePattern& pattern, long n) {
  std::string digits = std::to_string(n);
  std::size_t width = static_cast<std::size_t>(pattern.width);
  // The width is a minimum: with %04d, 7 becomes 0007, while 12345 keeps its five digits.
  if (digits.size() < width) digits.insert(0, width - digits.size(), pattern.zeroPadded ? '0' : ' ');
  return pattern.before + digits + pattern.after;
}

// The plan is reset first and is complete only when true is returned. Errors are reported one at a
// time, in the order of the checks.
bool PlanRecording(const RecordOptions& o, RecordPlan& plan, std::string& usageError) {
  plan = RecordPlan{};
  bool toStdout = o.output == "-";
  if (o.format.empty() && toStdout) {
    plan.format = RecordFormat::kRaw;
  } else if (o.format.empty()) {
    const FormatOfExtension* known = FormatOfName(o.output);
    if (known == nullptr) {
      usageError = "the name " + QuotedName(o.output) + " implies no format (" + KnownExtensions() + "): give --format";
      return false;
    }
    plan.format = known->format;
  } else if (!FormatNamed(o.format, plan.format)) {
    usageError = "unknown format " + QuotedName(o.format) + " (gif, png, mp4, rgb24 or raw)";
    return false;
  }
  // False for raw and for a single PNG still, which have no frame rate.
  bool timed = plan.format != RecordFormat::kRaw && !(plan.format == RecordFormat::kPng && o.frame >= 0);
  if (o.frame >= 0 && plan.format != RecordFormat::kPng) {
    usageError = "--frame is for png output";
    return false;
  }
  if (o.frame >= kEffectFrames) {
    usageError = "--frame must be 0 to " + std::to_string(kEffectFrames - 1);
    return false;
  }
  if (o.loop >= 0 && plan.format != RecordFormat::kGif) {
    usageError = "--loop is for gif output";
    return false;
  }
  if (o.maxSize > 0 && plan.format != RecordFormat::kGif && plan.format != RecordFormat::kVideo) {
    usageError = "--max-size is for gif and video output";
    return false;
  }
  if (o.maxSize > 0 && toStdout) {
    usageError = "--max-size needs a file to write, not standard output (a try that comes out too large is made again)";
    return false;
  }
  if (o.fps >= 0 && !timed) {
    usageError = plan.format == RecordFormat::kRaw ? "--fps does not apply to raw frames, which have no timing"
                                                   : "--fps does not apply to a single --frame";
    return false;
  }
  plan.frame = o.frame;
  plan.loop = o.loop >= 0 ? static_cast<int>(o.loop) : 0;
  // A GIF counts delays in hundredths of a second, so at least 2 of them per frame means at most
  // 50 frames per second.
  double most = plan.format == RecordFormat::kGif ? kGifMostFps : kMostFps;
  // A negative rate means unset, so 0 has to be refused by itself; otherwise the line that sets
  // plan.fps would quietly replace it with the default.
  if (o.fps >= 0 && (o.fps == 0 || o.fps > most)) {
    char text[96];
    std::snprintf(text, sizeof text, "--fps must be above 0 and at most %g for %s", most,
                  plan.format == RecordFormat::kGif ? "gif (2 cs per frame)" : "this format");
    usageError = text;
    return false;
  }
  plan.fps = o.fps > 0 ? o.fps : plan.format == RecordFormat::kGif ? kGifDefaultFps : kVideoDefaultFps;
  if (!PlanSize(o, plan, usageError) || !PlanStretch(o, plan, usageError)) return false;
  if (plan.format == RecordFormat::kVideo) {
    if (toStdout) {
      usageError = "video needs a file to write (-o out.mp4), not standard output";
      return false;
    }
    plan.container = ContainerOfName(o.output);
  }
  if (plan.format == RecordFormat::kPng && o.frame >= 0) {
    FrameNamePattern pattern;
    bool numbered = false;
    // Only a valid frame number is refused. "50%.png" does not parse as a pattern and is accepted
    // as a plain file name.
    if (ParseFrameName(o.output, pattern, numbered) && numbered) {
      usageError = "--frame writes one file; give its name without a frame number";
      return false;
    }
  }
  if (plan.format == RecordFormat::kPng && o.frame < 0) {
    bool numbered = false;
    if (toStdout) {
      usageError = "png to standard output needs --frame K";
      return false;
    }
    // Fills plan.names, which SparesThePicture uses to build every name of the sequence.
    if (!ParseFrameName(o.output, plan.names, numbered)) {
      usageError = QuotedName(o.output) + " holds a '%' that is neither a frame number (%d, %04d) nor %%";
      return false;
    }
    if (!numbered) {
      usageError = "png needs --frame K, or an OUTPUT with a frame number such as frames/%04d.png";
      return false;
    }
  }
  // Comes last because it needs the format, plan.fps and plan.names.
  return SparesThePicture(o, plan, usageError);
}
