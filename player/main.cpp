// embers: plays the effect on a picture in a window, and on any picture
// dropped on it, again and again with --loop.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "cli/program_main.h"
#include "cli/quoted_name.h"
#include "cli/standard_streams.h"
#include "cli/usage.h"
#include "core/bitmap.h"
#include "core/run.h"
#include "player/command_line.h"
#include "player/given_window_display.h"
#include "player/picture_folder.h"
#include "player/picture_source.h"
#include "player/sdl_display.h"
#include "player/window_waits.h"

namespace {

constexpr char kUsage[] =
    "Usage: embers [--seed N] [--fullscreen] [--loop] [--any-picture] PICTURE\n"
    "   or: embers [--seed N] [--fullscreen] [--loop] --pictures FOLDER\n"
    "   or: embers --window-id ID | --root [--seed N] [--any-picture] PICTURE | --pictures FOLDER\n"
    "   or: embers --help | --version\n"
    "Plays the embers effect on PICTURE (a 320x200 BMP with 8 bits per pixel)\n"
    "in a window: its black pixels glow, swirl, scatter and fly home, for about\n"
    "47 seconds. Drop any picture on the window to play it instead.\n"
    "\n"
    "  -s, --seed N     seed the first run with N (0 to 4294967295) instead of the\n"
    "                   clock; the seed is in the window's title, and\n"
    "                   embers-render --seed N records the same run\n"
    "  --fullscreen     start in fullscreen\n"
    "  --loop           play again and again with new seeds, until a key, a click\n"
    "                   or the pointer moves\n"
    "  --pictures FOLDER  play each picture in FOLDER (or a FOLDER named as the\n"
    "                   PICTURE) in an order shuffled by the seed, converted as\n"
    "                   --any-picture does; with --loop round after round\n"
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

std::uint32_t NewSeed(std::uint32_t previous) {
  std::random_device entropy;
  std::uint32_t seed;
  // Draws again on a repeat, so that a new seed always differs from the one just played.
  do seed = static_cast<std::uint32_t>(entropy());
  while (seed == previous);
  return seed;
}

// The picture of each run: the one named, or in turn each of a folder's.
struct RunPicture {
  std::string name;  // empty when none is named
  bool convert = false;
  bool fromFolder = false;
  PictureFolder folder;
  PictureSource source;  // what the runs play: the picture named, or the folder's current one
};

// A folder plays round after round with loop, else one round.
RunPicture ChoosePicture(const PlayerOptions& options, std::uint32_t seed, bool loop) {
  RunPicture picture;
  picture.name = options.pictures.empty() ? options.picture : options.pictures;
  picture.convert = options.anyPicture || !options.pictures.empty();
  struct stat facts {};
  picture.fromFolder = !picture.name.empty() && stat(picture.name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
  if (picture.fromFolder) picture.folder = OpenPictureFolder(picture.name, seed, !loop);
  return picture;
}

// The picture of the next run: the folder's next one, or the one named
// read once (picture_source.h); false when a folder has none, with the
// line said unless it is over (FolderOver).
bool TakePicture(RunPicture& picture) {
  if (!picture.fromFolder) {
    picture.source = LoadPicture(picture.name.empty() ? nullptr : picture.name.c_str(), picture.convert);
    return true;
  }
  std::string error;
  PictureSource& source = picture.source;
  source = PictureSource{};
  if (NextFolderPicture(picture.folder, picture.name, source.bytes, error)) {
    source.path = picture.name;
    source.convert = true;
    return true;
  }
  if (!error.empty()) std::fprintf(stderr, "embers: %s\n", error.c_str());
  return false;
}

// The next picture taken on a copy, by work that runs beside a window
// while it answers; the copy replaces the picture once taken.
struct PictureTaking {
  std::shared_ptr<RunPicture> copy;
  std::shared_ptr<bool> found = std::make_shared<bool>(false);

  explicit PictureTaking(const RunPicture& picture) : copy(std::make_shared<RunPicture>(picture)) {}
  std::function<void()> Work() const {
    return [copy = copy, found = found] { *found = TakePicture(*copy); };
  }
  // Whether one was found (false when a folder has none).
  bool Into(RunPicture& picture) const {
    picture = std::move(*copy);
    return *found;
  }
};

// The picture beside the SDL window (RunBesideWindow); taken is false when
// a folder has none. A picture dropped meanwhile is taken in its place; an
// end asked for ends the wait at once.
PlayerRequest TakePictureBesideWindow(RunPicture& picture, bool& taken) {
  for (;;) {
    PictureTaking taking(picture);
    RunBesideWindow(taking.Work());
    PlayerRequest meanwhile = TakePlayerRequest();
    if (meanwhile.kind == PlayerRequestKind::kEnd) return meanwhile;
    if (meanwhile.kind != PlayerRequestKind::kDroppedPicture) {
      taken = taking.Into(picture);
      return meanwhile;
    }
    picture.name = meanwhile.picture;
    picture.fromFolder = false;
    picture.convert = true;
  }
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
// until the window goes or a signal comes; a rejected picture ends it, or
// in a folder, a round with nothing to play. Each picture is read and
// converted beside the window, which goes on answering meanwhile.
int PlayInGivenWindow(const PlayerOptions& options, const WindowChoice& choice) {
  std::string cause;
  if (!UseGivenWindowDisplay(choice, cause)) {
    std::fprintf(stderr, "embers: cannot draw in %s\n", cause.c_str());
    return 2;
  }
  std::uint32_t seed = options.seeded ? options.seed : ClockSeed();
  RunPicture picture = ChoosePicture(options, seed, true);
  int status;
  for (bool first = true;; first = false) {
    if (first || picture.fromFolder) {
      PictureTaking taking(picture);
      if (!RunBesideGivenWindow(taking.Work())) {
        status = 0;
        break;
      }
      if (!taking.Into(picture)) {
        status = 1;
        break;
      }
    }
    status = PlayPicture(picture.source, seed, RunBesideGivenWindow);
    if (GivenWindowEnded()) {
      status = 0;
      break;
    }
    if (status != 0 && !picture.fromFolder) break;
    seed = NewSeed(seed);
  }
  CloseGivenWindowDisplay();
  return status;
}

int Main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv);
  switch (line.answer) {
    case CommandLineAnswer::kHelp: std::fputs(kUsage, stdout); return 0;
    case CommandLineAnswer::kVersion: std::printf("embers %s\n", EMBERS_VERSION); return 0;
    case CommandLineAnswer::kUsageError: return ReportUsageError("embers", line.error);
    case CommandLineAnswer::kPlay: break;
  }
  const PlayerOptions& options = line.options;
  if (options.pictureNamed && ReadsClosedStandardInput(options.picture)) {
    std::fprintf(stderr, "embers: cannot read %s: %s\n", QuotedName(options.picture).c_str(), kStandardInputClosed);
    return 1;
  }
  WindowChoice given;
  if (GivenWindow(options, given)) return PlayInGivenWindow(options, given);
  UseSdlDisplay({options.fullscreen, options.loop});
  std::uint32_t seed = options.seeded ? options.seed : ClockSeed();
  RunPicture picture = ChoosePicture(options, seed, options.loop);
  int status = 1;
  for (bool take = true;;) {
    if (take) {
      bool taken = false;
      PlayerRequest meanwhile = TakePictureBesideWindow(picture, taken);
      if (meanwhile.kind == PlayerRequestKind::kEnd) {
        status = meanwhile.exitStatus;
        break;
      }
      if (!taken) {
        if (!FolderOver(picture.folder)) status = 1;  // else the round's last run's
        break;
      }
      if (meanwhile.kind == PlayerRequestKind::kNewSeed) seed = NewSeed(seed);
      take = false;
    }
    BeginSdlRun(picture.name, seed);
    status = PlayPicture(picture.source, seed, RunBesideWindow);
    PlayerRequest request = TakePlayerRequest();
    if (request.kind == PlayerRequestKind::kEnd) {
      status = request.exitStatus;
      break;
    }
    if (request.kind == PlayerRequestKind::kNone) {
      if (picture.fromFolder) {
        take = true;
      } else if (!(options.loop && status == 0)) {
        break;
      }
    }
    if (request.kind == PlayerRequestKind::kDroppedPicture) {
      picture.name = request.picture;
      picture.fromFolder = false;
      picture.convert = true;
      take = true;
    }
    if (request.kind == PlayerRequestKind::kNewSeed || request.kind == PlayerRequestKind::kNone) seed = NewSeed(seed);
  }
  CloseSdlDisplay();
  return status;
}

}  // namespace

int main(int argc, char** argv) { return RunProgramMain("embers", Main, argc, argv, CloseSdlDisplay); }
