// embers' command line: the picture and the options, read without SDL.
//
// --help and --version (-h, -V) answer only when they stand alone. An
// argument that begins with '-' is an option; one that is no option of the
// player's is unknown unless a file of that name exists, so that a picture
// called -x plays (as does ./-x, or anything after --). The first picture
// named is played and any further ones are ignored.
#pragma once

#include <cstdint>
#include <string>

struct PlayerOptions {
  std::string picture;  // empty when none is named
  bool pictureNamed = false;
  bool seeded = false;  // --seed N given
  std::uint32_t seed = 0;
  bool fullscreen = false;
  bool loop = false;        // new seeds after each run, until a key
  bool anyPicture = false;  // convert a picture the loader would reject
  std::string pictures;     // --pictures DIR: a folder to play, empty when none
  // Drawing in a window that another program made: --window-id ID, or
  // --root (the root window, or the one a screensaver gives).
  bool windowGiven = false;
  unsigned long windowId = 0;
  bool root = false;
};

// A window's id as X11 tools write it: decimal, or hexadecimal after 0x.
bool ParseWindowId(const char* text, unsigned long& id);

enum class CommandLineAnswer { kPlay, kHelp, kVersion, kUsageError };

struct CommandLine {
  CommandLineAnswer answer = CommandLineAnswer::kPlay;
  PlayerOptions options;
  std::string error;  // for kUsageError: one line, without the program's name
};

CommandLine ParseCommandLine(int argc, const char* const* argv);
