// Waiting in the window while its events are handled (window_events.h).
#pragma once

#include <SDL.h>

#include <functional>

#include "player/sdl_display.h"

// Until the given time on the run's clock, redrawing when the window asks;
// returns early when the run is stopped. It sleeps until that
// time unless something comes, and SDL looks at the events only when
// something came (or a signal), and at least every tenth of a second: a
// frame with nothing new costs no more than a look.
void WaitUntil(double seconds);

// For a key, the window's close or a dropped picture; after limitMs when
// one is given. Returns 0, the key's code for the core.
int WaitKeyInWindow(Uint64 limitMs);

// Runs work on a thread of its own while the window goes on answering:
// redraws, fullscreen, Space, and Esc, Q, its close or SIGTERM at once.
// True once work is done; false at once when the program is to end (or
// already was: work is not started), work then going on until the process
// ends, so it must own what it touches. What was asked for meanwhile (of
// several drops, the last) is left for TakePlayerRequest. Before the
// window opens, work runs here. What work throws is thrown here.
bool RunBesideWindow(std::function<void()> work);
