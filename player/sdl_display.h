// The window player's back end: frames in an SDL2 window, paced at the
// VGA's 70.086 Hz; text and key waits in the window once it is open, in
// the terminal before.
#pragma once

#include <cstdint>
#include <string>

struct PlayerSettings {
  bool fullscreen = false;
  bool loop = false;  // any key but the player's own ends the program
};

void UseSdlDisplay(const PlayerSettings& settings);

// The run about to start: its picture's name (for the title) and its seed.
void BeginSdlRun(const std::string& picture, std::uint32_t seed);

// What the user asked for during the run that just ended: R, N, or a
// picture dropped on the window. Each skips the rest of the run at once.
enum class PlayerRequestKind { kNone, kNewSeed, kSameSeed, kDroppedPicture };
struct PlayerRequest {
  PlayerRequestKind kind = PlayerRequestKind::kNone;
  std::string picture;  // for kDroppedPicture
};
PlayerRequest TakePlayerRequest();

// Closes the window, if one was opened, and SDL with it.
void CloseSdlDisplay();
