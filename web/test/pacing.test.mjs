// The sample plays on load, paced on the VGA's 70.086 Hz timeline: no frame
// is drawn before its time nor once its successor is due, and the frames
// drawn keep up with the clock; the canvas glows; Space pauses (once
// however long it is held); N plays again, R with a new seed; the title
// names the picture and the seed; with reduced motion the first frame
// waits for Play; the seed is in the address and settable; the frame on
// screen is saved as a PNG.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { kVgaHz, openPage, start, waitOn } from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

const kStretchMs = 8000;  // of the swirl, which lasts 12.8 s

const stats = (page) => page.evaluate(() => ({ shown: embers.stats.shown, nowMs: embers.stats.nowMs }));

// Pixels of the canvas brighter than the darkest reds.
const litPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0;
  for (let i = 0; i < data.length; i += 4) lit += data[i] > 32 ? 1 : 0;
  return lit;
});

test('a paced stretch is never ahead of 70.086 Hz and keeps up within 2 %, and the canvas glows', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  await waitOn(page, () => embers.stats.nowMs >= 2000);
  const lit = await litPixels(page);
  assert.ok(lit > 1000, `${lit} lit pixels 2 s in`);

  await waitOn(page, (ms) => embers.stats.nowMs >= ms, kStretchMs);
  const { shown, nowMs } = await stats(page);
  const early = shown.filter((f) => f.shownMs < f.dueMs);
  assert.deepEqual(early, [], 'frames drawn before their time');
  const offTimeline = shown.filter((f) => Math.abs(f.dueMs - (f.frame * 1000) / kVgaHz) > 1e-6);
  assert.deepEqual(offTimeline, [], 'frames whose time is not on the 70.086 Hz timeline');
  assert.ok(shown.every((f, i) => i === 0 || f.frame > shown[i - 1].frame), 'frames drawn out of order');
  // A frame is drawn only while it is the newest due (a millisecond allowed
  // for drawing it); the swirl has no pauses, so its successor is due one
  // refresh after it.
  const stale = shown.filter((f) => f.shownMs >= ((f.frame + 1) * 1000) / kVgaHz + 1);
  assert.ok(stale.length <= shown.length / 100, `${stale.length} of ${shown.length} frames drawn when their successor was due`);
  const due = Math.floor((nowMs / 1000) * kVgaHz);  // the newest frame due by now
  const newest = shown.at(-1).frame;
  assert.ok(newest >= 0.98 * due, `frame ${newest} on screen at ${nowMs.toFixed(0)} ms, when frame ${due} is due`);
  const late = shown.map((f) => f.shownMs - f.dueMs).sort((a, b) => a - b);
  console.log(`# ${shown.length} frames drawn in ${nowMs.toFixed(0)} ms, newest ${newest} of ${due} due; ` +
    `lateness median ${late[late.length >> 1].toFixed(1)} ms, worst ${late.at(-1).toFixed(1)} ms`);
  assert.deepEqual(problems, []);
});

test('Space pauses the run and its clock, and resumes them', async () => {
  const { page } = await openPage(browser, '?seed=2');
  await waitOn(page, () => embers.stats?.shown.length > 10);
  await page.keyboard.press(' ');
  const paused = await stats(page);
  await page.waitForTimeout(400);
  const later = await stats(page);
  assert.ok(later.nowMs - paused.nowMs < 50, `the clock went on by ${later.nowMs - paused.nowMs} ms`);
  assert.ok(later.shown.length - paused.shown.length <= 1, 'frames drawn while paused');
  await page.keyboard.press(' ');
  await waitOn(page, (n) => embers.stats.shown.length > n + 10, later.shown.length);
});

test('Space held down pauses once, and resumes once it is pressed again', async () => {
  const { page } = await openPage(browser, '?seed=2');
  await waitOn(page, () => embers.stats?.shown.length > 10);
  for (let i = 0; i < 8; ++i) await page.keyboard.down(' ');  // the key repeating
  await page.keyboard.up(' ');
  assert.equal(await page.textContent('#pause'), 'Play');
  const paused = await stats(page);
  await page.waitForTimeout(300);
  assert.ok((await stats(page)).nowMs - paused.nowMs < 50, 'the run went on');
  await page.keyboard.press(' ');
  assert.equal(await page.textContent('#pause'), 'Pause');
});

test('N plays again with the same seed, R with a new one; the title names both', async () => {
  const { page } = await openPage(browser, '?seed=6');
  await waitOn(page, () => embers.stats?.shown.length > 10);
  assert.equal(await page.title(), 'embers: embers.bmp, seed 6');
  const cases = [{ key: 'n', sameSeed: true }, { key: 'N', sameSeed: true }, { key: 'r', sameSeed: false }];
  for (const { key, sameSeed } of cases) {
    const before = { seed: await page.inputValue('#seed') };
    await page.evaluate(() => (window.before = embers.stats));
    await page.keyboard.press(key);
    await waitOn(page, () => embers.stats !== window.before && embers.stats.shown.length > 0);
    const seed = await page.inputValue('#seed');
    assert.equal(seed === before.seed, sameSeed, `${key}: seed ${before.seed} then ${seed}`);
    assert.equal(new URL(page.url()).searchParams.get('seed'), seed, key);
    assert.equal(await page.title(), `embers: embers.bmp, seed ${seed}`, key);
  }
});

test('with reduced motion the first frame stays until Play', async () => {
  const context = await browser.browser.newContext({ reducedMotion: 'reduce', viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  await page.goto(browser.origin + '?seed=4');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  await page.waitForTimeout(500);
  const still = await stats(page);
  assert.deepEqual(still.shown.map((f) => f.frame), [0]);
  assert.equal(still.nowMs, 0);
  assert.equal(await page.textContent('#pause'), 'Play');
  await page.click('#pause');
  await waitOn(page, () => embers.stats.shown.length > 10);
  await context.close();
});

test('? shows the keys, and Escape closes them', async () => {
  const { page } = await openPage(browser, '?seed=2');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  await page.keyboard.press('?');
  assert.ok(await page.isVisible('#keys'));
  const keys = await page.textContent('#keys');
  for (const key of ['Space', 'N', 'R', 'F', '?']) assert.match(keys, new RegExp(`\\${key === '?' ? '?' : key}`));
  await page.keyboard.press('Escape');
  assert.ok(!(await page.isVisible('#keys')));
});

test('the seed is in the address, shown, and settable', async () => {
  const { page } = await openPage(browser);
  const seed = new URL(page.url()).searchParams.get('seed');
  assert.match(seed, /^[0-9]+$/);
  assert.ok(Number(seed) < 65536, 'the clock\'s seed is its low 16 bits');
  assert.equal(await page.inputValue('#seed'), seed);
  await waitOn(page, () => embers.stats?.shown.length > 0);
  await page.evaluate(() => (window.before = embers.stats));
  await page.fill('#seed', '4242');
  await page.press('#seed', 'Enter');
  await waitOn(page, () => embers.stats !== window.before && embers.stats.shown.length > 0);
  assert.equal(new URL(page.url()).searchParams.get('seed'), '4242');
  for (const refused of ['-1', '0x10', '4294967296', 'seed']) {
    await page.fill('#seed', refused);
    await page.press('#seed', 'Enter');
    assert.equal(await page.inputValue('#seed'), '4242', `${refused} taken`);
  }
});

test('the frame on screen is saved as a PNG of 1600 x 1200, each of its pixels 5 x 6 copies', async () => {
  // With reduced motion the first frame stays on screen until Play.
  const context = await browser.browser.newContext({ reducedMotion: 'reduce', viewport: { width: 960, height: 720 } });
  const page = await context.newPage();
  await page.goto(browser.origin + '?seed=1');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  const frameOnScreen = async () => Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
  }));
  const onScreen = await frameOnScreen();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  assert.ok(onScreen.equals(await frameOnScreen()), 'the still frame stays');
  const colours = new Set();
  for (let i = 0; i < onScreen.length; i += 4) colours.add(onScreen.readUInt32BE(i));
  assert.ok(colours.size > 1, 'the frame shows more than one colour');
  assert.match(download.suggestedFilename(), /^embers-[0-9]{8}-[0-9]{6}\.png$/);
  const png = readFileSync(await download.path());
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1600, 1200]);
  // Decoded by the browser: every pixel is the frame's pixel under it.
  const saved = Buffer.from(await page.evaluate(async (bytes) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]));
    const canvas = new OffscreenCanvas(1600, 1200);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return Array.from(context.getImageData(0, 0, 1600, 1200).data);
  }, [...png]));
  let wrong = 0;
  for (let y = 0; y < 1200; ++y)
    for (let x = 0; x < 1600; ++x)
      if (saved.readUInt32BE((y * 1600 + x) * 4) !== onScreen.readUInt32BE((Math.floor(y / 6) * 320 + Math.floor(x / 5)) * 4)) ++wrong;
  assert.equal(wrong, 0);
  await context.close();
});
