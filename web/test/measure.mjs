// The site's figures, measured here (printed, never asserted):
//   node web/test/measure.mjs
// the gzipped size of what a browser loads (the module, its script, the
// page, its scripts and stylesheet; not the sample picture), and in headless
// Chromium the milliseconds per frame of each phase with 4680 particles
// (the best of three unpaced runs) and the time from giving the file picker
// a 4000 x 3000 photo-like PNG to its converted picture.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { fullPicture, openPage, pngFromPage, site, start } from './support.mjs';

const files = ['embers-web.wasm', 'embers-web.js', 'index.html', 'page.js', 'module.js', 'convert.js', 'embers.css'];
let total = 0;
for (const file of files) {
  const bytes = readFileSync(path.join(site, file));
  const gzipped = gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${file}: ${bytes.length} bytes, ${gzipped} gzipped`);
}
console.log(`site: ${(total / 1024).toFixed(1)} KiB gzipped (${total} bytes)`);

const browser = await start();
try {
  const { page } = await openPage(browser, '?seed=1');
  await page.click('#pause');  // the sample's paced run waits meanwhile
  const picture = [...fullPicture()];
  const runs = [];
  for (let seed = 1; seed <= 3; ++seed) runs.push(await page.evaluate(([b, s]) => embers.time(new Uint8Array(b), s), [picture, seed]));
  const phases = ['swirl', 'scatter', 'return'];
  for (let phase = 0; phase < 3; ++phase) {
    const ms = runs.map((run) => run.msPerFrame[phase]);
    console.log(`${phases[phase]} frame, 4680 particles: ${Math.min(...ms).toFixed(3)} ms (runs: ${ms.map((m) => m.toFixed(3)).join(', ')})`);
  }
  const photo = await pngFromPage(page, 4000, 3000, `
    const image = context.createImageData(width, height);
    for (let i = 0; i < image.data.length; i += 4) {
      const x = (i / 4) % width, y = Math.floor(i / 4 / width);
      image.data.fill(Math.floor(128 + 100 * Math.sin(x / 97) * Math.cos(y / 61) + (i * 7919) % 27), i, i + 3);
      image.data[i + 3] = 255;
    }
    context.putImageData(image, 0, 0);`);
  const started = Date.now();
  await page.setInputFiles('#picture', { name: 'photo.png', mimeType: 'image/png', buffer: photo });
  await page.waitForFunction(() => embers.picture?.name === 'photo.png', null, { polling: 10, timeout: 60000 });
  console.log(`a 4000 x 3000 PNG (${photo.length} bytes) given, decoded and converted in ${Date.now() - started} ms`);
} finally {
  await browser.stop();
}
