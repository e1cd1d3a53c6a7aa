// The page: plays the effect on its canvas, paced to the VGA's 70.086 Hz,
// on the sample picture or on any picture given to it, and offers
// window.embers:
//   await embers.render(bytes, seed)  {status, frames, crc32} of a whole run,
//                                     without pacing or drawing
//   await embers.time(bytes, seed)    {status, frames, msPerFrame} of each
//                                     phase (swirl, scatter, return), unpaced
//   await embers.open(file)           plays a File as the file picker does
//   await embers.current()            {picture, seed}: the picture file's
//                                     bytes and the seed of what plays
//   await embers.link()               a URL that plays exactly that run
//   await embers.record(bytes, seed, options)  the bytes of a GIF (the same
//                                     as embers-render's), WebM or MP4 of
//                                     that run (record.js)
//   embers.picture                    {name, bytes, converted}: the picture
//                                     file playing, converted or as given
//   embers.stats                      the current run: {status, shown, nowMs,
//                                     firstShownAt}, each frame drawn with
//                                     its time and when
// The address says ?seed=N for the sample (else the clock's seed is taken
// and put there), or #LINK for any other picture (see link.js).
import createEmbers from './embers-web.js';
import { copyIn, instantiate as instantiateCompiled, record } from './module.js';
import { linkFragment, runOfFragment } from './link.js';
import { pictureOf } from './pictures.js';
import { Run } from './run.js';
import { pngOf, Screen, TextConsole } from './screen.js';

// One compiled module; each run gets an instance of its own, so that a new
// run never meets an old one's state.
const compiled = WebAssembly.compileStreaming(fetch(new URL('embers-web.wasm', import.meta.url)));
const instantiate = async (page) => instantiateCompiled(createEmbers, await compiled, page);
const sample = fetch(new URL('embers.bmp', import.meta.url)).then((response) => response.arrayBuffer());

const $ = (id) => document.getElementById(id);
const screen = new Screen($('screen'));
const status = $('status');
// One line for the visitor, read out by screen readers.
const say = (line) => (status.textContent = line);
const text = new TextConsole($('console'), say);
const seedInput = $('seed');
const pauseButton = $('pause');

const kSampleName = 'embers.bmp';
const kLinkedName = 'the linked picture';

const state = {
  picture: null,  // {name, bytes}: a picture file the effect's loader reads
  file: null,  // the file given last, converted again when a choice changes
  seed: 0,
  run: null,
  paused: matchMedia('(prefers-reduced-motion: reduce)').matches,  // then the first frame waits for Play
  opening: 0,  // counts the files given, so that only the newest is played
};

function setPaused(paused) {
  state.paused = paused;
  pauseButton.textContent = paused ? 'Play' : 'Pause';
  pauseButton.setAttribute('aria-pressed', String(paused));
  if (state.run) state.run.clock.stopped = paused || document.hidden;
}

document.addEventListener('visibilitychange', () => setPaused(state.paused));

// The particles of a picture file as the effect reads them, or null when it
// refuses the picture.
async function maskOf(bytes) {
  const module = await instantiate();
  const at = copyIn(module, bytes);
  const mask = module._embers_particle_mask(at, bytes.length);
  return mask === 0 ? null : module.HEAPU8.slice(mask, mask + 64000);
}

async function pictureOfMask(mask) {
  const module = await instantiate();
  const at = copyIn(module, mask);
  const view = record(module, module._embers_picture_of_mask(at), 8);
  const from = view.getUint32(0, true);
  return module.HEAPU8.slice(from, from + view.getUint32(4, true));
}

async function link() {
  const { picture, seed } = state;
  const mask = picture && await maskOf(picture.bytes);
  if (!mask) throw new Error('no picture plays');
  const url = new URL(location.href);
  url.search = '';
  url.hash = await linkFragment(mask, seed);
  return url.href;
}

// The address says what plays: the sample's seed, or the whole run.
async function showInAddress() {
  const { picture, seed } = state;
  const url = new URL(location.href);
  if (picture?.name === kSampleName) {
    url.hash = '';
    url.searchParams.set('seed', String(seed));
  } else {
    const linked = picture && await link().catch(() => null);
    if (state.picture !== picture || state.seed !== seed) return;  // something newer plays
    url.search = '';
    url.hash = linked ? new URL(linked).hash : '';
  }
  if (url.href !== location.href) history.replaceState(null, '', url);
}

// Plays the picture, replacing the run before it; resolves to its exit
// status once it is over (null when a newer run replaced it).
async function play() {
  const { picture, seed } = state;
  state.run?.cancel();
  const run = new Run(screen, text, state.paused || document.hidden);
  state.run = run;
  text.clear();
  const title = `embers: ${picture.name}, seed ${seed}`;
  if (document.title !== title) document.title = title;
  showInAddress();
  const module = await instantiate(run.hooks());
  if (run.cancelled) return null;
  const at = copyIn(module, picture.bytes);
  const exit = await module.ccall('embers_play', 'number', ['number', 'number', 'number'],
    [at, picture.bytes.length, seed >>> 0], { async: true });
  run.stats.status = exit;
  return exit;
}

// One line in the console's look in place of a run.
function showLine(line) {
  state.run?.cancel();
  state.run = null;
  screen.clear();
  text.clear();
  text.write(line);
  document.title = 'embers';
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

const conversionChoices = () => ({ polarity: Number($('polarity').value), style: Number($('style').value) });

// Plays a file given to the page, in place of whatever ran before it;
// resolves once it has started (or shown why not).
async function open(file) {
  const ticket = ++state.opening;
  state.file = file;
  say(`Reading ${file.name}…`);
  const picture = await pictureOf(file, conversionChoices(), await compiled);
  if (ticket !== state.opening) return;  // a newer file came meanwhile
  if (picture.error) {
    state.picture = null;
    showLine(picture.error);
    return;
  }
  say('');
  state.picture = picture;
  play();
}

// The seed: from the address when it says one (decimal, 0 to 2^32 - 1),
// else the clock's, as the programs take it.
function setSeed(seed) {
  state.seed = seed;
  seedInput.value = String(seed);
}

function seedFrom(text) {
  if (!/^[0-9]{1,10}$/.test(text)) return null;
  const seed = Number(text);
  return seed <= 0xffffffff ? seed : null;
}

function replay() {
  if (state.picture) play();
}

function playNewSeed() {
  let seed;
  do seed = crypto.getRandomValues(new Uint32Array(1))[0];
  while (seed === state.seed);
  setSeed(seed);
  replay();
}

const fullscreenButton = $('fullscreen');
fullscreenButton.hidden = !document.fullscreenEnabled;

function toggleFullscreen() {
  if (!document.fullscreenEnabled) return;
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
}

// Offers the blob as a file named for the time, embers-YYYYMMDD-HHMMSS.EXTENSION.
function download(blob, extension) {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const anchor = document.createElement('a');
  anchor.href = URL.createObjectURL(blob);
  anchor.download = `embers-${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}-` +
    `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}.${extension}`;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(anchor.href), 1000);
}

// The frame on screen at 1600 x 1200, as embers-render's still: 4:3 in any
// viewer, each pixel exactly 5 x 6 copies, no colour that is not on screen.
const kStillSize = { width: 1600, height: 1200 };

async function saveFrame() {
  const at = copyIn(tools, screen.rgba());
  const scaled = tools._embers_scale_rgba(at, kStillSize.width, kStillSize.height);
  tools._free(at);
  const rgba = new Uint8ClampedArray(tools.HEAPU8.slice(scaled, scaled + 4 * kStillSize.width * kStillSize.height).buffer);
  download(await pngOf(rgba, kStillSize.width, kStillSize.height), 'png');
}

// A recording of the picture and seed that play, made in a worker
// (record.js) by the recording module, both loaded at the first one; the
// options are checked here first, by the page's module.
async function recordRun(bytes, seed, options = {}, control = {}) {
  const recording = await import('./record.js');
  const checked = recording.recordingOptions(options, {
    isFrameSize: (width, height) => tools._embers_is_frame_size(width, height) === 1,
    moment: (name) => {
      const at = copyIn(tools, new TextEncoder().encode(`${name}\0`));
      const seconds = tools._embers_run_moment(at);
      tools._free(at);
      return seconds;
    },
  });
  return recording.record(bytes, seed, checked, control);
}

const recordProgress = $('record-progress');
const recordCancel = $('record-cancel');
let recording = null;  // the AbortController of the recording being made

async function saveRecording(format) {
  if (recording || !state.picture) return;
  recording = new AbortController();
  const choice = (id) => $(id).value || undefined;
  const [size, from, to, maxSize] = [choice('record-size'), choice('record-from'), choice('record-to'),
    choice('record-max-size')];
  const kinds = { gif: 'image/gif', webm: 'video/webm', mp4: 'video/mp4' };
  recordProgress.value = 0;
  recordProgress.hidden = recordCancel.hidden = false;
  say(`Recording a ${format === 'gif' ? 'GIF' : 'video'} of seed ${state.seed}…`);
  try {
    let fitted;
    const bytes = await recordRun(state.picture.bytes, state.seed, { format, size, from, to, maxSize }, {
      signal: recording.signal,
      progress: (share) => (recordProgress.value = share),
      chosen: (line) => (fitted = line),
    });
    download(new Blob([bytes], { type: kinds[format] }), format);
    const kind = format === 'gif' ? 'GIF' : 'video';
    say(fitted ? `Saved the ${kind}: ${fitted}.` : `Saved the ${kind} (${(bytes.length / 1e6).toFixed(1)} MB).`);
  } catch (error) {
    say(recording.signal.aborted ? 'The recording is cancelled.' : `embers: cannot record: ${error.message}`);
  } finally {
    recording = null;
    recordProgress.hidden = recordCancel.hidden = true;
  }
}

$('save-gif').addEventListener('click', () => saveRecording('gif'));
$('save-video').addEventListener('click', () => saveRecording($('video-format').value));
recordCancel.addEventListener('click', () => recording?.abort());

const shareButton = $('share');
if (navigator.share) shareButton.textContent = 'Share link';

async function share() {
  let url;
  try {
    url = await link();
  } catch {
    say('There is no picture playing to share.');
    return;
  }
  const kb = (url.length / 1024).toFixed(1);
  if (navigator.share) {
    navigator.share({ title: document.title, url }).catch(() => {});
    return;
  }
  try {
    await navigator.clipboard.writeText(url);
    say(`The link is copied (${kb} KB): it plays this picture with seed ${state.seed}.`);
  } catch {
    say(`The address bar holds the link (${kb} KB) to copy.`);
  }
}

// The run a link holds, or the sample's with one line saying why not.
async function playFragment(fragment) {
  const linked = await runOfFragment(fragment);
  if (linked.error) {
    say(`embers: ${linked.error}; the sample plays instead`);
    state.picture = { name: kSampleName, bytes: new Uint8Array(await sample) };
  } else {
    setSeed(linked.seed);
    state.picture = { name: kLinkedName, bytes: await pictureOfMask(linked.mask) };
  }
  state.file = null;
  play();
}

$('open').addEventListener('click', () => $('picture').click());
$('picture').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';  // the same file chosen again is a change too
  if (file) open(file);
});
for (const id of ['polarity', 'style']) {
  // The file given last is converted again, unless it plays as it is.
  $(id).addEventListener('change', () => {
    if (state.file && !(state.picture && !state.picture.converted)) open(state.file);
  });
}
$('replay').addEventListener('click', replay);
$('new-seed').addEventListener('click', playNewSeed);
pauseButton.addEventListener('click', () => setPaused(!state.paused));
$('save').addEventListener('click', saveFrame);
shareButton.addEventListener('click', share);
fullscreenButton.addEventListener('click', toggleFullscreen);
const keys = $('keys');
$('show-keys').addEventListener('click', () => keys.showModal());
seedInput.addEventListener('change', () => {
  const seed = seedFrom(seedInput.value.trim());
  if (seed === null) {
    seedInput.value = String(state.seed);
    say('A seed is a whole number from 0 to 4294967295.');
    return;
  }
  setSeed(seed);
  replay();
});

// A picture dragged over the page shows where it will land.
const drop = $('drop');
let dragging = 0;
const hasFiles = (event) => event.dataTransfer?.types.includes('Files');
window.addEventListener('dragenter', (event) => {
  if (!hasFiles(event)) return;
  ++dragging;
  drop.hidden = false;
});
window.addEventListener('dragleave', () => {
  if (--dragging <= 0) {
    dragging = 0;
    drop.hidden = true;
  }
});
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => {
  event.preventDefault();
  dragging = 0;
  drop.hidden = true;
  const file = event.dataTransfer?.files[0];
  if (file) open(file);
});

window.addEventListener('paste', (event) => {
  const file = event.clipboardData?.files[0];
  if (!file) return;
  event.preventDefault();
  open(file);
});

window.addEventListener('hashchange', () => {
  if (location.hash.length > 1) playFragment(location.hash.slice(1));
});

// The player's keys; a control with the focus keeps the keys it has.
window.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey || keys.open) return;
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement) return;
  const key = event.key.toLowerCase();
  if (key === ' ') {
    if (target instanceof HTMLButtonElement) return;
    event.preventDefault();
    if (!event.repeat) setPaused(!state.paused);
  } else if (event.repeat) {
    return;
  } else if (key === 'f') {
    toggleFullscreen();
  } else if (key === 'n') {
    replay();
  } else if (key === 'r') {
    playNewSeed();
  } else if (key === '?') {
    keys.showModal();
  }
});

// An instance for the page's own questions: the clock's seed, a recording's size.
const tools = await instantiate();
const clockSeed = tools._embers_clock_seed();

window.embers = {
  record: recordRun,
  render,
  time,
  open,
  link,
  async current() {
    return state.picture ? { picture: state.picture.bytes.slice(), seed: state.seed } : null;
  },
  get picture() {
    return state.picture;
  },
  get stats() {
    return state.run?.stats ?? null;
  },
};

if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});

setPaused(state.paused);
setSeed(seedFrom(new URLSearchParams(location.search).get('seed') ?? '') ?? clockSeed);
if (location.hash.length > 1) {
  await playFragment(location.hash.slice(1));
} else {
  state.picture = { name: kSampleName, bytes: new Uint8Array(await sample) };
  play();
}
