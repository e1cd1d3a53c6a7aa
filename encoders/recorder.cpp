/*
 * Turns one run of the effect into raw frames, RGB frames, PNG files, a GIF or a video.
 * PlanRecording checks the options and settles format, rate and names; Record takes that plan,
 * installs a headless sink and plays the run. TakeFrame writes raw frames and a single PNG
 * directly and hands other frames to the sampler, which calls EmitSample to encode them. The first
 * failure is kept in the shared Recording: the run plays on without further output, and the file
 * is not committed.
 */
#include "recorder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "atomic_file.h"
#include "effect.h"
#include "ffmpeg_pipe.h"
#include "frame_sampler.h"
#include "gif_writer.h"
#include "headless.h"
#include "png_writer.h"
#include "progress.h"
#include "rgb24.h"
#include "run.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string Extension(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  // A dot in a directory name starts no extension: in out.d/frames the dot at 3 lies before the
  // slash at 5, so the result is empty.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(name.substr(dot + 1));
}

// The format an output's name implies; raw for any name that implies none.
RecordFormat FormatOfName(const std::string& name) {
  std::string ext = Extension(name);
  if (ext == "gif") return RecordFormat::kGif;
  if (ext == "png") return RecordFormat::kPng;
  if (ext == "mp4" || ext == "m4v" || ext == "webm" || ext == "mkv") return RecordFormat::kVideo;
  if (ext == "rgb" || ext == "rgb24") return RecordFormat::kRgb24;
  return RecordFormat::kRaw;
}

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

// The format may have been given by option, so the name can be anything; all but webm and mkv, m4v
// included, fall back to mp4.
std::string ContainerOfName(const std::string& name) {
  std::string ext = Extension(name);
  return ext == "webm" ? "webm" : ext == "mkv" ? "matroska" : "mp4";
}

// ---- the recording itself ----

struct Recording {
  // Both are borrowed from Record's caller and must outlive the run.
  const RecordOptions* options;
  const RecordPlan* plan;
  AtomicFile file;
  FfmpegPipe ffmpeg;
  GifRecording gif;
  FrameSampler sampler;
  ProgressBar progress;
  unsigned char rgb[kRgb24FrameSize];
  // Counts on after a failure too; FinishOutput checks the requested frame number against it.
  long presented = 0;
  bool failed = false;
  std::string error;
};

// Later errors leave the first message alone, so the original cause is the one reported.
void FailWith(Recording& r, const std::string& error) {
  if (r.failed) return;
  r.failed = true;
  r.error = error;
}

void WriteToFile(Recording& r, const void* bytes, std::size_t size) {
  if (!r.failed && std::fwrite(bytes, 1, size, r.file.stream) != size) FailWith(r, WriteErrorFromErrno(r.options->output));
}

// One frame of a time-based format, at n / fps.
void EmitSample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (r.failed) return;
  switch (r.plan->format) {
    case RecordFormat::kGif:
      // Times are whole centiseconds, each rounded from the frame number and not summed, so
      // rounding errors do not build up: at 30 fps frames 1, 2 and 3 fall at 3, 7 and 10.
      GifAddFrame(r.gif, pixels, palette, std::lround(100.0 * static_cast<double>(n) / r.plan->fps));
      break;
    case RecordFormat::kRgb24:
      FrameToRgb24(pixels, palette, r.rgb);
      WriteToFile(r, r.rgb, kRgb24FrameSize);
      break;
    case RecordFormat::kVideo: {
      FrameToRgb24(pixels, palette, r.rgb);
      std::string error;
      if (!FfmpegWrite(r.ffmpeg, r.rgb, kRgb24FrameSize, r.options->output, error)) FailWith(r, error);
      break;
    }
    case RecordFormat::kPng: {
      std::string error;
      if (!WritePng(FrameName(r.plan->names, n), pixels, palette, kPngPixelAspect, error)) FailWith(r, error);
      break;
    }
    // TakeFrame has already written these frames.
    case RecordFormat::kRaw:
      break;
  }
}

void TakeFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (r.presented == 0 && !r.options->quiet) {
    std::fprintf(stderr, "embers-render: seed %u\n", static_cast<unsigned>(r.options->seed));
  }
  // k counts from 0, as plan.frame does, while presented is now one higher.
  long k = r.presented++;
  ProgressUpdate(r.progress, r.presented);
  if (r.plan->format == RecordFormat::kRaw) {
    WriteToFile(r, pixels, kScreenSize);
  } else if (r.plan->format == RecordFormat::kPng && r.plan->frame >= 0) {
    std::string error;
    if (k == r.plan->frame && !r.failed &&
        !WritePngStream(r.file.stream, r.options->output, pixels, palette, kPngPixelAspect, error)) {
      FailWith(r, error);
    }
  } else {
    SamplerFrame(r.sampler, pixels, palette);
  }
}

void TakePause(void* context, unsigned ms) { SamplerPause(static_cast<Recording*>(context)->sampler, ms); }

// Video only reserves its file, because ffmpeg does the writing; a single PNG, a GIF and the plain
// streams write through r.file.stream. A numbered PNG sequence opens nothing here, since
// EmitSample creates one file per frame.
bool OpenOutput(Recording& r) {
  const RecordPlan& plan = *r.plan;
  const std::string& output = r.options->output;
  std::string error;
  bool ok = true;
  if (plan.format == RecordFormat::kVideo) {
    ok = AtomicFileReserve(r.file, output, error);
    if (ok) {
      std::string path = r.file.tempPath.empty() ? output : r.file.tempPath;
      // The hold covers both the start of ffmpeg and the recording of its pid, so a held signal
      // cannot come between the two.
      sigset_t held = AtomicFileHoldSignals();
      ok = FfmpegStart(r.ffmpeg, FfmpegVideoArguments(plan.fps, plan.container, path), output, error);
      if (ok) AtomicFileSetWriter(r.file, r.ffmpeg.pid);
      AtomicFileReleaseSignals(held);
    }
  } else if (!(plan.format == RecordFormat::kPng && plan.frame < 0)) {
    ok = AtomicFileOpen(r.file, output, error);
    if (ok && plan.format == RecordFormat::kGif) GifBegin(r.gif, r.file.stream, output, plan.loop);
  }
  if (!ok) FailWith(r, error);
  return ok;
}

// The run is over: writes what waits and puts the file in place.
void FinishOutput(Recording& r) {
  const RecordPlan& plan = *r.plan;
  std::string error;
  if (plan.format != RecordFormat::kRaw && !(plan.format == RecordFormat::kPng && plan.frame >= 0)) {
    // The sampler is finished before the encoder is closed, as it may still emit waiting frames.
    // Its result is the end time in seconds, which the GIF takes in centiseconds: 44.5 becomes
    // 4450.
    double end = SamplerFinish(r.sampler);
    if (plan.format == RecordFormat::kGif && !GifFinish(r.gif, std::lround(100.0 * end), error)) FailWith(r, error);
  }
  // With frames numbered from 0, a run of 3150 frames satisfies numbers up to 3149. Without a
  // chosen frame the number is negative and the test cannot hold.
  if (plan.format == RecordFormat::kPng && plan.frame >= r.presented) {
    FailWith(r, WriteError(r.options->output, "the run presented only " + std::to_string(r.presented) + " frames"));
  }
  if (plan.format == RecordFormat::kVideo) {
    // After a failure the video lacks frames, so ffmpeg is killed and not asked to finish.
    if (r.failed) {
      FfmpegKill(r.ffmpeg);
    } else if (!FfmpegFinish(r.ffmpeg, r.options->output, error)) {
      FailWith(r, error);
    }
  }
  // The commit comes last because each step above can still fail.
  if (!r.failed && !AtomicFileCommit(r.file, error)) FailWith(r, error);
}

// Runs for any format, and after a failed OpenOutput too, so each call here has to cope with a
// part that was never started.
void Abandon(Recording& r) {
  GifAbandon(r.gif);
  FfmpegKill(r.ffmpeg);
  AtomicFileDiscard(r.file);
}

}  // namespace

// Splits a name around its one frame number: frames/%04d.png gives frames/ before, .png after,
// width 4 and zero padding. A name without a number returns true with numbered false. A second
// number or any other use of a single % returns false and leaves the pattern partly filled.
bool ParseFrameName(const std::string& name, FrameNamePattern& pattern, bool& numbered) {
  pattern = FrameNamePattern{};
  numbered = false;
  std::string* part = &pattern.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *part += name[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < name.size() && name[j] == '%') {
      *part += '%';
      // Together with the loop's own step this passes both percent signs.
      i = j;
      continue;
    }
    bool zero = j < name.size() && name[j] == '0';
    if (zero) ++j;
    int width = 0;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9' && width < 100) width = width * 10 + (name[j++] - '0');
    // The digit loop stops once the width reaches 100, so it cannot overflow: %1234d stops at 123
    // and is refused here.
    if (numbered || j >= name.size() || name[j] != 'd' || width >= 100) return false;
    numbered = true;
    pattern.zeroPadded = zero;
    pattern.width = width;
    part = &pattern.after;
    i = j;
  }
  return true;
}

// Pads on the left and never cuts: with width 4 and zeros, 7 becomes 0007 and 12345 stays whole.
std::string FrameName(const FrameNamePattern& pattern, long n) {
  std::string digits = std::to_string(n);
  std::size_t width = static_cast<std::size_t>(pattern.width);
  if (digits.size() < width) digits.insert(0, width - digits.size(), pattern.zeroPadded ? '0' : ' ');
  return pattern.before + digits + pattern.after;
}

// A negative frame, loop or fps means the option was not given. On false, usageError is set and
// the plan may be half filled, so it must not reach Record.
bool PlanRecording(const RecordOptions& o, RecordPlan& plan, std::string& usageError) {
  plan = RecordPlan{};
  if (o.format.empty()) {
    // The name - has no extension, so standard output without a stated format means raw.
    plan.format = FormatOfName(o.output);
  } else if (!FormatNamed(o.format, plan.format)) {
    usageError = "unknown format '" + o.format + "' (gif, png, mp4, rgb24 or raw)";
    return false;
  }
  bool toStdout = o.output == "-";
  // Only timed formats pass through the sampler, so only they can take a frame rate.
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
  if (o.fps >= 0 && !timed) {
    usageError = plan.format == RecordFormat::kRaw ? "--fps does not apply to raw frames, which have no timing"
                                                   : "--fps does not apply to a single --frame";
    return false;
  }
  plan.frame = o.frame;
  plan.loop = o.loop >= 0 ? static_cast<int>(o.loop) : 0;
  double most = plan.format == RecordFormat::kGif ? kGifMostFps : kMostFps;
  // Zero is refused here, apart from the negative value that selects the default below.
  if (o.fps >= 0 && (o.fps == 0 || o.fps > most)) {
    char text[96];
    std::snprintf(text, sizeof text, "--fps must be above 0 and at most %g for %s", most,
                  plan.format == RecordFormat::kGif ? "gif (2 cs per frame)" : "this format");
    usageError = text;
    return false;
  }
  plan.fps = o.fps > 0 ? o.fps : plan.format == RecordFormat::kGif ? kGifDefaultFps : kVideoDefaultFps;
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
    // A name that fails to parse is accepted, because a single frame uses the output name as
    // written: 100%.png is an ordinary name here.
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
    // This fills plan.names, from which EmitSample builds each file's name.
    if (!ParseFrameName(o.output, plan.names, numbered)) {
      usageError = "'" + o.output + "' holds a '%' that is neither a frame number (%d, %04d) nor %%";
      return false;
    }
    if (!numbered) {
      usageError = "png needs --frame K, or an OUTPUT with a frame number such as frames/%04d.png";
      return false;
    }
  }
  return true;
}

int Record(const RecordOptions& options, const RecordPlan& plan) {
  auto recording = std::make_unique<Recording>();
  Recording& r = *recording;
  r.options = &options;
  r.plan = &plan;
  r.sampler.fps = plan.fps;
  // The sampler and the sink both hold this address, so the Recording must stay in place for the
  // whole run.
  r.sampler.context = &r;
  r.sampler.emit = EmitSample;

  // Writing into a closed pipe (a reader that quit) then fails with EPIPE
  // and is reported, instead of ending the process.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);

  int status = 1;
  if (OpenOutput(r)) {
    FrameSink sink;
    sink.context = &r;
    sink.frame = TakeFrame;
    sink.pause = TakePause;
    UseHeadlessDisplay(sink);
    ProgressBegin(r.progress, kEffectFrames, !options.quiet && isatty(STDERR_FILENO));
    status = RunEmbers(options.picture.c_str(), options.seed);
    ProgressEnd(r.progress);
    // The installed sink points at r, which is destroyed on return, so an empty one has to replace
    // it.
    UseHeadlessDisplay(FrameSink{});
    if (status != 0) {
      std::fputc('\n', stderr);  // after the run's own message
      Abandon(r);
    } else {
      FinishOutput(r);
    }
  }
  // A write error does not stop the run, which can still end with status 0; it becomes 1 here.
  if (r.failed) {
    Abandon(r);
    std::fprintf(stderr, "embers-render: %s\n", r.error.c_str());
    status = 1;
  }
  // Restored only after the last write to a pipe, so a closed reader is reported as an error up to
  // the end.
  sigaction(SIGPIPE, &previous, nullptr);
  return status;
}
