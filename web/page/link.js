// A run in a link: the address's fragment is the format's number, a dot,
// then in base64url (no padding) the zlib stream (CompressionStream's
// 'deflate', whose Adler-32 shows a link cut or altered) of the run: the
// seed in 4 bytes, little-endian, then each particle's place (row * 320 +
// column, row 0 at the top) in order as an unsigned LEB128 number: the
// first one's place, each next one's the count of pixels skipped since the
// one before. embers-prepare --link reads the same.
//
// The bound: a number takes 1 byte below 128, 2 below 16384, 3 above (all
// are below 64000). The numbers sum to less than 64000, so at most 500 take
// 2 bytes or more and at most 3 take 3: a picture of 4680 particles is at
// most 4 + 4680 + 500 + 3 = 5187 bytes, which zlib's stored blocks keep
// within 5187 + 11 bytes, and base64url within 6931 characters.
export const kLinkVersion = 1;
const kPixels = 320 * 200;
const kMaxParticles = 4680;
const kMaxRunBytes = 4 + kMaxParticles + 500 + 3;
const kMaxFragment = 16384;

const base64url = (bytes) => {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
};

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function through(bytes, transform, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(transform).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// The fragment (without '#') for the particles (320 x 200 bytes, 1 for a
// particle) and the seed.
export async function linkFragment(mask, seed) {
  const run = [seed & 0xff, (seed >>> 8) & 0xff, (seed >>> 16) & 0xff, seed >>> 24];
  let previous = -1;
  for (let place = 0; place < kPixels; ++place) {
    if (!mask[place]) continue;
    let number = previous < 0 ? place : place - previous - 1;
    previous = place;
    while (number >= 0x80) {
      run.push((number & 0x7f) | 0x80);
      number >>>= 7;
    }
    run.push(number);
  }
  return `${kLinkVersion}.${base64url(await through(new Uint8Array(run), new CompressionStream('deflate')))}`;
}

// The run a fragment holds, {mask, seed}, or {error}: why it holds none.
export async function runOfFragment(fragment) {
  const cut = { error: "this link's picture is cut short or altered" };
  const match = /^([0-9]{1,9})\.(.*)$/s.exec(fragment);
  if (!match) return cut;
  const version = Number(match[1]);
  if (version > kLinkVersion)
    return { error: `this link is of a later format (${version}) than this page reads (${kLinkVersion})` };
  if (version !== kLinkVersion || fragment.length > kMaxFragment) return cut;
  const packed = fromBase64url(match[2]);
  if (packed === null) return cut;
  let run;
  try {
    run = await through(packed, new DecompressionStream('deflate'), kMaxRunBytes);
  } catch {
    return cut;
  }
  if (run === null || run.length < 4) return cut;
  const seed = (run[0] | (run[1] << 8) | (run[2] << 16) | (run[3] << 24)) >>> 0;
  const mask = new Uint8Array(kPixels);
  let place = -1, number = 0, shift = 0, particles = 0;
  for (let i = 4; i < run.length; ++i) {
    number += (run[i] & 0x7f) * 2 ** shift;
    shift += 7;
    if (run[i] & 0x80) {
      if (shift > 14) return cut;
      continue;
    }
    place += number + 1;
    if (place >= kPixels || ++particles > kMaxParticles) return cut;
    mask[place] = 1;
    number = 0;
    shift = 0;
  }
  if (shift !== 0) return cut;
  return { mask, seed };
}
