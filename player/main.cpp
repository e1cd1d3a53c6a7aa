// embers: plays the effect on a picture in a window, and on any picture
// dropped on it, again and again with --loop.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cli/quoted_name.h"
#include "cli/standard_streams.h"
#include "cli/usage.h"
#include "core/bitmap.h"
#include "core/run.h"
#include "player/command_line.h"
#include "player/given_window_display.h"
#include "player/picture_conversion.h"
#include "player/sdl_display.h"
#include "player/terminal.h"

namespace {

constexpr char kUsage[] =
    "Usage: embers [--seed N] [--fullscreen] [--loop] [--any-picture] PICTURE\n"
    "   or: embers [--window-id ID | --root] [--seed N] [--any-picture] PICTURE\n"
    "   or: embers --help | --version\n"
    "Plays the embers effect on PICTURE (a 320x200 BMP with 8 bits per pixel)\n"
    "in a window: its black pixels glow, swirl, scatter and fly home, for about\n"
    "47 seconds. Drop any picture on the window to play it instead.\n"
    "\n"
    "  -s, --seed N     seed the first run with N (0 to 4294967295) instead of the\n"
    "                   clock; the seed is in the window's title, and\n"
    "                   embers-render --seed N records the same run\n"
    "  --fullscreen     start in fullscreen\n"
    "  --loop           play again and again with new seeds, until a key\n"
    "  --any-picture    turn a PICTURE that is not such a BMP into one, as\n"
    "                   embers-prepare does (dropped pictures always are)\n"
    "  --window-id ID   draw in the window ID (decimal, or hexadecimal after 0x)\n"
    "                   that another program made, with new seeds until it is\n"
    "                   destroyed or SIGTERM comes; with XSCREENSAVER_WINDOW\n"
    "                   set (as xscreensaver runs it), in that window\n"
    "  --root           the same on the root window (or xscreensaver's)\n"
    "  -h, --help       show this help (alone)\n"
    "  -V, --version    show the version (alone)\n"
    "A PICTURE whose name begins with '-' is given as ./-NAME or after --.\n"
    "\n"
    "Keys in the window:\n"
    "  Space            hold the run and go on\n"
    "  R                play again with a new seed\n"
    "  N                play again with the same seed\n"
    "  Alt+Enter, F11   fullscreen on and off\n"
    "  F12              save the current frame as a PNG in the current directory\n"
    "  Esc, Q           end (with --loop, any other key too)\n"
    "\n"
    "A picture that cannot be used gets a message in the terminal and a wait\n"
    "for a key; once the window is open, in the window. Without a display,\n"
    "embers-render runs the effect instead.\n"
    "\n"
    "Exit status: 0 when the effect ran or was ended early (a key, the window's\n"
    "close, Ctrl+C or SIGTERM), 1 when the picture was rejected, 2 on bad usage,\n"
    "when no window could be opened or drawn in, or when the display was lost.\n";

// A pipe, a FIFO or a device: read once, as it comes, by the loader alone.
bool ReadOnlyOnce(const char* name) {
  struct stat facts {};
  return stat(name, &facts) == 0 && (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode) || S_ISSOCK(facts.st_mode));
}

// A picture the loader takes as it is, or else (when asked) one converted
// from it; a picture that cannot be converted gets the loader's message.
int Play(const char* picture, std::uint32_t seed, bool convert) {
  if (!convert || picture == nullptr || ReadOnlyOnce(picture) || BmpAccepted(picture)) return RunEmbers(picture, seed);
  std::vector<unsigned char> bmp;
  std::string error;
  if (ConvertPicture(picture, bmp, error)) return RunEmbersOnBytes(bmp.data(), bmp.size(), seed);
  std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(picture).c_str(), error.c_str());
  return RunEmbers(picture, seed);
}

std::uint32_t NewSeed(std::uint32_t previous) {
  std::random_device entropy;
  std::uint32_t seed;
  do seed = static_cast<std::uint32_t>(entropy());
  while (seed == previous);
  return seed;
}

// The window to draw in when another program gives one: --window-id,
// --root, or else the screensaver's. False with no window: embers opens
// its own.
bool GivenWindow(const PlayerOptions& options, WindowChoice& choice) {
  if (options.windowGiven || options.root) {
    choice = {options.windowId, options.root};
    return true;
  }
  const char* saver = std::getenv("XSCREENSAVER_WINDOW");
  if (saver == nullptr || *saver == '\0') return false;
  choice = {0, true};  // found as --root finds it
  return true;
}

// In a window another program gave, runs follow each other with new seeds
// until the window goes or a signal comes; a rejected picture ends it.
int PlayInGivenWindow(const PlayerOptions& options, const WindowChoice& choice) {
  std::string cause;
  if (!UseGivenWindowDisplay(choice, cause)) {
    std::fprintf(stderr, "embers: cannot draw in %s\n", cause.c_str());
    return 2;
  }
  const char* picture = options.pictureNamed ? options.picture.c_str() : nullptr;
  std::uint32_t seed = options.seeded ? options.seed : ClockSeed();
  int status;
  for (;;) {
    status = Play(picture, seed, options.anyPicture);
    if (status != 0) break;
    seed = NewSeed(seed);
  }
  CloseGivenWindowDisplay();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  CommandLine line = ParseCommandLine(argc, argv);
  switch (line.answer) {
    case CommandLineAnswer::kHelp: std::fputs(kUsage, stdout); return 0;
    case CommandLineAnswer::kVersion: std::printf("embers %s\n", EMBERS_VERSION); return 0;
    case CommandLineAnswer::kUsageError: return ReportUsageError("embers", line.error);
    case CommandLineAnswer::kPlay: break;
  }
  PlayerOptions& options = line.options;
  if (!options.pictures.empty()) {  // the folder is played as a picture named so would be
    options.picture = options.pictures;
    options.pictureNamed = true;
  }
  if (options.pictureNamed && ReadsClosedStandardInput(options.picture)) {
    std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(options.picture).c_str(), kStandardInputClosed);
    return 1;
  }
  WindowChoice given;
  if (GivenWindow(options, given)) return PlayInGivenWindow(options, given);
  UseSdlDisplay({options.fullscreen, options.loop});
  std::string picture = options.picture;
  bool named = options.pictureNamed;
  bool convert = options.anyPicture;
  std::uint32_t seed = options.seeded ? options.seed : ClockSeed();
  int status;
  for (;;) {
    BeginSdlRun(picture, seed);
    status = Play(named ? picture.c_str() : nullptr, seed, convert);
    PlayerRequest request = TakePlayerRequest();
    if (request.kind == PlayerRequestKind::kEnd) {
      status = request.exitStatus;
      break;
    }
    if (request.kind == PlayerRequestKind::kNone && !(options.loop && status == 0)) break;
    if (request.kind == PlayerRequestKind::kDroppedPicture) {
      picture = request.picture;
      named = true;
      convert = true;
    }
    if (request.kind == PlayerRequestKind::kNewSeed || request.kind == PlayerRequestKind::kNone) seed = NewSeed(seed);
  }
  CloseSdlDisplay();
  return status;
}
