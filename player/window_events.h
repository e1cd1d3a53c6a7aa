// What comes for the window while the player waits: keys, pictures dropped
// on it, its close, resizes and exposes, and the end signals. Esc, Q, the
// window's close or a signal end the program; R, N and a drop ask for
// another run; Space holds the run; F11 and Alt+Enter switch fullscreen;
// F12 saves the newest frame. During a key wait every key (and the close)
// is the key waited for.
#pragma once

#include "player/sdl_display.h"

void HandleWindowEvents();

// Stops the core's run at its next frame with the request, which the
// front-end takes when the run returns. The end of the program, once
// asked, stays asked.
void AskPlayer(const PlayerRequest& request);
void EndPlayer(int exitStatus = 0);
bool PlayerEnding();
