/*
 * Paces a run's frames on the monotonic clock and sends them to the given window. UseDisplay gets
 * five callbacks that share the global player: ShowFrame copies a frame, waits until the timeline
 * has it due and presents it, while SetMode and Pause wait out the time of what is shown. The
 * waits take in window events on the way, and once the window is gone or a signal is caught, End
 * stops the run and they return early.
 */
#include "player/given_window_display.h"

#include <time.h>

#include <cstdio>
#include <cstring>

#include "core/backend.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "player/end_signals.h"
#include "player/terminal.h"
#include "player/work_beside.h"

namespace {

struct GivenPlayer {
  Timeline timeline;
  double startedAt = 0;  // the run's first frame, on the monotonic clock
  unsigned char frame[kScreenSize] = {};
  DacPalette palette = {};
  bool framePending = false;
  bool textOpen = false;  // a message without its line's end yet
  bool ended = false;     // the window went or a signal came: the run is stopped
};

GivenPlayer player;

double Clock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Now() { return Clock() - player.startedAt; }

void End() {
  player.ended = true;
  StopRun();
}

void Present(bool redraw) {
  PresentFrameInGivenWindow(player.frame, player.palette, redraw);
  player.framePending = false;
}

void HandleEvents() {
  bool redraw = GivenWindowEvents();
  if (GivenWindowGone() || EndSignalCaught()) return End();
  // The timeline is kept until the next graphics mode, so an exposure between two pictures still
  // redraws the last frame.
  if (redraw && player.timeline.framesShown > 0) Present(true);
}

// Takes in events until the given time on the run's clock.
void WaitUntil(double seconds) {
  for (;;) {
    HandleEvents();
    if (player.ended) return;
    double left = seconds - Now();
    if (left <= 0) return;
    WaitForGivenWindow(left);
  }
}

void SetMode(unsigned char mode) {
  if (mode == kGraphicsMode) {
    player.timeline = Timeline{};
    return;
  }
  if (player.ended) return;
  if (player.framePending) Present(false);
  if (player.timeline.framesShown > 0) WaitUntil(TimelineEnd(player.timeline));  // the last frame keeps its time
}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  if (player.timeline.framesShown == 0) player.startedAt = Clock();
  std::memcpy(player.frame, frame, kScreenSize);
  std::memcpy(player.palette, palette, sizeof player.palette);
  player.framePending = true;
  double due = TimelineFrame(player.timeline);
  // A frame left out here stays pending, so that Pause or SetMode still sends it if no other
  // follows.
  if (SuccessorAlreadyDue(due, Now())) {
    HandleEvents();
    return;
  }
  WaitUntil(due);
  if (!player.ended) Present(false);
}

void Pause(unsigned ms) {
  if (player.ended) return;
  TimelinePause(player.timeline, ms);
  if (player.framePending) Present(false);
  WaitUntil(TimelineEnd(player.timeline));
}

void Write(const char* text) {
  TerminalWrite(text);
  player.textOpen = true;
}

int WaitKey() {
  if (player.textOpen) std::fputc('\n', stderr);
  player.textOpen = false;
  return 0;
}

}  // namespace

bool UseGivenWindowDisplay(const WindowChoice& choice, std::string& cause) {
  if (!OpenGivenWindow(choice, cause)) return false;
  // Signals and the back end are touched only once the window is open, so a failed open leaves
  // both as they were.
  CatchEndSignals(GivenWindowDisplayName());
  UseDisplay({SetMode, ShowFrame, Write, WaitKey, Pause});
  return true;
}

bool GivenWindowEnded() { return player.ended; }

bool RunBesideGivenWindow(std::function<void()> work) {
  if (player.ended) return false;
  return RunBeside(std::move(work), [] {
    HandleEvents();
    if (player.ended) return false;
    // The wait is capped, so that RunBeside gets control back even when the X server sends
    // nothing.
    WaitForGivenWindow(kBesideLookSeconds);
    return true;
  });
}

void CloseGivenWindowDisplay() {
  ReleaseEndSignals();
  CloseGivenWindow();
}
