// The text console as the window shows it: 80 columns by 25 rows, light
// grey on black, text written at the cursor as the PC's console takes it,
// laid out in the window's 4:3 picture area as text mode 3 fills a VGA
// monitor. The letters are a monospace font found through fontconfig,
// drawn by SDL2_ttf at the size of a cell. The font is the system's own,
// not a file from anyone, so it is read here rather than in the
// decoders' container.
#pragma once

#include <SDL.h>

#include <string>

constexpr int kConsoleColumns = 80;
constexpr int kConsoleRows = 25;

struct ConsoleScreen {
  char cells[kConsoleRows][kConsoleColumns];
  int row = 0;
  int column = 0;
  ConsoleScreen();
};

// Writes at the cursor: a line break goes to the start of the next line,
// a full line wraps, and the screen scrolls up from the bottom row.
void ConsoleWrite(ConsoleScreen& console, const char* text);

// Draws the console over the whole of target (any size). False with the
// cause when there is no font to draw with.
bool ConsoleDraw(const ConsoleScreen& console, SDL_Surface* target, std::string& error);
