// The window player's back end: the one place that knows about runs in a
// window.
//
// The window (player_window.cpp) opens at the first frame and then stays
// for every run that follows: R, N and a dropped picture stop the core's
// run at its next frame (core/backend.h), and the front-end starts the
// next; the end of the program stops it the same way, and the front-end
// closes the window.
//
// Pacing: frame times come from the shared Timeline (70.086 Hz, pauses in
// place of refreshes), counted from the run's first frame on the run's
// clock (run_clock.h). A frame waits for its time, handling events
// meanwhile (window_waits.h), and is presented (with vsync where the
// renderer has it); a frame whose successor is already due is never
// presented, so each refresh shows the newest frame and the run keeps its
// length whatever the display's refresh.
//
// Text mode leaves the window open and shows the text console in it
// (window_screen.h); a key wait there ends at a key, the window's close or
// a dropped picture. Before the window opens, text and key waits go to the
// terminal, or to a message box when there is none (message_box.h).
#include "player/sdl_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/backend.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "player/message_box.h"
#include "player/player_state.h"
#include "player/player_window.h"
#include "player/window_events.h"
#include "player/window_screen.h"
#include "player/window_waits.h"

PlayerState player;

std::string PlayerTitle() {
  std::string title = "embers";
  if (!player.pictureName.empty()) title += " - " + std::filesystem::path(player.pictureName).filename().string();
  title += " - seed " + std::to_string(player.seed);
  if (player.clock.held) title += " - paused";
  return title;
}

void SetPaused(bool paused) {
  if (paused == player.clock.held) return;
  HoldRunClock(player.clock, paused);
  SetPlayerWindowTitle(PlayerTitle());
}

namespace {

void NoWindow(const std::string& cause) {
  std::fprintf(stderr, "embers: cannot open a window: %s; embers-render runs the effect without one\n", cause.c_str());
  EndPlayer(2);
}

void SetMode(unsigned char mode) {
  if (mode == kGraphicsMode) {
    player.timeline = Timeline{};
    player.console = ConsoleScreen{};
    player.consoleShown = false;
    return;
  }
  if (RunStopped() || !PlayerWindowIsOpen()) return;
  if (player.framePending) PresentNewestFrame();
  if (player.timeline.framesShown > 0) WaitUntil(TimelineEnd(player.timeline));  // the last frame keeps its time
  player.console = ConsoleScreen{};                                              // the text screen starts empty
  player.consoleShown = true;
}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  std::string cause;
  if (!PlayerWindowIsOpen() && !OpenPlayerWindow(PlayerTitle(), player.settings.fullscreen, cause))
    return NoWindow(cause);
  if (player.timeline.framesShown == 0) StartRunClock(player.clock);
  std::memcpy(player.frame, frame, kScreenSize);
  std::memcpy(player.palette, palette, sizeof player.palette);
  player.framePending = true;
  player.consoleShown = false;
  double due = TimelineFrame(player.timeline);
  if (SuccessorAlreadyDue(due, RunClockSeconds(player.clock))) {
    HandleWindowEvents();
    return;
  }
  WaitUntil(due);
  if (!RunStopped()) PresentNewestFrame();
}

void Pause(unsigned ms) {
  if (RunStopped()) return;  // the stop came with the frame before
  if (!PlayerWindowIsOpen()) {
    SDL_Delay(ms);
    return;
  }
  TimelinePause(player.timeline, ms);
  if (player.framePending) PresentNewestFrame();
  WaitUntil(TimelineEnd(player.timeline));
}

int WaitKey() {
  if (RunStopped()) return 0;
  if (PlayerWindowIsOpen()) return WaitKeyInWindow(0);
  return WaitKeyBeforeWindow();
}

}  // namespace

void UseSdlDisplay(const PlayerSettings& settings) {
  player.settings = settings;
  UseDisplay({SetMode, ShowFrame, WriteText, WaitKey, Pause});
}

void BeginSdlRun(const std::string& picture, std::uint32_t seed) {
  player.pictureName = picture;
  player.seed = seed;
  player.request = PlayerRequest{};
  SetPaused(false);
  SetPlayerWindowTitle(PlayerTitle());
}

PlayerRequest TakePlayerRequest() {
  PlayerRequest request = player.request;
  player.request = PlayerRequest{};
  return request;
}

void CloseSdlDisplay() {
  ClosePlayerWindow();
  SDL_Quit();
}
