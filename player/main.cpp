// embers: plays the effect on a picture in a window.
//
// The first argument is the picture and the rest are ignored; --help and
// --version are options only when they stand alone.
#include <cstdio>
#include <cstring>

#include "core/run.h"
#include "player/sdl_display.h"
#include "player/terminal.h"

namespace {

constexpr char kUsage[] =
    "Usage: embers PICTURE\n"
    "   or: embers --help | --version\n"
    "Plays the embers effect on PICTURE (a 320x200 BMP with 8 bits per pixel)\n"
    "in a window: its black pixels glow, swirl, scatter and fly home, for about\n"
    "47 seconds. Only the first argument is read; the rest are ignored.\n"
    "\n"
    "Keys in the window:\n"
    "  Esc, Q           end the run\n"
    "  Alt+Enter, F11   fullscreen on and off\n"
    "  F12              save the current frame as a PNG in the current directory\n"
    "\n"
    "A picture that cannot be used gets a message in the terminal and a wait\n"
    "for a key. Without a display, embers-render runs the effect instead.\n"
    "\n"
    "Exit status: 0 when the effect ran or was ended early (a key, the window's\n"
    "close, Ctrl+C or SIGTERM), 1 when the picture was rejected, 2 when no window\n"
    "could be opened.\n";

}  // namespace

int main(int argc, char** argv) {
  TerminalGuardStandardStreams();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("embers %s\n", EMBERS_VERSION);
    return 0;
  }
  const char* picture = argc > 1 ? argv[1] : nullptr;
  UseSdlDisplay(picture);
  return RunEmbers(picture, ClockSeed());
}
