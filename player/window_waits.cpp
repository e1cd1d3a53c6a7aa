#include "player/window_waits.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "core/backend.h"
#include "player/end_signals.h"
#include "player/player_state.h"
#include "player/player_window.h"
#include "player/window_events.h"
#include "player/window_screen.h"

namespace {

constexpr int kIdleWaitMs = 100;  // how often a held run or a key wait looks at the time
// How often the window looks whether work beside it is done, between events.
constexpr double kWorkLookSeconds = 0.01;

struct Beside {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
};

// Starts work on a thread with every signal held (they are the window's to
// answer), or returns false when no thread can be had.
bool StartBeside(const std::shared_ptr<Beside>& beside, std::function<void()> work) {
  sigset_t all, previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    std::thread([beside, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        beside->failure = std::current_exception();
      }
      beside->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace

void WaitUntil(double seconds) {
  for (bool news = false;;) {  // what is already there ends the first wait at once
    if (news || player.clock.held || EndSignalCaught() || SDL_GetTicks64() - player.handledAt >= kIdleWaitMs) {
      HandleWindowEvents();
      if (RunStopped()) return;
      if (player.redrawNeeded) RedrawWindow();
    }
    double left = kIdleWaitMs / 1000.0;
    if (!player.clock.held) {
      left = std::min(left, seconds - RunClockSeconds(player.clock));
      if (left <= 0) return;
    }
    news = WaitForWindowEvents(left);
  }
}

int WaitKeyInWindow(Uint64 limitMs) {
  Uint64 deadline = SDL_GetTicks64() + limitMs;
  player.waitingForKey = true;
  player.keyCame = false;
  for (;;) {
    HandleWindowEvents();
    if (player.keyCame || RunStopped() || (limitMs > 0 && SDL_GetTicks64() >= deadline)) break;
    if (player.redrawNeeded) RedrawWindow();
    SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
  }
  player.waitingForKey = false;
  return 0;
}

PlayerRequest RunBesideWindow(std::function<void()> work) {
  auto beside = std::make_shared<Beside>();
  if (!PlayerWindowIsOpen() || !StartBeside(beside, work)) {
    work();
    return TakePlayerRequest();
  }
  while (!beside->done.load(std::memory_order_acquire)) {
    HandleWindowEvents();
    if (PlayerEnding()) return TakePlayerRequest();
    if (player.redrawNeeded) RedrawWindow();
    WaitForWindowEvents(kWorkLookSeconds);
  }
  if (beside->failure) std::rethrow_exception(beside->failure);
  return TakePlayerRequest();
}
