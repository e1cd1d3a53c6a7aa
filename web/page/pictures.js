// Files given to the page turned into picture files for the effect's
// loader. Files are read, and pictures decoded and converted, in a worker
// (convert.js), so that a large one never holds the page up; an SVG is
// drawn here, where the browser's SVG decoder is, and converted in a
// worker too. A newer file ends the conversion of the one before.
import { cannotRead } from './module.js';

// SVG has no pixels of its own: it is drawn to fit this size, keeping its
// shape, as embers-prepare draws it.
const kSvgWidth = 1280;
const kSvgHeight = 960;

let converter = null;

function inWorker(compiled, message) {
  converter?.terminate();
  const worker = new Worker(new URL('convert.js', import.meta.url), { type: 'module' });
  converter = worker;
  return new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.onerror = (event) => {
      event.preventDefault();
      resolve({ error: null });  // the module stopped: it found no memory
    };
    worker.postMessage({ ...message, module: compiled });
  }).finally(() => {
    worker.terminate();
    if (converter === worker) converter = null;
  });
}

// The SVG's pixels, drawn by the browser (as an image: no scripts, nothing
// loaded from elsewhere), or null when it cannot draw it.
async function drawSvg(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const natural = [image.naturalWidth || kSvgWidth, image.naturalHeight || kSvgHeight];
    const scale = Math.min(kSvgWidth / natural[0], kSvgHeight / natural[1]);
    const width = Math.max(1, Math.round(natural[0] * scale));
    const height = Math.max(1, Math.round(natural[1] * scale));
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0, width, height);
    return context.getImageData(0, 0, width, height);
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// Resolves to {name, bytes, converted}, a picture file for the effect's
// loader, or {error}, one line. options: {polarity, style}, as
// embers_convert takes them.
export async function pictureOf(file, options, compiled) {
  const outOfMemory = { error: cannotRead(file.name, 'out of memory') };
  let result = await inWorker(compiled, { file, options });
  if (result.svg) {
    const pixels = await drawSvg(result.svg);
    if (pixels === null) return { error: cannotRead(file.name, 'not an SVG picture this browser can draw') };
    const { width, height, data } = pixels;
    result = await inWorker(compiled, { pixels: { width, height, data }, name: file.name, options });
  }
  return result.error === null ? outOfMemory : result;
}
