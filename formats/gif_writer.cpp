/*
 * Connects the GIF encoder to a stdio stream and a set of worker threads. GifBegin hands the
 * encoder two callbacks whose context is the recording itself, so the recording must stay at one
 * address until GifFinish or GifAbandon. The stream is written to and flushed but not closed here.
 */
#include "formats/gif_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/atomic_file.h"

namespace {

constexpr int kMostWorkers = 7;

bool WriteToStream(void* context, const unsigned char* bytes, std::size_t size, std::string& cause) {
  auto& r = *static_cast<GifRecording*>(context);
  // Cleared first so that a short write that sets no errno is reported as EIO, not as some older
  // error.
  errno = 0;
  if (std::fwrite(bytes, 1, size, r.stream) == size) return true;
  cause = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

// The workers start with the first frame, once the picture is loaded:
// their stacks take no room from the loader where memory is short.
void RunOnWorkers(void* context, std::function<void()> task) {
  auto& r = *static_cast<GifRecording*>(context);
  if (r.workers == nullptr) r.workers = std::make_unique<WorkerThreads>(r.encoder.workers.threads);
  r.workers->Run(std::move(task));
}

}  // namespace

void GifBegin(GifRecording& r, std::FILE* stream, const std::string& name, int loop, FrameSize size) {
  GifAbandon(r);
  r.stream = stream;
  r.name = name;
  GifEncoderBegin(r.encoder, GifSink{&r, WriteToStream}, loop, size,
                  GifWorkers{&r, WorkerThreads::Spare(kMostWorkers), RunOnWorkers});
}

void GifAddFrame(GifRecording& r, const unsigned char* pixels, const DacPalette& palette, long startCs) {
  GifEncoderAddFrame(r.encoder, pixels, palette, startCs);
}

bool GifFinish(GifRecording& r, long endCs, std::string& error) {
  std::string cause;
  bool ok = GifEncoderFinish(r.encoder, endCs, cause);
  // fwrite may only have filled the stream's buffer, so a full disk can first show up here.
  if (ok && std::fflush(r.stream) != 0) {
    ok = false;
    cause = std::strerror(errno);
  }
  GifAbandon(r);
  if (!ok) error = WriteError(r.name, cause);
  return ok;
}

void GifAbandon(GifRecording& r) {
  GifEncoderAbandon(r.encoder);
  r.workers.reset();
}
