#include "player/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The rest of a key that sends several bytes arrives at once; a lone Esc
// is told from the start of a sequence by nothing following it this soon.
constexpr int kSequenceGapMs = 50;
constexpr int kMaxSequenceBytes = 32;

constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

termios savedTermios;
volatile std::sig_atomic_t rawModeActive = 0;
struct sigaction previousActions[sizeof kRestoredSignals / sizeof kRestoredSignals[0]];
bool lineOpen = false;  // text written since the last line break

// Puts the terminal back and lets the signal do what it would have done.
void RestoreAndReraise(int signal) {
  if (rawModeActive) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  rawModeActive = 0;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallRestoringHandlers() {
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
    sigaction(kRestoredSignals[i], &action, &previousActions[i]);
}

void RemoveRestoringHandlers() {
  for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
    sigaction(kRestoredSignals[i], &previousActions[i], nullptr);
}

// One byte, or false at end of file or on an error.
bool ReadByte(int fd, unsigned char& byte) {
  for (;;) {
    ssize_t n = read(fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool ReadByteWithin(int fd, int ms, unsigned char& byte) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return ready > 0 && ReadByte(fd, byte);
}

// After Esc: CSI sequences (Esc [ ... final byte) and SS3 sequences
// (Esc O x) of cursor and function keys, or Alt with one key.
void ConsumeEscapeSequence(int fd) {
  unsigned char byte;
  if (!ReadByteWithin(fd, kSequenceGapMs, byte)) return;  // Esc alone
  if (byte == '[') {
    for (int i = 0; i < kMaxSequenceBytes; ++i) {
      if (!ReadByteWithin(fd, kSequenceGapMs, byte) || (byte >= 0x40 && byte <= 0x7E)) return;
    }
  } else if (byte == 'O') {
    ReadByteWithin(fd, kSequenceGapMs, byte);
  }
}

// The continuation bytes of a UTF-8 character.
void ConsumeUtf8Tail(int fd, unsigned char lead) {
  int tail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  unsigned char byte;
  for (int i = 0; i < tail && ReadByteWithin(fd, kSequenceGapMs, byte); ++i) {
  }
}

int WaitKeyRaw(int fd) {
  if (tcgetattr(fd, &savedTermios) != 0) {
    unsigned char byte = 0;
    return ReadByte(fd, byte) ? byte : 0;
  }
  termios raw = savedTermios;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // Ctrl+C still interrupts
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  InstallRestoringHandlers();
  rawModeActive = 1;
  tcsetattr(fd, TCSANOW, &raw);

  unsigned char first = 0;
  if (ReadByte(fd, first)) {
    if (first == 0x1B) ConsumeEscapeSequence(fd);
    else ConsumeUtf8Tail(fd, first);
  }

  tcsetattr(fd, TCSANOW, &savedTermios);
  rawModeActive = 0;
  RemoveRestoringHandlers();
  return first;
}

}  // namespace

bool TerminalAttached() {
  if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) return true;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) return false;
  close(tty);
  return true;
}

void TerminalWrite(const char* text) {
  std::size_t length = std::strlen(text);
  if (length == 0) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
  lineOpen = text[length - 1] != '\n';
}

int TerminalWaitKey() {
  int key;
  if (isatty(STDIN_FILENO)) {
    key = WaitKeyRaw(STDIN_FILENO);
  } else {
    unsigned char byte = 0;
    key = ReadByte(STDIN_FILENO, byte) ? byte : 0;
  }
  if (lineOpen) TerminalWrite("\n");
  return key;
}
