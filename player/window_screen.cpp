/*
 * Draws the frame or the console, as the shared player state says, and passes text on to the
 * terminal when the window cannot show it.
 */
#include "player/window_screen.h"

#include <cstdio>
#include <string>

#include "core/backend.h"
#include "player/player_state.h"
#include "player/player_window.h"
#include "player/terminal.h"

void PresentNewestFrame() {
  PresentFrameInWindow(player.frame, player.palette, player.redrawNeeded);
  player.framePending = false;
  player.redrawNeeded = false;
}

bool DrawConsoleInWindow() {
  std::string error;
  // Cleared before the attempt, so that a failed draw does not ask for another at each wait.
  player.redrawNeeded = false;
  if (PresentConsoleInWindow(player.console, error)) return true;
  if (!player.fontMissingSaid) std::fprintf(stderr, "embers: cannot show text in the window: %s\n", error.c_str());
  player.fontMissingSaid = true;
  return false;
}

void RedrawWindow() {
  if (player.consoleShown) DrawConsoleInWindow();
  else PresentNewestFrame();
}

void WriteText(const char* text) {
  if (RunStopped()) return;
  if (PlayerWindowIsOpen()) {
    ConsoleWrite(player.console, text);
    player.consoleShown = true;
    // A failed draw falls through, so the text still reaches the terminal or the message box.
    if (DrawConsoleInWindow()) return;
  }
  TerminalWrite(text);
  if (!TerminalAttached()) player.boxText += text;
}
