// The page's worker for a file given to it (page.js posts {file, module},
// the compiled module): a picture the browser decodes (PNG, JPEG, GIF,
// WebP) is turned into one the effect takes by embers-prepare's conversion,
// within its limits; any other file goes to the effect's loader as it is,
// which takes a BMP and refuses the rest with the program's message.
// Answers {name, bytes}, the picture file, or {error}, one line; {error:
// null} when the module stopped for want of memory.
import { cannotRead, copyIn, instantiate, record } from './module.js';

async function pictureFrom(module, file) {
  const tooLarge = module.UTF8ToString(module._embers_file_refusal(file.size));
  if (tooLarge) return { error: cannotRead(file.name, tooLarge) };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const at = copyIn(module, bytes);
  const kind = module._embers_decoded_kind(at, bytes.length);
  const refusal = module.UTF8ToString(module._embers_size_refusal(at, bytes.length));
  module._free(at);
  if (kind === 0) return { name: file.name, bytes };
  if (refusal) return { error: cannotRead(file.name, refusal) };
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  } catch {
    return { error: cannotRead(file.name, `not a ${module.UTF8ToString(kind)} picture this browser can decode`) };
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const pixels = copyIn(module, rgba);
  const converted = module._embers_convert(canvas.width, canvas.height, pixels, rgba.length);
  module._free(pixels);
  const [from, size, error] = [0, 4, 8].map((offset) => record(module, converted, 12).getUint32(offset, true));
  if (error !== 0) return { error: cannotRead(file.name, module.UTF8ToString(error)) };
  return { name: file.name, bytes: module.HEAPU8.slice(from, from + size) };
}

onmessage = async ({ data: { file, module: compiled } }) => {
  let answer;
  try {
    const module = await instantiate(compiled);
    answer = await pictureFrom(module, file);
  } catch (error) {
    if (!(error instanceof RangeError || error instanceof WebAssembly.RuntimeError)) throw error;
    answer = { error: null };
  }
  postMessage(answer, answer.bytes ? [answer.bytes.buffer] : []);
};
