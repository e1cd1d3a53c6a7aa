// An animated GIF (gif_encoder.h) written into a file's stream, its frames
// compressed on worker threads and written in order by the caller's thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "formats/gif_encoder.h"
#include "formats/worker_threads.h"

struct GifRecording {
  GifEncoder encoder;
  std::FILE* stream = nullptr;
  std::string name;  // for messages
  std::unique_ptr<WorkerThreads> workers;
};

// Starts a GIF of frames shown at `size`, one that IsFrameSize accepts.
void GifBegin(GifRecording& recording, std::FILE* stream, const std::string& name, int loop, FrameSize size);
void GifAddFrame(GifRecording& recording, const unsigned char* pixels, const DacPalette& palette, long startCs);
// Writes the waiting frames, the last one lasting until endCs, and the
// trailer, and flushes the stream (which stays open). Returns false with a
// message naming the file.
bool GifFinish(GifRecording& recording, long endCs, std::string& error);
// Stops without caring about the result, after a failure elsewhere.
void GifAbandon(GifRecording& recording);
