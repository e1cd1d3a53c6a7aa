// The back end for a window that another program gave (given_window.h):
// frames paced at the VGA's 70.086 Hz as in the player's own window, a
// frame whose successor is already due never sent. Text goes to standard
// error and a key wait returns at once, the keys being the window owner's.
// When the window is destroyed, or on SIGINT or SIGTERM, the run is
// stopped within a frame's time (core/backend.h) and the program ends,
// status 0.
#pragma once

#include <functional>
#include <string>

#include "player/given_window.h"

// False with the cause when the window cannot be drawn in.
bool UseGivenWindowDisplay(const WindowChoice& choice, std::string& cause);
void CloseGivenWindowDisplay();
// The window went or a signal came: the run that returned was stopped.
bool GivenWindowEnded();

// Runs work (reading and converting the next picture) on a thread of its
// own (work_beside.h) while the window goes on answering: an exposure or a
// new size draws the last frame anew, and the window's end or a signal
// ends the wait at once. False when it ended so, or had already ended:
// work is then not started.
bool RunBesideGivenWindow(std::function<void()> work);
