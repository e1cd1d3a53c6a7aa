// The files being written right now, for whatever ends the process. A
// signal that ends a process by default first stops the programs that write
// them (ffmpeg) and removes their temporary names, then ends the process as
// it would have (for the requests in kInterruptSignals: through the
// program's own handler, which is expected to end it). While any file is
// open, SIGXFSZ is ignored, so that a file size limit makes the write fail
// with "File too large" instead of killing the process.
//
// A fault raised by the processor (SIGSEGV, SIGBUS, SIGFPE, SIGILL) is
// cleaned up the same way and then left to happen again, so that the
// handler before (a sanitizer's, or the default core dump) sees it as it is.
#pragma once

#include <signal.h>
#include <sys/types.h>

// Requests to end the program (a terminal, kill, a timer). A handler that
// the program has for one of them is kept: it runs after the clean-up.
// For every other signal, a handler is left alone, and the clean-up runs
// only where the signal would end the process.
inline constexpr int kInterruptSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM};

// Takes a slot for a file being written; -1 when too many are open at once.
int LiveFileAdd();
// Gives the slot a name to remove (nullptr: none). False when it is too long.
bool LiveFileSetName(int slot, const char* path);
// Names the process that writes the file, so that it is stopped first
// (else it could write the name anew).
void LiveFileSetWriter(int slot, pid_t pid);
void LiveFileRemove(int slot);

// Holds back every signal while a writer is started and recorded, so that
// none comes in between and leaves it running; release restores the mask.
sigset_t LiveFilesHoldSignals();
void LiveFilesReleaseSignals(const sigset_t& previous);
