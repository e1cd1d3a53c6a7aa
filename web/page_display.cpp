#include "web/page_display.h"

#include <emscripten/emscripten.h>

#include <cstring>

#include "core/frame.h"
#include "core/timeline.h"
#include "core/vga.h"
#include "formats/palette.h"

// clang-format off
EM_JS(void, PageSetMode, (int mode), { Module.page.setMode(mode); });
EM_JS(void, PageStartClock, (), { Module.page.startClock(); });
// Seconds on the run's clock since its first frame.
EM_JS(double, PageNow, (), { return Module.page.now(); });
// Resolves at the first animation frame at which the clock has reached `at`.
EM_ASYNC_JS(void, PageWaitUntil, (double at), { await Module.page.waitUntil(at); });
// Whether the page has had no animation frame for too long, while frames are
// being skipped; then PageWaitUntil(0) lets it draw and take events.
EM_JS(int, PageStarved, (), { return Module.page.starved() ? 1 : 0; });
// Draws the run's frame number `frame`, whose time is `at`.
EM_JS(void, PageShow, (const unsigned char* rgba, int frame, double at), {
  Module.page.show(new Uint8ClampedArray(HEAPU8.buffer, rgba, 64000 * 4), frame, at);
});
EM_JS(void, PageWrite, (const char* text), { Module.page.write(UTF8ToString(text)); });
// clang-format on

namespace {

struct PageState {
  Timeline timeline;
  double due = 0;             // the newest frame's time
  bool framePending = false;  // the newest frame was skipped: drawn when a pause or the end keeps it on screen
  unsigned char frame[kScreenSize];
  DacPalette palette;
  unsigned char rgba[kRgbaFrameSize];
};

PageState state;

void Draw() {
  FrameToRgba(state.frame, state.palette, state.rgba);
  PageShow(state.rgba, static_cast<int>(state.timeline.framesShown - 1), state.due);
  state.framePending = false;
}

// The newest frame stays on screen until the clock reaches `at`.
void HoldUntil(double at) {
  if (state.framePending) Draw();
  PageWaitUntil(at);
}

void SetMode(unsigned char mode) {
  if (mode != kGraphicsMode && state.timeline.framesShown > 0) HoldUntil(TimelineEnd(state.timeline));
  state.timeline = Timeline{};
  state.framePending = false;
  PageSetMode(mode);
}

void ShowFrame(const unsigned char* frame, const DacPalette& palette) {
  if (state.timeline.framesShown == 0) PageStartClock();
  std::memcpy(state.frame, frame, kScreenSize);
  std::memcpy(state.palette, palette, sizeof state.palette);
  state.due = TimelineFrame(state.timeline);
  state.framePending = true;
  if (SuccessorAlreadyDue(state.due, PageNow())) {
    if (PageStarved()) PageWaitUntil(0);
    return;
  }
  PageWaitUntil(state.due);
  if (SuccessorAlreadyDue(state.due, PageNow())) return;  // it came due during the wait
  Draw();
}

void Pause(unsigned ms) {
  TimelinePause(state.timeline, ms);
  HoldUntil(TimelineEnd(state.timeline));
}

void Write(const char* text) { PageWrite(text); }

// The page has no key to wait for: the message stays until the next run.
int WaitKey() { return 0; }

}  // namespace

DisplayBackend PageDisplay() { return {SetMode, ShowFrame, Write, WaitKey, Pause}; }
