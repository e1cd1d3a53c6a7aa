// Waiting in the window while its events are handled (window_events.h).
#pragma once

#include <SDL.h>

// Until the given time on the run's clock, redrawing when the window asks;
// returns early when the run is stopped. It sleeps until that
// time unless something comes, and SDL looks at the events only when
// something came (or a signal), and at least every tenth of a second: a
// frame with nothing new costs no more than a look.
void WaitUntil(double seconds);

// For a key, the window's close or a dropped picture; after limitMs when
// one is given. Returns 0, the key's code for the core.
int WaitKeyInWindow(Uint64 limitMs);
