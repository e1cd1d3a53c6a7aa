// Writing a file so that readers only ever see it whole: the bytes go to a
// temporary file beside the target, which is renamed over the target once it
// has been written, flushed and closed without error. A failed write, an
// early return or Ctrl+C (SIGINT, SIGTERM, SIGHUP) removes the temporary file
// and leaves any earlier file of that name as it was.
//
// A target that exists and is not a regular file (a terminal, /dev/null,
// /dev/full, a FIFO) cannot be replaced; it is written in place instead.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>

struct AtomicFile {
  std::string target;     // the name the user gave
  std::string finalPath;  // what the rename replaces (the target, or where its link points)
  std::string tempPath;   // empty when writing in place
  std::FILE* stream = nullptr;

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // discards whatever was not committed
};

// Creates the temporary file (mode 0666 less the umask) and opens a stream on
// it. Returns false with a message naming the file and the cause.
bool AtomicFileOpen(AtomicFile& file, const std::string& target, std::string& error);

// Creates only the temporary file, closed, for a program that writes it by
// name (the ffmpeg encoder); commit or discard it like any other.
bool AtomicFileReserve(AtomicFile& file, const std::string& target, std::string& error);

// Names the process that writes the reserved file, so that a signal stops it
// before its file is removed (else it could write the name anew).
void AtomicFileSetWriter(AtomicFile& file, int pid);

// Hold back the signals that remove temporary files while a writer process
// is started and recorded, so that none can come in between and leave it
// running; release restores the mask that hold returned.
sigset_t AtomicFileHoldSignals();
void AtomicFileReleaseSignals(const sigset_t& previous);

// Flushes, syncs and closes the stream, then renames the temporary file over
// the target. On any failure the temporary file is removed and false returned.
bool AtomicFileCommit(AtomicFile& file, std::string& error);

// Closes and removes the temporary file; the target is not touched.
void AtomicFileDiscard(AtomicFile& file);

// "cannot write 'NAME': CAUSE", the one form every writer reports in.
std::string WriteError(const std::string& name, const std::string& cause);
std::string WriteErrorFromErrno(const std::string& name);
