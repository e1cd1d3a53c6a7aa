// Recordings of a run, made in a worker (record-worker.js) by the
// recording module without pacing, never in real time: record(bytes, seed,
// options, {progress, chosen, signal}) resolves to the file's bytes. The options are embers-render's,
// by the same names:
//   format   'gif' (the default), 'webm' or 'mp4'
//   size     'WxH': 320x200 (the frame as stored) or 4:3 from 320x240 to
//            1600x1200; a GIF is 320x240 unless given, a video 640x480
//   fps      frames a second along the run's timeline: a GIF's 35 (at most
//            50), a video's 70
//   loop     a GIF's repeats after the first showing; 0, the default, for ever
//   from, to the stretch of the run recorded: seconds on its clock such as
//            29.5, or swirl, scatter, return, fade or end; the whole run
//            unless given
//   maxSize  at most this many bytes: a number, or a size as embers-render's
//            --max-size takes it ('10M' is 10,000,000, '10MiB' 10,485,760;
//            k, M, G, KiB, MiB, GiB); a GIF gives up exact colours, size
//            and then frames a second as embers-render does, a video takes
//            the bitrate that fits
// A GIF has the bytes embers-render writes with the same options. progress
// is called with the share of the recording done (0 to 1), chosen with what
// a budget chose, as embers-render says it ("35 frames per second, lossy
// 28: 9.4 MB"); an aborted signal ends the worker and rejects with its
// reason.
const kFormats = ['gif', 'webm', 'mp4'];
const kKnown = ['format', 'size', 'fps', 'loop', 'from', 'to', 'maxSize'];
const kDefaults = {
  gif: { size: '320x240', fps: 35, mostFps: 50 },
  video: { size: '640x480', fps: 70, mostFps: 1000 },
};

const secondsText = (seconds) => `${seconds.toFixed(3)} s`;

// A moment of the run as seconds on its clock: decimal digits with at most
// one point, or the name of a part (module.moment's: -1 for none).
function momentOf(name, text, moment) {
  const given = String(text);
  const seconds = /^(\d+\.?\d*|\.\d+)$/.test(given) ? Number(given) : moment(given);
  if (!(seconds >= 0) || !Number.isFinite(seconds)) {
    throw new Error(`invalid ${name} time '${given}' (seconds on the run's clock such as 29.5, or swirl, scatter, ` +
      'return, fade or end)');
  }
  const end = moment('end');
  if (seconds > end + 1e-9) {
    throw new Error(`${name} takes a time within the run, which ends at ${secondsText(end)}, not ${given}`);
  }
  return seconds;
}

// Bytes as embers-render's --max-size takes them: decimal digits with at
// most one point, then no unit or one of thousands or 1024s; rounded down,
// at least 1.
const kByteUnits = { '': 1, k: 1e3, K: 1e3, M: 1e6, G: 1e9, KiB: 1024, MiB: 1048576, GiB: 1073741824 };

function bytesOf(given) {
  const match = /^(\d+\.?\d*|\.\d+)(KiB|MiB|GiB|k|K|M|G)?$/.exec(String(given));
  const bytes = match ? Math.floor(Number(match[1]) * kByteUnits[match[2] ?? '']) : NaN;
  if (!(bytes >= 1 && bytes <= 1e18)) {
    throw new Error(`invalid maxSize '${given}' (bytes, such as 10M, 9.5MiB or 500k)`);
  }
  return bytes;
}

// The options checked and filled in; throws an Error whose message says
// what is wrong with them. The module's own rules: isFrameSize(width,
// height), and moment(name), when a part of the run starts.
export function recordingOptions(options, { isFrameSize, moment }) {
  const given = { ...options };
  for (const name of Object.keys(given)) {
    if (given[name] !== undefined && !kKnown.includes(name)) {
      throw new Error(`the page does not record with ${name}`);
    }
  }
  const format = given.format ?? 'gif';
  if (!kFormats.includes(format)) throw new Error(`unknown format '${format}' (gif, webm or mp4)`);
  const defaults = kDefaults[format === 'gif' ? 'gif' : 'video'];
  const sizeText = String(given.size ?? defaults.size);
  const match = /^(\d{1,5})x(\d{1,5})$/.exec(sizeText);
  const size = match && { width: Number(match[1]), height: Number(match[2]) };
  if (!size || !isFrameSize(size.width, size.height)) {
    throw new Error(`size takes 320x200 (the frame as stored) or a 4:3 size from 320x240 to 1600x1200, not ${sizeText}`);
  }
  if (format !== 'gif' && (size.width % 2 !== 0 || size.height % 2 !== 0)) {
    throw new Error(`size for video takes an even width and height (4:3 in steps of 8x6), not ${sizeText}`);
  }
  const fps = Number(given.fps ?? defaults.fps);
  if (!(fps > 0 && fps <= defaults.mostFps)) {
    throw new Error(`fps must be above 0 and at most ${defaults.mostFps} for ${format}`);
  }
  const loop = Number(given.loop ?? 0);
  if (format !== 'gif' && given.loop !== undefined) throw new Error('loop is for gif');
  if (!Number.isInteger(loop) || loop < 0 || loop > 65535) throw new Error('loop takes a whole number from 0 to 65535');
  const from = given.from === undefined ? 0 : momentOf('from', given.from, moment);
  // The whole run unless a stretch is asked for, as embers-render takes it.
  const whole = given.from === undefined && given.to === undefined;
  const to = given.to === undefined ? (whole ? Infinity : moment('end')) : momentOf('to', given.to, moment);
  if (from >= to - 1e-9) throw new Error(`from (${secondsText(from)}) must come before to (${secondsText(to)})`);
  // 0 for no budget.
  const maxSize = given.maxSize === undefined ? 0 : bytesOf(given.maxSize);
  // The recording's length on the run's clock, which a video's budget is spread over.
  const seconds = Math.min(to, moment('end')) - from;
  return { format, size, fps, loop, from, to, maxSize, seconds };
}

// The recording module (embers-record.wasm), fetched and compiled at the
// first recording and kept for the next; one that could not be fetched is
// fetched again at the next.
let recorder = null;

function recordingModule() {
  recorder ??= fetch(new URL('embers-record.wasm', import.meta.url)).then((response) => {
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
    return WebAssembly.compileStreaming(response);
  }).catch((error) => {
    recorder = null;
    throw new Error(`the recorder could not be loaded (${error.message})`);
  });
  return recorder;
}

export async function record(bytes, seed, options, { progress = () => {}, chosen = () => {}, signal } = {}) {
  signal?.throwIfAborted();
  const compiled = await recordingModule();
  return new Promise((resolve, reject) => {
    signal?.throwIfAborted();
    const worker = new Worker(new URL('record-worker.js', import.meta.url), { type: 'module' });
    const end = () => {
      worker.terminate();
      signal?.removeEventListener('abort', abort);
    };
    const abort = () => {
      end();
      reject(signal.reason);
    };
    signal?.addEventListener('abort', abort);
    worker.onmessage = ({ data }) => {
      if (data.progress !== undefined) {
        progress(data.progress);
        return;
      }
      end();
      if (data.chosen) chosen(data.chosen);
      // Whole at the end, also for a stretch that ends before the run does.
      if (data.bytes) {
        progress(1);
        resolve(data.bytes);
      } else reject(new Error(data.error));
    };
    worker.onerror = (event) => {
      end();
      reject(new Error(event.message || 'the recording stopped'));
    };
    worker.postMessage({ module: compiled, picture: new Uint8Array(bytes), seed, options });
  });
}
