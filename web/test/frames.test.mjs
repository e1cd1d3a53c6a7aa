// embers.render gives the native programs' frames: for each picture and
// seed, the exit status, the number of presented frames and the CRC-32 of
// all their indices are those of `embers-render PICTURE --seed N --format
// raw -o -`; rejected pictures too.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { bmp, embersRender, fullPicture, openPage, root, runNative, start } from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

const samples = readdirSync(path.join(root, 'samples'))
  .filter((name) => name.endsWith('.bmp'))
  .map((name) => ({ name, bytes: readFileSync(path.join(root, 'samples', name)) }));

const cases = [
  ...samples.map((sample) => ({ ...sample, seeds: [1] })),
  { name: 'embers.bmp', bytes: samples.find((s) => s.name === 'embers.bmp').bytes, seeds: [4242, 0xffffffff] },
  { name: '4680 points', bytes: fullPicture(), seeds: [1, 4242] },
  { name: '4681 points', bytes: bmp((row, column) => row * 320 + column < 4681), seeds: [1] },
  { name: 'no picture', bytes: Buffer.from('not a picture\n'), seeds: [1] },
];

test('embers.render gives the frames of embers-render --format raw', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  for (const c of cases) {
    for (const seed of c.seeds) {
      const picture = path.join(browser.scratch, 'picture.bmp');
      writeFileSync(picture, c.bytes);
      const native = await runNative(embersRender, [picture, '--seed', String(seed), '-q', '--format', 'raw', '-o', '-']);
      const web = await page.evaluate(([bytes, s]) => embers.render(new Uint8Array(bytes), s), [[...c.bytes], seed]);
      assert.deepEqual(web, { status: native.status, frames: native.bytes / 64000, crc32: native.crc32 },
        `${c.name}, seed ${seed}`);
    }
  }
  assert.deepEqual(problems, []);
});
