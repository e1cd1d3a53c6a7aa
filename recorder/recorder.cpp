#include "recorder/recorder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/limits.h"
#include "core/headless.h"
#include "core/run.h"
#include "files/atomic_file.h"
#include "formats/gif_writer.h"
#include "formats/palette.h"
#include "formats/png_writer.h"
#include "recorder/ffmpeg_pipe.h"
#include "recorder/frame_sampler.h"
#include "recorder/frame_writer.h"
#include "recorder/progress.h"
#include "recorder/rejected_picture.h"

namespace {

struct Recording {
  const RecordOptions* options;
  const RecordPlan* plan;
  AtomicFile file;
  FfmpegPipe ffmpeg;
  GifRecording gif;
  FrameSampler sampler;
  FrameWriter frames;  // raw and rgb24
  ProgressBar progress;
  unsigned char rgb[kRgb24FrameSize];  // a video's frame
  long presented = 0;
  bool failed = false;
  std::string error;
};

void FailWith(Recording& r, const std::string& error) {
  if (r.failed) return;
  r.failed = true;
  r.error = error;
}

bool IsFrameFormat(RecordFormat format) { return format == RecordFormat::kRaw || format == RecordFormat::kRgb24; }

void FailWithErrno(Recording& r, int error) { FailWith(r, WriteError(r.options->output, std::strerror(error))); }

// The next raw or rgb24 frame to fill for the writer; nullptr once the
// recording has failed.
unsigned char* FrameToFill(Recording& r) {
  if (r.failed) return nullptr;
  unsigned char* frame = r.frames.NextFrame();
  if (frame == nullptr) FailWithErrno(r, r.frames.Error());
  return frame;
}

// One frame of a time-based format, at n / fps.
void EmitSample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (r.failed) return;
  switch (r.plan->format) {
    case RecordFormat::kGif:
      GifAddFrame(r.gif, pixels, palette, std::lround(100.0 * static_cast<double>(n) / r.plan->fps));
      break;
    case RecordFormat::kRgb24:
      if (unsigned char* frame = FrameToFill(r)) {
        FrameToRgb24(pixels, palette, frame);
        r.frames.Queue();
      }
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
    case RecordFormat::kRaw: break;
  }
}

void TakeFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (r.presented == 0 && !r.options->quiet) {
    std::fprintf(stderr, "embers-render: seed %u\n", static_cast<unsigned>(r.options->seed));
  }
  long k = r.presented++;
  ProgressUpdate(r.progress, r.presented);
  if (r.plan->format == RecordFormat::kRaw) {
    if (unsigned char* frame = FrameToFill(r)) {
      std::memcpy(frame, pixels, kScreenSize);
      r.frames.Queue();
    }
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

bool OpenOutput(Recording& r) {
  const RecordPlan& plan = *r.plan;
  const std::string& output = r.options->output;
  std::string error;
  bool ok = true;
  if (plan.format == RecordFormat::kVideo) {
    ok = AtomicFileReserve(r.file, output, error);
    if (ok) {
      std::string path = AtomicFileWriterPath(r.file, kFfmpegOutputFd);
      sigset_t held = AtomicFileHoldSignals();
      ok = FfmpegStart(r.ffmpeg, FfmpegVideoArguments(plan.fps, plan.container, path), r.file.fd, output, error);
      if (ok) AtomicFileSetWriter(r.file, r.ffmpeg.pid);
      AtomicFileReleaseSignals(held);
    }
  } else if (!(plan.format == RecordFormat::kPng && plan.frame < 0)) {
    ok = AtomicFileOpen(r.file, output, error);
    if (ok && plan.format == RecordFormat::kGif) GifBegin(r.gif, r.file.stream, output, plan.loop);
    if (ok && IsFrameFormat(plan.format)) {
      // The frames go past the stream, straight to its descriptor.
      std::size_t frameSize = plan.format == RecordFormat::kRaw ? kScreenSize : kRgb24FrameSize;
      bool synced = r.file.fd >= 0;  // a new file, not standard output or a device
      if (int startError = r.frames.Start(fileno(r.file.stream), frameSize, synced)) {
        error = WriteError(output, std::strerror(startError));
        ok = false;
      }
    }
  }
  if (!ok) FailWith(r, error);
  return ok;
}

// The run is over: writes what waits and puts the file in place.
void FinishOutput(Recording& r) {
  const RecordPlan& plan = *r.plan;
  std::string error;
  if (plan.format != RecordFormat::kRaw && !(plan.format == RecordFormat::kPng && plan.frame >= 0)) {
    double end = SamplerFinish(r.sampler);
    if (plan.format == RecordFormat::kGif && !GifFinish(r.gif, std::lround(100.0 * end), error)) FailWith(r, error);
  }
  if (IsFrameFormat(plan.format)) {
    if (int writeError = r.frames.Finish()) FailWithErrno(r, writeError);
  }
  if (plan.format == RecordFormat::kPng && plan.frame >= r.presented) {
    FailWith(r, WriteError(r.options->output, "the run presented only " + std::to_string(r.presented) + " frames"));
  }
  if (plan.format == RecordFormat::kVideo) {
    if (r.failed) {
      FfmpegKill(r.ffmpeg);
    } else if (!FfmpegFinish(r.ffmpeg, r.options->output, error)) {
      FailWith(r, error);
    }
    AtomicFileSetWriter(r.file, 0);
  }
  if (!r.failed && !AtomicFileCommit(r.file, error)) FailWith(r, error);
}

// On a terminal the last line says what was written, where the bar was.
void SayWhatWasWritten(const Recording& r) {
  const std::string& output = r.options->output;
  if (output == "-") return;
  if (r.plan->format == RecordFormat::kPng && r.plan->frame < 0) {
    long count = r.sampler.emitted;
    std::fprintf(stderr, "embers-render: wrote %ld frames, '%s' to '%s'\n", count, FrameName(r.plan->names, 0).c_str(),
                 FrameName(r.plan->names, count - 1).c_str());
  } else {
    std::fprintf(stderr, "embers-render: wrote '%s'\n", output.c_str());
  }
}

void Abandon(Recording& r) {
  r.frames.Stop();
  GifAbandon(r.gif);
  FfmpegKill(r.ffmpeg);
  AtomicFileSetWriter(r.file, 0);
  AtomicFileDiscard(r.file);
}

}  // namespace

int Record(const RecordOptions& options, const RecordPlan& plan) {
  auto recording = std::make_unique<Recording>();
  Recording& r = *recording;
  r.options = &options;
  r.plan = &plan;
  r.sampler.fps = plan.fps;
  r.sampler.context = &r;
  r.sampler.emit = EmitSample;

  // Writing into a closed pipe (a reader that quit) then fails with EPIPE
  // and is reported, instead of ending the process.
  struct sigaction ignore {
  }, previous{};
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
    UseHeadlessDisplay(FrameSink{});
    if (status != 0) {
      // The run's own message, then which file and why.
      std::fprintf(stderr, "\nembers-render: cannot read '%s': %s\n", options.picture.c_str(),
                   RejectedPictureReason(options.picture).c_str());
      Abandon(r);
    } else {
      FinishOutput(r);
    }
  }
  if (r.failed) {
    Abandon(r);
    std::fprintf(stderr, "embers-render: %s\n", r.error.c_str());
    status = 1;
  } else if (status == 0 && r.progress.enabled) {
    SayWhatWasWritten(r);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return status;
}
