// Drawing in a window that another program made and owns: a screensaver's
// (XSCREENSAVER_WINDOW), one named by its id (a live wallpaper's, a
// preview's) or the root window, through Xlib alone. Nothing about the
// window is changed: no other window is opened, its attributes and
// properties stay as they are, and its keys and pointer are left to its
// owner; this connection asks only to hear of its size, its exposure and
// its end. The picture fills it at 4:3, centred, letterboxed in colour 0,
// scaled as the player's own window is (frame_scaler.h) and sent as bands
// of changed rows.
#pragma once

#include <string>

#include "core/frame.h"

// Which window: the id given, or with root the screensaver's window when
// XSCREENSAVER_WINDOW names one, else a virtual root (__SWM_VROOT, as
// desktops that draw their own background have), else the root window.
struct WindowChoice {
  unsigned long id = 0;
  bool root = false;
};

// False with the cause, for "cannot draw in CAUSE": the window's name
// (GivenWindowName) and why, or why there is no display.
bool OpenGivenWindow(const WindowChoice& choice, std::string& cause);
// "window 0x400008" or "the root window", for messages.
std::string GivenWindowName();
const char* GivenWindowDisplayName();

// Draws the frame; with redraw, the whole window anew.
void PresentFrameInGivenWindow(const unsigned char* frame, const DacPalette& palette, bool redraw);

// Sleeps up to the given seconds until the X server sends something or a
// signal comes, then takes in what came.
void WaitForGivenWindow(double seconds);
// Takes in what the X server sent; true when the window must be drawn
// whole again (its size changed or it was exposed).
bool GivenWindowEvents();
// The window was destroyed: the program has nothing left to draw in.
bool GivenWindowGone();

void CloseGivenWindow();
