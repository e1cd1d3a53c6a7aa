// The window player's back end: frames in an SDL2 window, paced at the
// VGA's 70.086 Hz; text and key waits in the terminal.
#pragma once

// Shows frames in a window titled after the picture, opened at the first
// frame. Esc, Q or closing the window ends the program with status 0.
void UseSdlDisplay(const char* picture);
