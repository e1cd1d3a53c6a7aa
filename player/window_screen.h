// What the window shows: the newest frame, or in text mode the text
// console. Text written before the window opens goes to the terminal, and
// is kept for a message box when there is no terminal (message_box.h).
#pragma once

// The newest frame, and the whole window anew when it asked for a redraw.
void PresentNewestFrame();
// The frame or the console again, after a resize or an expose.
void RedrawWindow();
// The console; false (said once on standard error) when there is no font
// to draw it with.
bool DrawConsoleInWindow();
// The back end's text: at the console's cursor in the window once it is
// open, else in the terminal.
void WriteText(const char* text);
