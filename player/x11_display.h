// What the player needs of an X11 display beyond SDL: whether a window
// manager runs on it (without one, fullscreen is the player's own doing),
// a wait for its events that wakes no sooner than it must, and Xlib's
// errors and a lost X server turned into one line and exit status 2
// instead of Xlib's own message and status 1.
#pragma once

#include <SDL.h>

// A window manager that follows EWMH (_NET_SUPPORTING_WM_CHECK) runs on
// the window's display. Always true on displays other than X11, where the
// compositor manages every window.
bool WindowManagerRuns(SDL_Window* window);

// From now on, a request the X server refuses ends the program with one
// line and status 2, except one sent to a window that is already gone:
// SDL 2.26 can send its wake-up event to the window it has just destroyed,
// and nothing is lost by that. Called before SDL's video starts, so that
// SDL's own handler hands errors on to this one and puts it back when it
// stops.
void CatchDisplayErrors();

// Sleeps until the X server of the window's display has sent something,
// a signal comes or the time is up, to the microsecond; true unless the
// time simply ran out (then there is nothing new to handle). Where the
// window is not on X11, SDL waits (to the millisecond, rounded up) and
// takes in what came.
bool WaitForDisplay(SDL_Window* window, double seconds);

// From now on, a lost X server ends the program: "embers: lost the display
// NAME: the X server closed the connection", status 2.
void EndOnLostDisplay(const char* displayName);
