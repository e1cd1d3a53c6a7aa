/*
 * Records the first SIGINT or SIGTERM for the event loop to poll, and starts an alarm that ends
 * the process if the loop does not react. CatchEndSignals prepares the messages and then the
 * handlers; ReleaseEndSignals cancels the alarm and restores the old handlers. Both do nothing
 * when called twice in a row.
 */
#include "player/end_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kWatchdogSeconds = 2;
constexpr int kEndSignals[] = {SIGINT, SIGTERM};

volatile sig_atomic_t caught = 0;
struct sigaction previous[2];
struct sigaction previousAlarm;
bool installed = false;
// Written before any signal can come: a handler may only write(2).
char frozenMessage[2][512];
std::size_t frozenLength[2] = {0, 0};

void AtEndSignal(int signal) {
  // A second Ctrl+C neither restarts the countdown nor changes the signal named.
  if (caught != 0) return;
  caught = signal;
  alarm(kWatchdogSeconds);
}

void AtWatchdog(int) {
  int which = caught == SIGINT ? 0 : 1;
  if (write(STDERR_FILENO, frozenMessage[which], frozenLength[which]) < 0) {
    // Nothing more can be said.
  }
  // Unlike exit, _exit runs no exit handlers, which are not allowed in a signal handler and could
  // block too.
  _exit(2);
}

}  // namespace

void CatchEndSignals(const char* displayName) {
  if (installed) return;
  for (int i = 0; i < 2; ++i) {
    int length =
        std::snprintf(frozenMessage[i], sizeof frozenMessage[i],
                      "embers: the display %s did not answer within %u seconds of %s; ended without closing "
                      "the window\n",
                      displayName != nullptr ? displayName : "", kWatchdogSeconds, i == 0 ? "SIGINT" : "SIGTERM");
    // snprintf returns the untruncated length, so a long display name is capped at 511 bytes.
    frozenLength[i] = length > 0 ? std::min(static_cast<std::size_t>(length), sizeof frozenMessage[i] - 1) : 0;
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Restarted, not failed: libxcb takes a read that a signal cut short for
  // a broken connection.
  action.sa_flags = SA_RESTART;
  // SIGALRM comes first: its default action would kill the process without the message.
  action.sa_handler = AtWatchdog;
  sigaction(SIGALRM, &action, &previousAlarm);
  action.sa_handler = AtEndSignal;
  for (int i = 0; i < 2; ++i) {
    sigaction(kEndSignals[i], &action, &previous[i]);
    if (previous[i].sa_handler == SIG_IGN) sigaction(kEndSignals[i], &previous[i], nullptr);  // nohup stays
  }
  caught = 0;
  installed = true;
}

void ReleaseEndSignals() {
  if (!installed) return;
  for (int i = 0; i < 2; ++i) sigaction(kEndSignals[i], &previous[i], nullptr);
  alarm(0);
  sigaction(SIGALRM, &previousAlarm, nullptr);
  installed = false;
}

bool EndSignalCaught() { return caught != 0; }
