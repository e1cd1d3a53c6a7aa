/*
 * Measures a run's time by subtracting the held counts from the counts since its start.
 */
#include "player/run_clock.h"

void StartRunClock(RunClock& clock) {
  clock.startCounter = SDL_GetPerformanceCounter();
  clock.heldCounts = 0;
  // Should the clock already be held, the hold counts from the new start and the time reads zero.
  clock.heldSince = clock.startCounter;
}

double RunClockSeconds(const RunClock& clock) {
  Uint64 now = SDL_GetPerformanceCounter();
  // Started at 1000, held at 1300 and read at 1500, it subtracts 200 and leaves 300 counts.
  Uint64 held = clock.heldCounts + (clock.held ? now - clock.heldSince : 0);
  return static_cast<double>(now - clock.startCounter - held) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void HoldRunClock(RunClock& clock, bool held) {
  // Repeating the same state must not move heldSince or add a hold twice.
  if (held == clock.held) return;
  Uint64 now = SDL_GetPerformanceCounter();
  if (held) clock.heldSince = now;
  else clock.heldCounts += now - clock.heldSince;
  clock.held = held;
}
