/*
 * Keeps the window answering while the program waits for a time, a key or a piece of work. Each
 * loop handles events, checks whether to stop, redraws if asked and then sleeps briefly.
 */
#include "player/window_waits.h"

#include <algorithm>

#include "core/backend.h"
#include "player/end_signals.h"
#include "player/player_state.h"
#include "player/player_window.h"
#include "player/window_events.h"
#include "player/window_screen.h"
#include "player/work_beside.h"

namespace {

constexpr int kIdleWaitMs = 100;  // how often a held run or a key wait looks at the time

}  // namespace

void WaitUntil(double seconds) {
  for (bool news = false;;) {  // what is already there ends the first wait at once
    // Without news, events are still handled once 100 ms have passed since the last time, so
    // frames that arrive late cannot starve them.
    if (news || player.clock.held || EndSignalCaught() || SDL_GetTicks64() - player.handledAt >= kIdleWaitMs) {
      HandleWindowEvents();
      if (RunStopped()) return;
      if (player.redrawNeeded) RedrawWindow();
    }
    double left = kIdleWaitMs / 1000.0;
    if (!player.clock.held) {
      // With 2 s left this sleeps at most 0.1 s, with 0.03 s left just that. A held run skips the
      // time test and so cannot finish here.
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
    // A limit of 0 means none: the deadline has then already passed and must not be tested.
    if (player.keyCame || RunStopped() || (limitMs > 0 && SDL_GetTicks64() >= deadline)) break;
    if (player.redrawNeeded) RedrawWindow();
    SDL_WaitEventTimeout(nullptr, kIdleWaitMs);
  }
  player.waitingForKey = false;
  return 0;
}

bool RunBesideWindow(std::function<void()> work) {
  if (PlayerEnding()) return false;
  if (!PlayerWindowIsOpen()) {
    work();
    return !PlayerEnding();
  }
  return RunBeside(std::move(work), [] {
    HandleWindowEvents();
    // Only the program's end gives false; a request for another run lets the work go on.
    if (PlayerEnding()) return false;
    if (player.redrawNeeded) RedrawWindow();
    WaitForWindowEvents(kBesideLookSeconds);
    return true;
  });
}
