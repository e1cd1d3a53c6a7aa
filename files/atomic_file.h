// Writing a file so that readers only ever see it whole, and nothing is
// left behind whatever ends the program.
//
// The bytes go to an unnamed file in the target's folder (O_TMPFILE), which
// is linked in as the target once it has been written, flushed and synced
// without error; replacing an earlier file takes a short temporary name for
// the instant of the rename. A failed write, an early return, any signal
// and even SIGKILL leave no file behind, and any earlier file of that name
// as it was. Where the file system has no unnamed files, the new file has a
// short temporary name from the start (.embers-PID-N.tmp); it is removed
// when the program fails or is ended by a signal (live_files.h), and one
// left by a process that died (SIGKILL, a power cut) is removed by the
// next program that writes into that folder.
//
// The replaced file's permission bits are kept, and its owner and group
// where this process may set them (a group it cannot keep takes no group
// permissions). The new file is a new inode: other hard links to the old
// one keep the old contents. A symbolic link as the target is kept and the
// file it points at replaced. A target that exists and is not a regular
// file (a terminal, /dev/null, /dev/full, a FIFO) cannot be replaced; it is
// written in place instead.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>

struct AtomicFile {
  std::string target;     // the name the user gave
  std::string finalPath;  // what is replaced (the target, or where its link points)
  std::string tempPath;   // the new file's name, when it has one
  int fd = -1;            // the new file, when it is not written in place
  std::FILE* stream = nullptr;
  int slot = -1;  // in the table of files being written (live_files.h)

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // discards whatever was not committed
};

// Creates the new file (mode 0666 less the umask) and opens a stream on it.
// Returns false with a message naming the file and the cause.
bool AtomicFileOpen(AtomicFile& file, const std::string& target, std::string& error);

// Creates only the new file, for another program to write (the ffmpeg
// encoder); commit or discard it like any other.
bool AtomicFileReserve(AtomicFile& file, const std::string& target, std::string& error);

// The name under which a program that has file.fd as descriptor
// fdInWriter writes the reserved file.
std::string AtomicFileWriterPath(const AtomicFile& file, int fdInWriter);

// Names the process that writes the reserved file, so that a signal stops it
// before the file is removed; 0 once it has ended.
void AtomicFileSetWriter(AtomicFile& file, int pid);

// Hold back the signals that remove temporary files while a writer process
// is started and recorded, so that none can come in between and leave it
// running; release restores the mask that hold returned.
sigset_t AtomicFileHoldSignals();
void AtomicFileReleaseSignals(const sigset_t& previous);

// Flushes, syncs and closes the stream, then puts the new file in place of
// the target. On any failure the new file is removed and false returned.
bool AtomicFileCommit(AtomicFile& file, std::string& error);

// Closes and removes the new file; the target is not touched.
void AtomicFileDiscard(AtomicFile& file);

// For tests: write named temporary files, as where the file system has no
// unnamed ones.
void AtomicFileUseNamedTemporaries(bool named);

// "cannot write 'NAME': CAUSE", the one form every writer reports in.
std::string WriteError(const std::string& name, const std::string& cause);
std::string WriteErrorFromErrno(const std::string& name);
