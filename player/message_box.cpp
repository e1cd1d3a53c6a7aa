/*
 * Waits for a key while no player window is in use yet, choosing between a text box in a window
 * and the terminal. The text is taken from the shared player record first, and the window is
 * opened only when the other conditions hold.
 */
#include "player/message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "player/player_state.h"
#include "player/player_window.h"
#include "player/terminal.h"
#include "player/window_screen.h"
#include "player/window_waits.h"

namespace {

constexpr Uint64 kMessageBoxMs = 30000;

// Someone is at the screen: a desktop session, not cron, CI or a service
// that merely has a DISPLAY.
bool DesktopSessionRuns() {
  // A variable that is set but empty counts as unset.
  for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type != nullptr && (std::strcmp(type, "x11") == 0 || std::strcmp(type, "wayland") == 0);
}

}  // namespace

int WaitKeyBeforeWindow() {
  std::string text;
  // The swap empties the shared text whichever way the wait goes, so the next wait does not show
  // it again.
  text.swap(player.boxText);
  std::string cause;
  if (!text.empty() && !TerminalAttached() && DisplayNamed() && DesktopSessionRuns() &&
      OpenPlayerWindow(PlayerTitle(), player.settings.fullscreen, cause)) {
    ConsoleWrite(player.console, text.c_str());
    player.consoleShown = true;
    // If the console cannot be drawn, the window is closed again and the terminal decides.
    if (DrawConsoleInWindow()) return WaitKeyInWindow(kMessageBoxMs);
    CloseSdlDisplay();
  }
  return TerminalWaitKey();
}
