// Ctrl+C and SIGTERM while the window is open. They end the run through
// the event loop, which shuts the window down cleanly (status 0). A frozen
// display (its X server stopped) blocks that loop inside Xlib, so the
// signal also starts a two-second watchdog: if the program is still there
// when it fires, it ends at once with one line and status 2.
#pragma once

// Takes over SIGINT and SIGTERM; displayName goes into the watchdog's line.
void CatchEndSignals(const char* displayName);
// Puts back what they did before.
void ReleaseEndSignals();
bool EndSignalCaught();
