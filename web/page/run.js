// One run on the page: its clock and what its module's back end
// (page_display.cpp) calls to draw, wait and write.
const kGraphicsMode = 19;
// While frames are being skipped, the page still gets an animation frame
// (to draw and to take events) at least this often.
const kStarvedMs = 50;

const animationFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// A run's clock, in seconds since its first frame. It stands still while
// the run is paused or the page hidden (which has no animation frames).
class Clock {
  constructor(stopped) {
    this.origin = null;
    this.stoppedAt = stopped ? performance.now() : null;
  }

  start() {
    this.origin = this.stoppedAt ?? performance.now();
  }

  now() {
    if (this.origin === null) return 0;
    return ((this.stoppedAt ?? performance.now()) - this.origin) / 1000;
  }

  set stopped(stop) {
    if (stop && this.stoppedAt === null) {
      this.stoppedAt = performance.now();
    } else if (!stop && this.stoppedAt !== null) {
      if (this.origin !== null) this.origin += performance.now() - this.stoppedAt;
      this.stoppedAt = null;
    }
  }
}

// A cancelled run draws nothing more, and its module's loops wait on a
// promise of their own that nothing else holds and that never settles, so
// that the instance, its memory and the wait are all collected together.
export class Run {
  constructor(screen, text, stopped) {
    this.screen = screen;
    this.text = text;
    this.clock = new Clock(stopped);
    this.cancelled = false;
    this.lastAnimationFrame = performance.now();
    const clock = this.clock;
    this.stats = {
      status: null,  // the exit status, once the run is over
      shown: [],  // every frame drawn: {frame, dueMs, shownMs} on the run's clock
      firstShownAt: null,  // performance.now() when the first frame was drawn
      get nowMs() {
        return clock.now() * 1000;
      },
    };
  }

  cancel() {
    this.cancelled = true;
  }

  starved() {
    return performance.now() - this.lastAnimationFrame > kStarvedMs;
  }

  async waitUntil(at) {
    while (this.clock.now() < at || this.starved()) {
      await animationFrame();
      this.lastAnimationFrame = performance.now();
      if (this.cancelled) return new Promise(() => {});
    }
  }

  hooks() {
    return {
      setMode: (mode) => {
        if (this.cancelled) return;
        if (mode === kGraphicsMode) this.text.clear();
        this.screen.clear();
      },
      startClock: () => this.clock.start(),
      now: () => this.clock.now(),
      waitUntil: (at) => this.waitUntil(at),
      starved: () => this.starved(),
      show: (rgba, frame, at) => {
        if (this.cancelled) return;
        this.screen.draw(rgba);
        this.stats.firstShownAt ??= performance.now();
        this.stats.shown.push({ frame, dueMs: at * 1000, shownMs: this.clock.now() * 1000 });
      },
      write: (text) => {
        if (!this.cancelled) this.text.write(text);
      },
    };
  }
}
