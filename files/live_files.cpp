#include "files/live_files.h"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Slots are changed only with every signal blocked, and read by the handler.
constexpr int kMaxLiveFiles = 16;

struct LiveFile {
  volatile sig_atomic_t used;
  volatile pid_t writer;
  char name[PATH_MAX];  // empty: nothing to remove
};

LiveFile live[kMaxLiveFiles];
int liveCount = 0;
struct sigaction previousActions[NSIG];
bool replaced[NSIG];

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, SIGXFSZ, which is ignored instead, and
// the real-time signals, which are added at run time.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

bool IsInterrupt(int signal) {
  for (int s : kInterruptSignals) {
    if (s == signal) return true;
  }
  return false;
}

bool IsProcessorFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void RestoreActions() {
  for (int s = 1; s < NSIG; ++s) {
    if (replaced[s]) sigaction(s, &previousActions[s], nullptr);
    replaced[s] = false;
  }
}

void CleanUpAndEnd(int signal, siginfo_t* info, void*) {
  int savedErrno = errno;
  for (LiveFile& file : live) {
    if (!file.used) continue;
    if (file.writer > 0) {
      kill(file.writer, SIGKILL);
      waitpid(file.writer, nullptr, 0);
      file.writer = 0;
    }
    if (file.name[0] != '\0') unlink(file.name);
    file.name[0] = '\0';
  }
  RestoreActions();
  // A fault happens again when the handler returns, now to the handler
  // before; any other signal is sent again, and ends the process once this
  // handler returns (through the program's handler, for an interrupt).
  bool faultsAgain = IsProcessorFault(signal) && info != nullptr && info->si_code > 0;
  if (!faultsAgain) raise(signal);
  errno = savedErrno;
}

void Take(int signal) {
  struct sigaction& previous = previousActions[signal];
  if (sigaction(signal, nullptr, &previous) != 0) return;
  bool ignored = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN;  // nohup stays in force
  bool byDefault = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
  if (ignored || !(byDefault || IsInterrupt(signal))) return;
  struct sigaction action {};
  action.sa_sigaction = CleanUpAndEnd;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  replaced[signal] = sigaction(signal, &action, nullptr) == 0;
}

void TakeSignals() {
  for (int s : kEndingSignals) Take(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Take(s);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  replaced[SIGXFSZ] = sigaction(SIGXFSZ, &ignore, &previousActions[SIGXFSZ]) == 0;
}

class AllSignalsHeld {
 public:
  AllSignalsHeld() : previous_(LiveFilesHoldSignals()) {}
  ~AllSignalsHeld() { LiveFilesReleaseSignals(previous_); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

sigset_t LiveFilesHoldSignals() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  return previous;
}

void LiveFilesReleaseSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

int LiveFileAdd() {
  AllSignalsHeld held;
  for (int i = 0; i < kMaxLiveFiles; ++i) {
    if (live[i].used) continue;
    live[i].writer = 0;
    live[i].name[0] = '\0';
    live[i].used = 1;
    if (liveCount++ == 0) TakeSignals();
    return i;
  }
  return -1;
}

bool LiveFileSetName(int slot, const char* path) {
  std::size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length >= PATH_MAX) return false;
  AllSignalsHeld held;
  if (length > 0) std::memcpy(live[slot].name, path, length);
  live[slot].name[length] = '\0';
  return true;
}

void LiveFileSetWriter(int slot, pid_t pid) {
  AllSignalsHeld held;
  live[slot].writer = pid;
}

void LiveFileRemove(int slot) {
  AllSignalsHeld held;
  if (!live[slot].used) return;
  live[slot].used = 0;
  if (--liveCount == 0) RestoreActions();
}
