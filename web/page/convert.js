// The page's worker for a file given to it (page.js posts {file, module,
// options}, the compiled module and the conversion's choices): a picture
// the browser decodes (PNG, JPEG, GIF, WebP) is turned into one the effect
// takes by embers-prepare's conversion, within its limits; any other file
// goes to the effect's loader as it is, which takes a BMP and refuses the
// rest with the program's message. An SVG goes back to the page, which
// alone can draw one (a worker has no SVG decoder), and comes again as
// {pixels: {width, height, data}, name, module, options}.
// Answers {name, bytes, converted}, the picture file (converted: made by
// the conversion, not given as it is), {svg: bytes}, or {error}, one line;
// {error: null} when the module stopped for want of memory.
import createEmbers from './embers-web.js';
import { cannotRead, copyIn, instantiate, record } from './module.js';

function convert(module, name, { width, height, data }, { polarity, style }) {
  const pixels = copyIn(module, data);
  const converted = module._embers_convert(width, height, pixels, data.length, polarity, style);
  module._free(pixels);
  const [from, size, error] = [0, 4, 8].map((offset) => record(module, converted, 12).getUint32(offset, true));
  if (error !== 0) return { error: cannotRead(name, module.UTF8ToString(error)) };
  return { name, bytes: module.HEAPU8.slice(from, from + size), converted: true };
}

async function pictureFrom(module, file, options) {
  const tooLarge = module.UTF8ToString(module._embers_file_refusal(file.size));
  if (tooLarge) return { error: cannotRead(file.name, tooLarge) };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const at = copyIn(module, bytes);
  const kind = module._embers_decoded_kind(at, bytes.length);
  const refusal = module.UTF8ToString(module._embers_size_refusal(at, bytes.length));
  module._free(at);
  if (kind === 0) return { name: file.name, bytes };
  if (refusal) return { error: cannotRead(file.name, refusal) };
  const kindName = module.UTF8ToString(kind);
  if (kindName === 'SVG') return { svg: bytes };
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  } catch {
    return { error: cannotRead(file.name, `not a ${kindName} picture this browser can decode`) };
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const { width, height, data } = context.getImageData(0, 0, canvas.width, canvas.height);
  return convert(module, file.name, { width, height, data }, options);
}

onmessage = async ({ data: { file, pixels, name, module: compiled, options } }) => {
  let answer;
  try {
    const module = await instantiate(createEmbers, compiled);
    answer = pixels ? convert(module, name, pixels, options) : await pictureFrom(module, file, options);
  } catch (error) {
    if (error instanceof RangeError || error instanceof WebAssembly.RuntimeError) answer = { error: null };
    else answer = { error: cannotRead(file?.name ?? name, 'the file could not be read (it changed or went away after it was chosen)') };
  }
  const transfer = answer.bytes ?? answer.svg;
  postMessage(answer, transfer ? [transfer.buffer] : []);
};
