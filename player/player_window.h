// The player's window on a real display: opened hidden and shown once it
// is ready; drawn by the GPU path when a probe in a child process found a
// GPU behind SDL's renderer (renderer_probe.h), otherwise by the
// processor's path into the window's own surface, with no renderer at
// all; fullscreen through the window manager, or without one by covering
// the screen itself; the pointer hidden in fullscreen and when it has
// rested over the window for two seconds. A failure to draw ends the
// program with one line, "embers: cannot draw in the window: CAUSE", and
// status 2.
#pragma once

#include <string>

#include "core/frame.h"
#include "player/console_screen.h"

// DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayNamed();

// False with the cause (for "cannot open a window: CAUSE") when there is
// no display or SDL cannot make a window on it.
bool OpenPlayerWindow(const std::string& title, bool fullscreen, std::string& cause);
bool PlayerWindowIsOpen();
void SetPlayerWindowTitle(const std::string& title);
// Shuts the window and SDL's video down; safe when none is open.
void ClosePlayerWindow();

// A frame; with redraw, the whole window anew (after a resize or expose).
void PresentFrameInWindow(const unsigned char* frame, const DacPalette& palette, bool redraw);
// The text console in place of the frame. False with the cause when there
// is no font to draw it with (the window is then black).
bool PresentConsoleInWindow(const ConsoleScreen& console, std::string& error);

// Sleeps for up to the given seconds, until there are events for the
// window or a signal comes; true unless the time simply ran out.
bool WaitForWindowEvents(double seconds);

void TogglePlayerFullscreen();

// The pointer shows again when it moves, outside fullscreen.
void PointerMoved();
// Hides a pointer that has rested two seconds; called as time passes.
void HideRestingPointer();
