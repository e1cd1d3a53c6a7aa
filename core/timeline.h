// When each presented frame is on screen, shared by the player, the web
// page and the recorder. Unpaced frames follow each other at the VGA
// refresh of mode 13h; a pause since the last frame takes the place of that
// refresh, so the next frame shows when the pause ends. Times are counted in
// whole refreshes and whole milliseconds so that they never drift.
#pragma once

constexpr double kVgaRefreshHz = 70.086;
constexpr double kRefreshSeconds = 1.0 / kVgaRefreshHz;

struct Timeline {
  long refreshes = 0;  // refresh steps taken so far
  long pausedMs = 0;   // pauses that have taken the place of a refresh
  long pendingMs = 0;  // pauses since the last frame
  long framesShown = 0;
};

constexpr double TimelineSeconds(long refreshes, long pausedMs) {
  return static_cast<double>(refreshes) / kVgaRefreshHz + static_cast<double>(pausedMs) / 1000.0;
}

// Records one presented frame and returns its time in seconds.
constexpr double TimelineFrame(Timeline& t) {
  if (t.pendingMs > 0) {
    t.pausedMs += t.pendingMs;
    t.pendingMs = 0;
  } else if (t.framesShown > 0) {
    ++t.refreshes;
  }
  ++t.framesShown;
  return TimelineSeconds(t.refreshes, t.pausedMs);
}

constexpr void TimelinePause(Timeline& t, unsigned ms) { t.pendingMs += ms; }

// Whether a display that has reached `now` on the run's clock skips the
// frame due at `due`: the frame after it (one refresh later, unless a pause
// comes between) is already due. A display that falls behind so shows the
// newest frame at each of its refreshes and the run keeps its length; a
// skipped frame is still shown when a pause or the run's end holds it.
constexpr bool SuccessorAlreadyDue(double due, double now) { return now >= due + kRefreshSeconds; }

// When the last frame is taken off screen: after the pauses that followed
// it, or one refresh after it when none did.
constexpr double TimelineEnd(const Timeline& t) {
  if (t.framesShown == 0) return TimelineSeconds(0, t.pendingMs);
  return t.pendingMs > 0 ? TimelineSeconds(t.refreshes, t.pausedMs + t.pendingMs)
                         : TimelineSeconds(t.refreshes + 1, t.pausedMs);
}
