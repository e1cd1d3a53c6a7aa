// What the player needs to know of an X11 display beyond SDL: whether a
// window manager runs on it (without one, fullscreen is the player's own
// doing), and a lost connection to the X server turned into one line and
// exit status 2 instead of Xlib's own message and status 1.
#pragma once

#include <SDL.h>

// A window manager that follows EWMH (_NET_SUPPORTING_WM_CHECK) runs on
// the window's display. Always true on displays other than X11, where the
// compositor manages every window.
bool WindowManagerRuns(SDL_Window* window);

// From now on, a lost X server ends the program: "embers: lost the display
// NAME: the X server closed the connection", status 2.
void EndOnLostDisplay(const char* displayName);
