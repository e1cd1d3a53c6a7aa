// A run shared in a link: embers.link() gives a URL whose fragment holds the
// seed and the particles; opening it plays exactly that run (the CRC of the
// native run of the picture embers-prepare --link writes from it), the
// sample's fits in 2 KB and the worst picture's in 16 KB; a link cut,
// altered or of a later format gives one line and plays the sample.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { bmp, embersPrepare, embersRender, fullPicture, openPage, pngFromPage, root, runNative, start, waitOn } from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

const statusLine = (page) => page.evaluate(() => document.getElementById('status').textContent);
const playing = (page) => waitOn(page, () => embers.stats?.shown.length > 5);

// What the page plays, run whole by embers-render from the picture that
// embers-prepare --link writes.
async function nativeRunOfLink(link, name) {
  const picture = path.join(browser.scratch, `${name}.bmp`);
  const prepared = await runNative(embersPrepare, ['--link', link, '-o', picture]);
  assert.equal(prepared.status, 0, prepared.stderr);
  const seed = prepared.stdout.toString().trim();
  assert.match(seed, /^[0-9]+$/);
  const rendered = await runNative(embersRender, [picture, '--seed', seed, '-q', '--format', 'raw', '-o', '-']);
  return { seed: Number(seed), picture: readFileSync(picture), status: rendered.status, frames: rendered.bytes / 64000,
    crc32: rendered.crc32 };
}

test('a link plays the same run on the page and, through embers-prepare --link, natively', async () => {
  const { page, problems } = await openPage(browser, '?seed=11');
  await playing(page);
  const drawing = await pngFromPage(page, 400, 300, `
    context.fillStyle = '#fff'; context.fillRect(0, 0, width, height);
    context.fillStyle = '#000'; context.font = 'bold 120px sans-serif'; context.fillText('Hi', 80, 200);`);
  const cases = [
    { name: 'sample', give: null, seed: 11 },
    { name: 'drawing', give: { name: 'drawing.png', mimeType: 'image/png', buffer: drawing }, seed: 77 },
    { name: 'flame', give: { name: 'flame.bmp', mimeType: 'image/bmp', buffer: readFileSync(path.join(root, 'samples/flame.bmp')) },
      seed: 0xffffffff },
  ];
  for (const c of cases) {
    if (c.give) {
      await page.setInputFiles('#picture', c.give);
      await waitOn(page, (n) => embers.picture?.name === n, c.give.name);
    }
    await page.fill('#seed', String(c.seed));
    await page.press('#seed', 'Enter');
    await playing(page);
    const link = await page.evaluate(() => embers.link());
    const { picture: shown } = await page.evaluate(async () => {
      const { picture } = await embers.current();
      return { picture: [...picture] };
    });
    const native = await nativeRunOfLink(link, c.name);
    assert.equal(native.seed, c.seed, c.name);

    const opened = await openPage(browser, new URL(link).hash);
    await playing(opened.page);
    const current = await opened.page.evaluate(async () => {
      const { picture, seed } = await embers.current();
      return { picture: [...picture], seed, run: await embers.render(picture, seed) };
    });
    assert.equal(current.seed, c.seed, c.name);
    assert.ok(Buffer.from(current.picture).equals(native.picture), `${c.name}: the page plays another picture than embers-prepare wrote`);
    assert.deepEqual(current.run, { status: 0, frames: native.frames, crc32: native.crc32 }, c.name);
    // The picture given plays the same run as the one the link gave.
    const given = await page.evaluate(([bytes, seed]) => embers.render(new Uint8Array(bytes), seed), [shown, c.seed]);
    assert.deepEqual(given, current.run, `${c.name}: the link's run is not the picture's`);
    assert.equal(await statusLine(opened.page), '');
    assert.match(await opened.page.title(), new RegExp(`seed ${c.seed}`));
    assert.deepEqual(opened.problems, []);
    await opened.page.close();
    console.log(`# ${c.name}: a link of ${link.length} bytes`);
    if (c.name === 'sample') assert.ok(link.length <= 2048, `the sample's link is ${link.length} bytes`);
  }
  assert.deepEqual(problems, []);
});

// Pictures of 4680 points placed to compress worst: scattered at random,
// and with 400 gaps of 128 or more (two bytes each) before the rest at
// random small gaps.
function worstPictures() {
  let state = 12345;
  const random = (n) => Math.floor(((state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32) * n);
  const scattered = new Set();
  while (scattered.size < 4680) scattered.add(random(64000));
  const wide = new Set();
  for (let place = 0; wide.size < 4680; place += 1 + (wide.size <= 400 ? 128 + random(8) : random(2))) wide.add(place);
  return Object.entries({ scattered, wide }).map(([name, places]) =>
    ({ name, bytes: bmp((row, column) => places.has(row * 320 + column)) }));
}

test('the link of any picture the effect takes is at most 16 KB', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  await playing(page);
  for (const { name, bytes } of [...worstPictures(), { name: 'block', bytes: fullPicture() }]) {
    await page.setInputFiles('#picture', { name: `${name}.bmp`, mimeType: 'image/bmp', buffer: bytes });
    await waitOn(page, (n) => embers.picture?.name === n, `${name}.bmp`);
    await page.fill('#seed', '4294967295');
    await page.press('#seed', 'Enter');
    await playing(page);
    const link = await page.evaluate(() => embers.link());
    assert.ok(link.length <= 16384, `${name}: ${link.length} bytes`);
    console.log(`# ${name}, 4680 points: a link of ${link.length} bytes`);
    const native = await nativeRunOfLink(link, name);
    const run = await page.evaluate(([b]) => embers.render(new Uint8Array(b), 4294967295), [[...bytes]]);
    assert.deepEqual({ status: native.status, frames: native.frames, crc32: native.crc32 }, run, name);
  }
  assert.deepEqual(problems, []);
});

test('a link cut, altered or of a later format gives one line and plays the sample', async () => {
  const { page } = await openPage(browser, '?seed=3');
  await playing(page);
  const link = await page.evaluate(() => embers.link());
  const fragment = new URL(link).hash.slice(1);
  const [, packed] = fragment.split('.');
  const flip = (text, at) => text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1);
  const cut = "this link's picture is cut short or altered";
  const nativeCut = 'its picture is cut short or altered';
  const cases = [
    { fragment: fragment.slice(0, fragment.length - 10), line: cut, native: nativeCut },
    { fragment: fragment.slice(0, 12), line: cut, native: nativeCut },
    { fragment: `1.${flip(packed, 40)}`, line: cut, native: nativeCut },
    { fragment: `1.${flip(packed, packed.length - 2)}`, line: cut, native: nativeCut },
    { fragment: `1.${packed}!`, line: cut, native: nativeCut },
    { fragment: `1.${packed}AAAA`, line: cut, native: nativeCut },
    { fragment: `0.${packed}`, line: cut, native: nativeCut },
    { fragment: 'hello', line: cut, native: nativeCut },
    { fragment: `2.${packed}`, line: 'this link is of a later format (2) than this page reads (1)',
      native: 'it is of a later format (2) than this embers-prepare reads (1)' },
  ];
  for (const c of cases) {
    const opened = await openPage(browser, `#${c.fragment}`);
    await playing(opened.page);
    assert.equal(await statusLine(opened.page), `embers: ${c.line}; the sample plays instead`, c.fragment.slice(0, 30));
    assert.equal(await opened.page.evaluate(() => embers.picture.name), 'embers.bmp');
    assert.deepEqual(opened.problems, []);
    await opened.page.close();
    const native = await runNative(embersPrepare, ['--link', `http://127.0.0.1/#${c.fragment}`, '-o', path.join(browser.scratch, 'cut.bmp')]);
    assert.equal(native.status, 1, c.fragment.slice(0, 30));
    assert.equal(native.stderr, `embers-prepare: cannot read the link: ${c.native}\n`);
  }
});

test('Copy link puts the link on the clipboard, and a link put in the address plays at once', async () => {
  const context = await browser.browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
  const page = await context.newPage();
  await page.goto(`${browser.origin}?seed=21`);
  await playing(page);
  await page.setInputFiles('#picture', { name: 'flame.bmp', mimeType: 'image/bmp', buffer: readFileSync(path.join(root, 'samples/flame.bmp')) });
  await waitOn(page, () => embers.picture?.name === 'flame.bmp' && embers.stats?.shown.length > 0);
  await page.click('#share');
  await waitOn(page, () => document.getElementById('status').textContent.startsWith('The link is copied'));
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await page.evaluate(() => embers.link()));
  assert.equal(page.url(), copied, 'the address does not hold the run');

  const { page: other } = await openPage(browser, '?seed=5');
  await playing(other);
  await other.evaluate((hash) => (location.hash = hash), new URL(copied).hash);
  await waitOn(other, () => embers.picture?.name === 'the linked picture' && embers.stats?.shown.length > 5);
  const current = await other.evaluate(async () => {
    const { picture, seed } = await embers.current();
    return { picture: [...picture], seed };
  });
  assert.equal(current.seed, 21);
  const given = await page.evaluate(() => [...embers.picture.bytes]);
  const run = (p, bytes) => p.evaluate(([b]) => embers.render(new Uint8Array(b), 21), [bytes]);
  assert.deepEqual(await run(other, current.picture), await run(page, given));
  await context.close();
});
