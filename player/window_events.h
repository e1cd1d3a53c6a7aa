// What comes for the window while the player waits: keys, pictures dropped
// on it, its close, resizes and exposes, and the end signals. Esc, Q, the
// window's close or a signal end the program; R, N and a drop ask for
// another run; Space holds the run; F11 and Alt+Enter switch fullscreen;
// F12 saves the newest frame. During a key wait every key (and the close)
// is the key waited for.
#pragma once

void HandleWindowEvents();

// Ends the program here, status 0: the core's frame loops have no way to
// stop early.
[[noreturn]] void EndPlayer();
