// What the window player's back end keeps between the core's calls: the
// settings, the run in the window and its clock, the newest frame, the text
// console, and what the user asked for. One record, shared by the back
// end's files: sdl_display (the back end's calls and the pacing of frames),
// window_waits (waiting while events are handled), window_events (keys,
// drops, the window's close), window_screen (what the window shows) and
// message_box (a message when there is no terminal).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "core/frame.h"
#include "core/timeline.h"
#include "player/console_screen.h"
#include "player/run_clock.h"
#include "player/sdl_display.h"

struct PlayerState {
  PlayerSettings settings;
  std::string pictureName;
  std::uint32_t seed = 0;

  Timeline timeline;
  RunClock clock;
  unsigned char frame[kScreenSize] = {};  // the newest frame, for redraws and screenshots
  DacPalette palette = {};
  bool framePending = false;  // newer than what the window shows
  Uint64 handledAt = 0;       // when the events were last handled, in SDL's ticks
  bool redrawNeeded = false;

  bool consoleShown = false;  // text mode, in the window
  ConsoleScreen console;
  bool fontMissingSaid = false;

  PlayerRequest request;  // the run is stopped (core/backend.h) when there is one
  bool dropTaken = false;  // the first file of a drop is the one played
  bool waitingForKey = false;
  bool keyCame = false;

  std::string boxText;  // text since the last key wait, when there is no terminal
};

extern PlayerState player;

// "embers - PICTURE - seed N", and " - paused" while the run is held.
std::string PlayerTitle();
// Holds the run (Space) or lets it go on, and says so in the title.
void SetPaused(bool paused);
