#include "recorder/recorder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cli/program_main.h"
#include "cli/quoted_name.h"
#include "convert/refusal_reason.h"
#include "core/backend.h"
#include "core/headless.h"
#include "core/limits.h"
#include "core/run.h"
#include "files/atomic_file.h"
#include "formats/gif_writer.h"
#include "formats/palette.h"
#include "formats/png_writer.h"
#include "recorder/ffmpeg_pipe.h"
#include "formats/frame_sampler.h"
#include "recorder/frame_writer.h"
#include "recorder/picture_bytes.h"
#include "recorder/progress.h"

namespace {

struct Recording;

// What one format does with a run: opens its output, takes its frames (each
// presented frame, or for a time-based format each frame of the timeline at
// the plan's rate) and, once the run is over, finishes or abandons what it
// wrote. The file is put in place, or discarded, by the caller.
struct FormatWriter {
  bool timed;
  bool (*open)(Recording& r, std::string& error);
  // n counts presented frames, or the timeline's frames when timed.
  void (*frame)(Recording& r, long n, const unsigned char* pixels, const DacPalette& palette);
  // After the run, which lasted `seconds`; the first failure is kept.
  void (*finish)(Recording& r, double seconds);
  void (*abandon)(Recording& r);
};

struct Recording {
  const RecordOptions* options;
  const RecordPlan* plan;
  const FormatWriter* writer;
  AtomicFile file;
  FfmpegPipe ffmpeg;
  GifRecording gif;
  FrameSampler sampler;
  FrameWriter frames;  // raw and rgb24
  ProgressBar progress;
  unsigned char rgb[kRgb24FrameSize];  // a video's frame
  long presented = 0;
  bool failed = false;
  bool overBudget = false;
  std::uint64_t writtenBytes = 0;
  std::string error;
};

void FailWith(Recording& r, const std::string& error) {
  // The first error is the one reported; later ones tend to be its consequences.
  if (r.failed) return;
  r.failed = true;
  r.error = error;
}

void FailWithErrno(Recording& r, int error) { FailWith(r, WriteError(r.options->output, std::strerror(error))); }

void Nothing(Recording&) {}
void NothingAfter(Recording&, double) {}

bool OpenFile(Recording& r, std::string& error) { return AtomicFileOpen(r.file, r.options->output, error); }

// ---- raw and rgb24: whole frames straight to the file's descriptor ----

bool StartFrames(Recording& r, std::size_t frameSize, std::string& error) {
  if (!OpenFile(r, error)) return false;
  bool synced = r.file.fd >= 0;  // a new file, not standard output or a device
  r.frames.Start(fileno(r.file.stream), frameSize, synced);
  return true;
}

// The next frame to fill for the writer; nullptr once the recording has failed.
unsigned char* FrameToFill(Recording& r) {
  // A frame that is returned must be filled and then handed over with Queue before the next is
  // asked for.
  if (r.failed) return nullptr;
  unsigned char* frame = r.frames.NextFrame();
  if (frame == nullptr) FailWithErrno(r, r.frames.Error());
  return frame;
}

void FinishFrames(Recording& r, double) {
  if (int writeError = r.frames.Finish()) FailWithErrno(r, writeError);
}

void StopFrames(Recording& r) { r.frames.Stop(); }

bool OpenRaw(Recording& r, std::string& error) { return StartFrames(r, kScreenSize, error); }

// Raw takes every frame presented within the stretch.
void RawFrame(Recording& r, long, const unsigned char* pixels, const DacPalette&) {
  const double shownAt = TimelineFrame(r.sampler.timeline);
  if (shownAt >= r.plan->to - 1e-9) {
    StopRun();
    return;
  }
  if (shownAt < r.plan->from - 1e-9) return;
  if (unsigned char* frame = FrameToFill(r)) {
    std::memcpy(frame, pixels, kScreenSize);
    r.frames.Queue();
  }
}

bool OpenRgb24(Recording& r, std::string& error) { return StartFrames(r, kRgb24FrameSize, error); }

void Rgb24Frame(Recording& r, long, const unsigned char* pixels, const DacPalette& palette) {
  if (unsigned char* frame = FrameToFill(r)) {
    FrameToRgb24(pixels, palette, frame);
    r.frames.Queue();
  }
}

// ---- GIF ----

bool OpenGif(Recording& r, std::string& error) {
  if (!OpenFile(r, error)) return false;
  GifBegin(r.gif, r.file.stream, r.options->output, r.plan->loop, r.plan->size);
  r.gif.encoder.lossy = r.plan->lossy;
  return true;
}

void GifFrame(Recording& r, long n, const unsigned char* pixels, const DacPalette& palette) {
  GifAddFrame(r.gif, pixels, palette, GifCentiseconds(static_cast<double>(n) / r.plan->fps));
}

void FinishGif(Recording& r, double seconds) {
  std::string error;
  if (!GifFinish(r.gif, GifCentiseconds(seconds), error)) FailWith(r, error);
}

void AbandonGif(Recording& r) { GifAbandon(r.gif); }

// ---- PNG: one presented frame, or every frame of the timeline in files of their own ----

void PngStillFrame(Recording& r, long n, const unsigned char* pixels, const DacPalette& palette) {
  std::string error;
  if (n == r.plan->frame &&
      !WritePngStream(r.file.stream, r.options->output, pixels, palette, r.plan->size, kPngPixelAspect, error)) {
    FailWith(r, error);
  }
}

void FinishPngStill(Recording& r, double) {
  if (r.plan->frame >= r.presented) {
    FailWith(r, WriteError(r.options->output, "the run presented only " + std::to_string(r.presented) + " frames"));
  }
}

bool OpenNothing(Recording&, std::string&) { return true; }

void PngSequenceFrame(Recording& r, long n, const unsigned char* pixels, const DacPalette& palette) {
  std::string error;
  if (!WritePng(FrameName(r.plan->names, n), pixels, palette, r.plan->size, kPngPixelAspect, error)) {
    FailWith(r, error);
  }
}

// ---- video: rgb24 frames into ffmpeg, which writes the file ----

bool OpenVideo(Recording& r, std::string& error) {
  const std::string& output = r.options->output;
  if (!AtomicFileReserve(r.file, output, error)) return false;
  std::string path = AtomicFileWriterPath(r.file, kFfmpegOutputFd);
  sigset_t held = AtomicFileHoldSignals();
  bool ok = FfmpegStart(r.ffmpeg, FfmpegVideoArguments(r.plan->fps, r.plan->container, r.plan->size, path, r.plan->bitsPerSecond), r.file.fd,
                        output, error);
  if (ok) AtomicFileSetWriter(r.file, r.ffmpeg.pid);
  AtomicFileReleaseSignals(held);
  return ok;
}

void VideoFrame(Recording& r, long, const unsigned char* pixels, const DacPalette& palette) {
  FrameToRgb24(pixels, palette, r.rgb);
  std::string error;
  if (!FfmpegWrite(r.ffmpeg, r.rgb, kRgb24FrameSize, r.options->output, error)) FailWith(r, error);
}

void FinishVideo(Recording& r, double) {
  std::string error;
  if (r.failed) {
    FfmpegKill(r.ffmpeg);
  } else if (!FfmpegFinish(r.ffmpeg, r.options->output, error)) {
    FailWith(r, error);
  }
  AtomicFileSetWriter(r.file, 0);
}

void AbandonVideo(Recording& r) {
  FfmpegKill(r.ffmpeg);
  AtomicFileSetWriter(r.file, 0);
}

constexpr FormatWriter kRawWriter{false, OpenRaw, RawFrame, FinishFrames, StopFrames};
constexpr FormatWriter kRgb24Writer{true, OpenRgb24, Rgb24Frame, FinishFrames, StopFrames};
constexpr FormatWriter kGifWriter{true, OpenGif, GifFrame, FinishGif, AbandonGif};
constexpr FormatWriter kPngStillWriter{false, OpenFile, PngStillFrame, FinishPngStill, Nothing};
constexpr FormatWriter kPngSequenceWriter{true, OpenNothing, PngSequenceFrame, NothingAfter, Nothing};
constexpr FormatWriter kVideoWriter{true, OpenVideo, VideoFrame, FinishVideo, AbandonVideo};

const FormatWriter& WriterFor(const RecordPlan& plan) {
  switch (plan.format) {
    case RecordFormat::kGif: return kGifWriter;
    case RecordFormat::kPng: return plan.frame >= 0 ? kPngStillWriter : kPngSequenceWriter;
    case RecordFormat::kVideo: return kVideoWriter;
    case RecordFormat::kRgb24: return kRgb24Writer;
    case RecordFormat::kRaw: break;
  }
  return kRawWriter;
}

bool IsPngSequence(const Recording& r) { return r.writer == &kPngSequenceWriter; }

// One frame of a time-based format, at n / fps.
void EmitSample(void* context, long n, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (!r.failed) r.writer->frame(r, n, pixels, palette);
}

void TakeFrame(void* context, const unsigned char* pixels, const DacPalette& palette) {
  auto& r = *static_cast<Recording*>(context);
  if (r.presented == 0 && !r.options->quiet && r.options->announceSeed) {
    std::fprintf(stderr, "embers-render: seed %u\n", static_cast<unsigned>(r.options->seed));
  }
  long k = r.presented++;
  ProgressUpdate(r.progress, r.presented);
  if (r.writer->timed) {
    if (!SamplerFrame(r.sampler, pixels, palette)) StopRun();  // the stretch is over
  } else if (!r.failed) {
    r.writer->frame(r, k, pixels, palette);
  }
}

void TakePause(void* context, unsigned ms) { SamplerPause(static_cast<Recording*>(context)->sampler, ms); }

// The run is over: writes what waits and puts the file in place.
// The bytes written so far into the output (a file or standard output).
std::uint64_t WrittenBytes(Recording& r) {
  const int fd = r.file.stream != nullptr && std::fflush(r.file.stream) == 0 ? fileno(r.file.stream) : r.file.fd;
  struct stat info {};
  return fd >= 0 && fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void FinishOutput(Recording& r) {
  double seconds = r.writer->timed ? SamplerFinish(r.sampler) : 0;
  r.writer->finish(r, seconds);
  if (r.failed) return;
  r.writtenBytes = WrittenBytes(r);
  if (r.plan->maxBytes > 0 && r.writtenBytes > r.plan->maxBytes) {
    r.overBudget = true;
    return;
  }
  std::string error;
  if (!AtomicFileCommit(r.file, error)) FailWith(r, error);
}

// On a terminal the last line says what was written, where the bar was.
void SayWhatWasWritten(const Recording& r) {
  const std::string& output = r.options->output;
  if (output == "-") return;
  if (IsPngSequence(r)) {
    long count = r.sampler.emitted;
    std::fprintf(stderr, "embers-render: wrote %ld frames, %s to %s\n", count,
                 QuotedName(FrameName(r.plan->names, 0)).c_str(),
                 QuotedName(FrameName(r.plan->names, count - 1)).c_str());
  } else {
    std::fprintf(stderr, "embers-render: wrote %s\n", QuotedName(output).c_str());
  }
}

void Abandon(Recording& r) {
  r.writer->abandon(r);
  AtomicFileDiscard(r.file);
}

}  // namespace

void ReportRefusedPicture(const RecordOptions& options) {
  const std::vector<unsigned char>* bytes = options.pictureBytes;
  std::string reason = bytes != nullptr
                           ? RefusedPictureReason(LastBmpReport(), bytes->data(), bytes->size(), options.picture)
                           : RefusedPictureReason(options.picture);
  std::fprintf(stderr, "\nembers-render: cannot read %s: %s\n", QuotedName(options.picture).c_str(), reason.c_str());
  if (options.anyPicture) return;
  // A picture the decoders can convert: the one option that records it.
  if (Convertible(options.picture, bytes))
    std::fputs("embers-render: with --any-picture it is recorded, converted as embers-prepare converts it\n", stderr);
}

int Record(const RecordOptions& options, const RecordPlan& plan, std::uint64_t* writtenBytes) {
  auto recording = std::make_unique<Recording>();
  Recording& r = *recording;
  r.options = &options;
  r.plan = &plan;
  r.writer = &WriterFor(plan);
  r.sampler.fps = plan.fps;
  r.sampler.from = plan.from;
  r.sampler.to = plan.to;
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
  // Memory that runs out anywhere in the recording (a GIF worker's frame
  // comes back through its future) ends it as a failure like any other.
  try {
    std::string openError;
    if (!r.writer->open(r, openError)) {
      FailWith(r, openError);
    } else {
      FrameSink sink;
      sink.context = &r;
      sink.frame = TakeFrame;
      sink.pause = TakePause;
      UseHeadlessDisplay(sink);
      ProgressBegin(r.progress, kEffectFrames, !options.quiet && isatty(STDERR_FILENO));
      status = options.pictureBytes != nullptr
                   ? RunEmbersOnBytes(options.pictureBytes->data(), options.pictureBytes->size(), options.seed)
                   : RunEmbers(options.picture.c_str(), options.seed);
      ProgressEnd(r.progress);
      UseHeadlessDisplay(FrameSink{});
      if (status != 0) {
        ReportRefusedPicture(options);  // after the run's own message
        Abandon(r);
      } else {
        FinishOutput(r);
      }
    }
  } catch (const std::bad_alloc&) {
    ProgressEnd(r.progress);
    UseHeadlessDisplay(FrameSink{});
    FailWith(r, kOutOfMemory);
  }
  if (writtenBytes != nullptr) *writtenBytes = r.writtenBytes;
  if (r.failed) {
    Abandon(r);
    std::fprintf(stderr, "embers-render: %s\n", r.error.c_str());
    status = 1;
  } else if (r.overBudget) {
    Abandon(r);
    status = kRecordOverBudget;
  } else if (status == 0 && r.progress.enabled) {
    SayWhatWasWritten(r);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return status;
}
