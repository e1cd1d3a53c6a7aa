// The page's worker for recordings (record.js posts {module, picture, seed,
// options}: the compiled recording module, embers-record.wasm, the picture
// file's bytes and what to make). A GIF comes whole from the module, as embers-render writes it; a
// video's frames come one at a time from the module and go through the
// browser's VideoEncoder into a WebM or MP4 by Mediabunny, loaded from the
// site only when a video is asked for. Within a size budget a GIF is
// chosen by the module as embers-render chooses it; a video is encoded at
// the bitrate the module gives for the budget, and again lower while it
// comes out over. Posts {progress} (0 to 1) while the runs go, then
// {bytes, chosen} (what a budget chose, or nothing) or {error}, one line.
import createEmbersRecord from './embers-record.js';
import { copyIn, instantiate, record } from './module.js';

const kStatusMessages = { 1: 'the picture is not one the effect plays' };

let progress = () => {};

function resultOf(module, at) {
  const view = record(module, at, 40);
  return {
    status: view.getInt32(0, true),
    bytes: view.getUint32(4, true),
    size: view.getUint32(8, true),
    error: view.getUint32(12, true),
    frames: view.getInt32(16, true),
    seconds: view.getFloat64(24, true),
    chosen: view.getUint32(32, true),
  };
}

const refused = (status) => new Error(kStatusMessages[status] ?? `the run ended with status ${status}`);

async function gif(module, at, length, seed, { size, fps, loop, from, to, maxSize }) {
  const result = resultOf(module, module._embers_record_gif(at, length, seed, size.width, size.height, fps, loop,
    from, to, maxSize));
  if (result.status !== 0) throw refused(result.status);
  if (result.error !== 0) throw new Error(module.UTF8ToString(result.error));
  return { bytes: module.HEAPU8.slice(result.bytes, result.bytes + result.size),
    chosen: result.chosen !== 0 ? module.UTF8ToString(result.chosen) : undefined };
}

// The codecs tried for each container, best first, as WebCodecs names them
// and as the muxer does.
const kCodecs = {
  webm: [['vp09.00.10.08', 'vp9'], ['vp8', 'vp8']],
  mp4: [['avc1.42002a', 'avc'], ['vp09.00.10.08', 'vp9']],
};

// The bitrate a video without a budget is encoded at.
const kBitsPerSecond = 4_000_000;

async function encoderConfig(format, size, fps, bitrate) {
  for (const [codec, muxerCodec] of kCodecs[format]) {
    const config = { codec, width: size.width, height: size.height, framerate: fps, bitrate,
      latencyMode: 'quality' };
    if (codec.startsWith('avc')) config.avc = { format: 'avc' };
    const { supported } = await VideoEncoder.isConfigSupported(config).catch(() => ({ supported: false }));
    if (supported) return { config, muxerCodec };
  }
  throw new Error(`this browser has no ${format === 'mp4' ? 'H.264 or VP9' : 'VP9 or VP8'} video encoder`);
}

// Frames waiting in the encoder before the run waits for it.
const kEncoderQueue = 8;
// A key frame every few seconds, so that a player can seek.
const kKeyFrameSeconds = 2;

async function encodedVideo(module, page, at, length, seed, { format, size, fps, from, to }, bitrate) {
  const { config, muxerCodec } = await encoderConfig(format, size, fps, bitrate);
  const media = await import('./mediabunny.js');
  const output = new media.Output({
    format: format === 'mp4' ? new media.Mp4OutputFormat({ fastStart: 'in-memory' }) : new media.WebMOutputFormat(),
    target: new media.BufferTarget(),
  });
  const source = new media.EncodedVideoPacketSource(muxerCodec);
  output.addVideoTrack(source, { frameRate: fps });
  await output.start();

  let failure = null;
  let muxed = Promise.resolve();
  const encoder = new VideoEncoder({
    output: (chunk, meta) => {
      const packet = media.EncodedPacket.fromEncodedChunk(chunk);
      muxed = muxed.then(() => source.add(packet, meta)).catch((error) => (failure ??= error));
    },
    error: (error) => (failure ??= error),
  });
  encoder.configure(config);
  const keyEvery = Math.max(1, Math.round(kKeyFrameSeconds * fps));
  page.videoFrame = async (rgba, width, height, n) => {
    if (failure) throw failure;
    const frame = new VideoFrame(rgba, { format: 'RGBA', codedWidth: width, codedHeight: height,
      timestamp: Math.round((n * 1e6) / fps), duration: Math.round(1e6 / fps) });
    encoder.encode(frame, { keyFrame: n % keyEvery === 0 });
    frame.close();
    while (encoder.encodeQueueSize > kEncoderQueue) {
      await new Promise((resolve) => encoder.addEventListener('dequeue', resolve, { once: true }));
    }
  };
  const resultAt = await module.ccall('embers_record_video', 'number',
    ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'number'],
    [at, length, seed, size.width, size.height, fps, from, to], { async: true });
  const result = resultOf(module, resultAt);
  if (result.status !== 0) throw refused(result.status);
  await encoder.flush();
  encoder.close();
  await muxed;
  if (failure) throw failure;
  await output.finalize();
  return new Uint8Array(output.target.buffer);
}

// A video within the budget, tried as embers-render tries one: the
// module's bitrate for each try, lower after each that came out over.
async function video(module, page, at, length, seed, options) {
  if (typeof VideoEncoder === 'undefined') throw new Error('this browser has no video encoder (WebCodecs)');
  const { maxSize, seconds } = options;
  if (!maxSize) return { bytes: await encodedVideo(module, page, at, length, seed, options, kBitsPerSecond) };
  let bits = 0, written = 0;
  const smallest = { bytes: 0, bitrate: 0 };
  for (let attempt = 0; (bits = module._embers_video_budget_bitrate(maxSize, seconds, attempt, bits, written)) > 0;
    ++attempt) {
    const bitrate = Math.round(bits);
    const bytes = await encodedVideo(module, page, at, length, seed, options, bitrate);
    if (bytes.length <= maxSize) {
      return { bytes, chosen: module.UTF8ToString(module._embers_video_budget_chosen(bitrate, bytes.length)) };
    }
    written = bytes.length;
    if (!smallest.bytes || written < smallest.bytes) Object.assign(smallest, { bytes: written, bitrate });
  }
  throw new Error(module.UTF8ToString(module._embers_video_budget_unreachable(maxSize, seconds, smallest.bytes,
    smallest.bitrate)));
}

onmessage = async ({ data: { module: compiled, picture, seed, options } }) => {
  try {
    const page = {};
    const module = await instantiate(createEmbersRecord, compiled, page);
    const total = module._embers_effect_frames();
    // A GIF within a budget takes two runs at least: the estimate, then the
    // file; each run counts its frames from 1.
    const runs = options.format === 'gif' && options.maxSize ? 2 : 1;
    let last = 0, run = 0;
    page.presented = (frames) => {
      if (frames < last) run += 1;
      if (frames < last || frames - last >= 35 || frames === total) {
        last = frames;
        postMessage({ progress: Math.min(1, (run + frames / total) / Math.max(runs, run + 1)) });
      }
    };
    const at = copyIn(module, picture);
    const { bytes, chosen } = options.format === 'gif' ? await gif(module, at, picture.length, seed, options)
      : await video(module, page, at, picture.length, seed, options);
    postMessage({ bytes, chosen }, [bytes.buffer]);
  } catch (error) {
    postMessage({ error: error instanceof RangeError ? 'out of memory' : String(error.message ?? error) });
  }
};
