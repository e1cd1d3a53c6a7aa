// The window player's back end: frames in an SDL2 window, paced at the
// VGA's 70.086 Hz; text and key waits in the window once it is open, in
// the terminal before.
#pragma once

#include <cstdint>
#include <string>

struct PlayerSettings {
  bool fullscreen = false;
  bool loop = false;  // any key but the player's own, a click or the pointer moved ends the program
};

void UseSdlDisplay(const PlayerSettings& settings);

// The run about to start: its picture's name (for the title) and its seed.
void BeginSdlRun(const std::string& picture, std::uint32_t seed);

// What ended the run that just returned, when it was not its own end: R,
// N, a picture dropped on the window, or the end of the program (Esc, Q,
// the window's close, a signal, any key with --loop, or no window to be
// had). Each stops the core's run at its next frame.
enum class PlayerRequestKind { kNone, kNewSeed, kSameSeed, kDroppedPicture, kEnd };
struct PlayerRequest {
  PlayerRequestKind kind = PlayerRequestKind::kNone;
  std::string picture;  // for kDroppedPicture
  int exitStatus = 0;   // for kEnd
};
PlayerRequest TakePlayerRequest();

// Closes the window, if one was opened, and SDL with it.
void CloseSdlDisplay();
