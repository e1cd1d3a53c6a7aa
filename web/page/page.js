// The page: plays the effect on its canvas, paced to the VGA's 70.086 Hz,
// on the sample picture or on any picture given to it, and offers
// window.embers:
//   await embers.render(bytes, seed)  {status, frames, crc32} of a whole run,
//                                     without pacing or drawing
//   await embers.time(bytes, seed)    {status, frames, msPerFrame} of each
//                                     phase (swirl, scatter, return), unpaced
//   await embers.open(file)           plays a File as the file picker does
//   embers.picture                    {name, bytes}: the picture file playing
//   embers.stats                      the current run: {status, shown, nowMs},
//                                     each frame drawn with its time and when
// The address may say ?seed=N (else the clock's seed is taken and put there).
import { cannotRead, copyIn, instantiate as instantiateCompiled, record } from './module.js';

const kWidth = 320;
const kHeight = 200;
const kGraphicsMode = 19;
// While frames are being skipped, the page still gets an animation frame
// (to draw and to take events) at least this often.
const kStarvedMs = 50;

// One compiled module; each run gets an instance of its own, so that a new
// run never meets an old one's state.
const compiled = WebAssembly.compileStreaming(fetch(new URL('embers-web.wasm', import.meta.url)));
const instantiate = async (page) => instantiateCompiled(await compiled, page);

const never = new Promise(() => {});
const animationFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// The canvas fills the window. The 320 x 200 frame is shown at 4:3 in the
// largest such area that fits, centred in the canvas's real pixels and
// letterboxed in black: scaled by nearest neighbour to the largest whole
// multiple that fits the area, then smoothly for the rest, so its pixels
// stay crisp and even at any size.
class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.frame = document.createElement('canvas');
    this.frame.width = kWidth;
    this.frame.height = kHeight;
    this.frameContext = this.frame.getContext('2d', { alpha: false });
    this.image = this.frameContext.createImageData(kWidth, kHeight);
    this.scaled = document.createElement('canvas');
    this.scaledContext = this.scaled.getContext('2d', { alpha: false });
    new ResizeObserver(() => this.resize()).observe(canvas);
    this.resize();
  }

  draw(rgba) {
    this.image.data.set(rgba);
    this.frameContext.putImageData(this.image, 0, 0);
    this.paint();
  }

  clear() {
    this.frameContext.fillStyle = '#000';
    this.frameContext.fillRect(0, 0, kWidth, kHeight);
    this.paint();
  }

  resize() {
    const scale = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * scale));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * scale));
    this.canvas.width = width;
    this.canvas.height = height;
    const w = Math.max(1, Math.min(width, Math.floor((height * 4) / 3)));
    const h = Math.max(1, Math.min(height, Math.floor((width * 3) / 4)));
    this.area = { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
    this.scaled.width = kWidth * Math.max(1, Math.floor(w / kWidth));
    this.scaled.height = kHeight * Math.max(1, Math.floor(h / kHeight));
    this.paint();
  }

  paint() {
    const { scaled, scaledContext, context, area } = this;
    scaledContext.imageSmoothingEnabled = false;
    scaledContext.drawImage(this.frame, 0, 0, scaled.width, scaled.height);
    context.fillStyle = '#000';
    context.fillRect(0, 0, this.canvas.width, this.canvas.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // bilinear
    context.drawImage(scaled, area.x, area.y, area.w, area.h);
  }

  // The frame on screen as a PNG of 320 x 200.
  png() {
    return new Promise((resolve) => this.frame.toBlob(resolve, 'image/png'));
  }
}

// The console of text mode: the program's messages as written.
class TextConsole {
  constructor(element) {
    this.element = element;
  }

  clear() {
    this.element.textContent = '';
    this.element.hidden = true;
  }

  write(text) {
    this.element.textContent += text;
    this.element.hidden = false;
  }
}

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

// One run on the page: what its module's back end (page_display.cpp) calls.
// A cancelled run draws nothing more and waits for ever, so that its
// instance is dropped.
class Run {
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
      if (this.cancelled) await never;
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
        this.stats.shown.push({ frame, dueMs: at * 1000, shownMs: this.clock.now() * 1000 });
      },
      write: (text) => {
        if (!this.cancelled) this.text.write(text);
      },
    };
  }
}

const screen = new Screen(document.getElementById('screen'));
const text = new TextConsole(document.getElementById('console'));
const seedInput = document.getElementById('seed');
const pauseButton = document.getElementById('pause');

const state = {
  picture: null,  // {name, bytes}: a picture file the effect's loader reads
  seed: 0,
  run: null,
  paused: false,
  opening: 0,  // counts the files given, so that only the newest is played
};

function setPaused(paused) {
  state.paused = paused;
  pauseButton.textContent = paused ? 'Play' : 'Pause';
  pauseButton.setAttribute('aria-pressed', String(paused));
  if (state.run) state.run.clock.stopped = paused || document.hidden;
}

document.addEventListener('visibilitychange', () => setPaused(state.paused));

// Plays the picture, replacing the run before it; resolves to its exit
// status once it is over (null when a newer run replaced it).
async function play(picture, seed) {
  state.run?.cancel();
  const run = new Run(screen, text, state.paused || document.hidden);
  state.run = run;
  text.clear();
  const module = await instantiate(run.hooks());
  if (run.cancelled) return null;
  const at = copyIn(module, picture.bytes);
  const status = await module.ccall('embers_play', 'number', ['number', 'number', 'number'],
    [at, picture.bytes.length, seed >>> 0], { async: true });
  run.stats.status = status;
  return status;
}

// One line in the console's look in place of a run.
function showLine(line) {
  state.run?.cancel();
  state.run = null;
  screen.clear();
  text.clear();
  text.write(line);
}

async function render(bytes, seed) {
  const module = await instantiate();
  const at = copyIn(module, bytes);
  const view = record(module, module._embers_render(at, bytes.length, seed >>> 0), 12);
  return { status: view.getInt32(0, true), frames: view.getInt32(4, true), crc32: view.getUint32(8, true) };
}

async function time(bytes, seed) {
  const module = await instantiate();
  const at = copyIn(module, bytes);
  const view = record(module, module._embers_time(at, bytes.length, seed >>> 0), 32);
  const msPerFrame = [0, 1, 2].map((phase) => view.getFloat64(8 + 8 * phase, true));
  return { status: view.getInt32(0, true), frames: view.getInt32(4, true), msPerFrame };
}

// Files are read, and pictures decoded and converted, in a worker
// (convert.js), so that a large one never holds the page up; a newer file
// ends the conversion of the one before. Resolves to {name, bytes}, a
// picture file for the effect's loader, or {error}, one line.
let converter = null;

async function convert(file) {
  converter?.terminate();
  const worker = new Worker(new URL('convert.js', import.meta.url), { type: 'module' });
  converter = worker;
  const module = await compiled;
  const outOfMemory = { error: cannotRead(file.name, 'out of memory') };
  const result = await new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.onerror = (event) => {
      event.preventDefault();
      resolve(outOfMemory);  // the module stopped: it found no memory
    };
    worker.postMessage({ file, module });
  });
  worker.terminate();
  if (converter === worker) converter = null;
  return result.error === null ? outOfMemory : result;
}

// Plays a file given to the page, in place of whatever ran before it;
// resolves once it has started (or shown why not).
async function open(file) {
  const ticket = ++state.opening;
  const picture = await convert(file);
  if (ticket !== state.opening) return;  // a newer file came meanwhile
  if (picture.error) {
    state.picture = null;
    showLine(picture.error);
    return;
  }
  state.picture = picture;
  play(picture, state.seed);
}

// The seed: from the address when it says one (decimal, 0 to 2^32 - 1),
// else the clock's, as the programs take it; the address then says it, so
// that it can be shared.
function setSeed(seed) {
  state.seed = seed;
  seedInput.value = String(seed);
  const url = new URL(location.href);
  url.searchParams.set('seed', String(seed));
  history.replaceState(null, '', url);
}

function seedFrom(text) {
  if (!/^[0-9]{1,10}$/.test(text)) return null;
  const seed = Number(text);
  return seed <= 0xffffffff ? seed : null;
}

function replay() {
  if (state.picture) play(state.picture, state.seed);
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

async function saveFrame() {
  const blob = await screen.png();
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `embers-${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}-` +
    `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}.png`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

document.getElementById('picture').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';  // the same file chosen again is a change too
  if (file) open(file);
});
document.getElementById('replay').addEventListener('click', replay);
pauseButton.addEventListener('click', () => setPaused(!state.paused));
document.getElementById('save').addEventListener('click', saveFrame);
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
seedInput.addEventListener('change', () => {
  const seed = seedFrom(seedInput.value.trim());
  if (seed === null) {
    seedInput.value = String(state.seed);
    return;
  }
  setSeed(seed);
  replay();
});

window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer?.files[0];
  if (file) open(file);
});

window.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.key === ' ') {
    event.preventDefault();
    setPaused(!state.paused);
  } else if (event.key === 'f' || event.key === 'F') {
    toggleFullscreen();
  }
});

const sample = fetch(new URL('embers.bmp', import.meta.url)).then((response) => response.arrayBuffer());
const clockSeed = (await instantiate())._embers_clock_seed();

window.embers = {
  render,
  time,
  open,
  get picture() {
    return state.picture;
  },
  get stats() {
    return state.run?.stats ?? null;
  },
};

setSeed(seedFrom(new URLSearchParams(location.search).get('seed') ?? '') ?? clockSeed);
state.picture = { name: 'embers.bmp', bytes: new Uint8Array(await sample) };
play(state.picture, state.seed);
