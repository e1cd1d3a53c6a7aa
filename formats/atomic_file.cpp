/*
 * Writes new contents under a temporary name beside the target and moves them into place with one
 * rename. Begin chooses between standard output, writing in place and a temporary file; commit
 * finishes the stream, renames and ends in discard, which the destructor also runs. A table of
 * live temporary names, shared with the signal handler, follows a file from its creation to its
 * rename or removal. The handlers are installed with the first name in the table and taken out
 * with the last.
 */
#include "formats/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary files that exist right now, for the signal handler to remove.
// Slots are changed only with the handled signals blocked.
constexpr int kMaxLiveFiles = 16;
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

// Fixed arrays let the handler read the names without allocating. A name counts only while its
// liveUsed flag is set.
char liveTemps[kMaxLiveFiles][PATH_MAX];
volatile sig_atomic_t liveUsed[kMaxLiveFiles];
volatile pid_t liveWriters[kMaxLiveFiles];
int liveCount = 0;
struct sigaction previousActions[kSignalCount];
bool installed[kSignalCount];

void RemoveLiveTemps(int signal) {
  for (int i = 0; i < kMaxLiveFiles; ++i) {
    if (liveUsed[i]) {
      // 0 stands for no writer; passed to kill, it would mean this process's whole group.
      if (liveWriters[i] > 0) {
        kill(liveWriters[i], SIGKILL);
        // kill only sends the signal. Once the wait returns, the writer is gone and cannot create
        // the name again after the unlink.
        waitpid(liveWriters[i], nullptr, 0);
      }
      unlink(liveTemps[i]);
      liveUsed[i] = 0;
    }
  }
  // Hand the signal on to whatever was there before: by default it ends the
  // process as it would have without us.
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) {
      sigaction(kHandledSignals[i], &previousActions[i], nullptr);
      installed[i] = false;
    }
  }
  // The signal is blocked while its handler runs, so this one stays pending and reaches the
  // restored action when the handler returns.
  raise(signal);
}

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kHandledSignals) sigaddset(&set, s);
  return set;
}

// Returns the slot, or -1 when the table is full or the path too long.
int TrackTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  sigset_t set = HandledSet(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  int slot = -1;
  for (int i = 0; i < kMaxLiveFiles && slot < 0; ++i) {
    if (!liveUsed[i]) slot = i;
  }
  if (slot >= 0) {
    std::memcpy(liveTemps[slot], path.c_str(), path.size() + 1);
    liveWriters[slot] = 0;
    liveUsed[slot] = 1;
    // The first live file installs the handlers. Each earlier action is read beforehand, so that
    // the signal handler or the last UntrackTemp can put it back.
    if (liveCount++ == 0) {
      for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = RemoveLiveTemps;
        sigemptyset(&action.sa_mask);
        sigaction(kHandledSignals[i], nullptr, &previousActions[i]);
        // A signal the process ignores (nohup) stays ignored.
        installed[i] = previousActions[i].sa_handler != SIG_IGN && sigaction(kHandledSignals[i], &action, nullptr) == 0;
      }
    }
  }
  // Restores the mask found on entry instead of unblocking, so a caller's own hold on these
  // signals stays in force.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return slot;
}

void SetTrackedWriter(const std::string& path, pid_t pid) {
  sigset_t set = HandledSet(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  for (int i = 0; i < kMaxLiveFiles; ++i) {
    if (liveUsed[i] && path == liveTemps[i]) liveWriters[i] = pid;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void UntrackTemp(const std::string& path) {
  sigset_t set = HandledSet(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  for (int i = 0; i < kMaxLiveFiles; ++i) {
    if (liveUsed[i] && path == liveTemps[i]) {
      liveUsed[i] = 0;
      // With two files open, removing the first leaves the handlers in place for the second.
      if (--liveCount == 0) {
        for (int s = 0; s < kSignalCount; ++s) {
          if (installed[s]) sigaction(kHandledSignals[s], &previousActions[s], nullptr);
          installed[s] = false;
        }
      }
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Decides what the rename will replace; returns false when the target exists
// but is no regular file, so it has to be written in place.
bool ReplaceablePath(const std::string& target, std::string& finalPath) {
  finalPath = target;
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) return true;  // nothing there yet (or a dangling link)
  if (!S_ISREG(info.st_mode)) return false;
  struct stat linkInfo {};
  if (lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    // Replace the file the link points at and keep the link.
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      finalPath = resolved;
      std::free(resolved);
    }
  }
  return true;
}

// The name stays in the target's folder because rename cannot cross file systems: "out/a.gif" in
// process 42 gives "out/.a.gif.tmp-42-0" on the first attempt.
std::string TempNameFor(const std::string& finalPath, int attempt) {
  std::size_t slash = finalPath.rfind('/');
  std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return dir + "." + base + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// Creates a fresh temporary file beside finalPath; returns its descriptor.
int CreateTemp(AtomicFile& file, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempNameFor(file.finalPath, attempt);
    // O_EXCL refuses a name that exists, even as a link, so no other file is overwritten; the next
    // attempt number is tried instead.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // A file the table cannot hold would outlive a signal, so it is removed again and the open
      // fails.
      if (TrackTemp(name) < 0) {
        close(fd);
        unlink(name.c_str());
        error = WriteError(file.target, "too many files open for writing at once");
        return -1;
      }
      file.tempPath = name;
      return fd;
    }
    // Any other cause, such as a folder that is missing, would fail for every number as well.
    if (errno != EEXIST) break;
  }
  error = WriteErrorFromErrno(file.target);
  return -1;
}

// Discards what the object still held, then sets it up anew. Without wantStream nothing stays
// open: "-" and targets written in place leave both stream and tempPath empty, and a temporary
// file is left closed under its tracked name.
bool Begin(AtomicFile& file, const std::string& target, bool wantStream, std::string& error) {
  AtomicFileDiscard(file);
  file.target = target;
  if (target == "-") {
    file.finalPath.clear();
    file.stream = wantStream ? stdout : nullptr;
    return true;
  }
  if (!ReplaceablePath(target, file.finalPath)) {
    if (!wantStream) return true;
    file.stream = std::fopen(target.c_str(), "wb");
    if (file.stream == nullptr) {
      error = WriteErrorFromErrno(target);
      return false;
    }
    return true;
  }
  int fd = CreateTemp(file, error);
  if (fd < 0) return false;
  if (!wantStream) {
    close(fd);
    return true;
  }
  file.stream = fdopen(fd, "wb");
  if (file.stream == nullptr) {
    error = WriteErrorFromErrno(target);
    close(fd);
    AtomicFileDiscard(file);
    return false;
  }
  return true;
}

}  // namespace

std::string WriteError(const std::string& name, const std::string& cause) {
  return "cannot write '" + (name == "-" ? std::string("standard output") : name) + "': " + cause;
}

// Must be called before anything else can change errno.
std::string WriteErrorFromErrno(const std::string& name) { return WriteError(name, std::strerror(errno)); }

bool AtomicFileOpen(AtomicFile& file, const std::string& target, std::string& error) {
  return Begin(file, target, true, error);
}

bool AtomicFileReserve(AtomicFile& file, const std::string& target, std::string& error) {
  return Begin(file, target, false, error);
}

sigset_t AtomicFileHoldSignals() {
  sigset_t set = HandledSet(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  return old;
}

void AtomicFileReleaseSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void AtomicFileSetWriter(AtomicFile& file, int pid) {
  if (!file.tempPath.empty()) SetTrackedWriter(file.tempPath, pid);
}

// A reserved file has no stream, so it goes straight to the rename. Otherwise the rename is
// reached only when flush, sync and close have all succeeded.
bool AtomicFileCommit(AtomicFile& file, std::string& error) {
  bool ok = true;
  if (file.stream != nullptr) {
    bool toStdout = file.stream == stdout;
    ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
    // Syncing before the rename keeps a crash from leaving the target's name on data that never
    // reached the disk. Streams without a temporary file are left out, since fsync fails on pipes
    // and terminals.
    if (ok && !file.tempPath.empty() && fsync(fileno(file.stream)) != 0) ok = false;
    if (!ok) error = WriteErrorFromErrno(file.target);
    // The close comes before the test of ok, so the stream is closed after an earlier failure too,
    // while the first error message is kept.
    if (!toStdout && std::fclose(file.stream) != 0 && ok) {
      error = WriteErrorFromErrno(file.target);
      ok = false;
    }
    file.stream = nullptr;
  }
  if (ok && !file.tempPath.empty()) {
    if (std::rename(file.tempPath.c_str(), file.finalPath.c_str()) != 0) {
      error = WriteErrorFromErrno(file.target);
      ok = false;
    } else {
      UntrackTemp(file.tempPath);
      // An empty tempPath tells the discard below that there is nothing to remove; after a failure
      // it is still set, and the file is deleted.
      file.tempPath.clear();
    }
  }
  AtomicFileDiscard(file);
  return ok;
}

// Can be called repeatedly, as each step clears what it released. The name is untracked only after
// the unlink, so a signal in between still finds it in the table.
void AtomicFileDiscard(AtomicFile& file) {
  if (file.stream != nullptr && file.stream != stdout) std::fclose(file.stream);
  file.stream = nullptr;
  if (!file.tempPath.empty()) {
    unlink(file.tempPath.c_str());
    UntrackTemp(file.tempPath);
    file.tempPath.clear();
  }
}

AtomicFile::~AtomicFile() { AtomicFileDiscard(*this); }
