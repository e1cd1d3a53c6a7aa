// The run's clock: seconds since the run's first frame on SDL's performance
// counter, stopped while Space holds the run, so that no frame is skipped
// on resuming.
#pragma once

#include <SDL.h>

struct RunClock {
  Uint64 startCounter = 0;
  Uint64 heldCounts = 0;  // held since the run's first frame
  Uint64 heldSince = 0;
  bool held = false;
};

void StartRunClock(RunClock& clock);
double RunClockSeconds(const RunClock& clock);
void HoldRunClock(RunClock& clock, bool held);
