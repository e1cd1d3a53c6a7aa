// The page for every visitor: axe-core finds no serious or critical fault;
// every control is reached by Tab, named, readable and at least 44 px on a
// touch screen, and none lies over the picture; messages are in a live
// region; a dragged picture sees where it lands; a picture pasted plays;
// Fullscreen is offered only where the browser has it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openPage, root, start, waitOn } from './support.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

async function axeFaults(page) {
  await page.addScriptTag({ content: axeSource });
  const { violations } = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] }));
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('axe-core finds no serious or critical fault: playing, with a message, and with the keys shown', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  await waitOn(page, () => embers.stats?.shown.length > 10);
  assert.deepEqual(await axeFaults(page), [], 'playing');
  await page.setInputFiles('#picture', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('no picture') });
  await waitOn(page, () => !document.getElementById('console').hidden);
  assert.deepEqual(await axeFaults(page), [], 'with the program\'s message');
  await page.keyboard.press('?');
  assert.deepEqual(await axeFaults(page), [], 'with the keys shown');
  assert.deepEqual(problems, []);
  await page.close();
});

test('Tab reaches every control, each named, and the file control opens the file picker', async () => {
  const { page } = await openPage(browser, '?seed=1');
  const chosen = page.waitForEvent('filechooser');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  const reached = [];
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      return element === document.body ? null : { id: element.id, tag: element.tagName };
    });
    if (focused === null || reached.some((r) => r.id === focused.id)) break;
    reached.push(focused);
  }
  assert.deepEqual(reached.map((r) => r.id),
    ['open', 'polarity', 'style', 'replay', 'new-seed', 'pause', 'save', 'record-size', 'record-from', 'record-to', 'record-max-size',
      'save-gif', 'video-format', 'save-video', 'share', 'fullscreen', 'seed', 'show-keys']);
  const snapshot = await page.locator('#controls').ariaSnapshot();
  for (const name of ['Open a picture…', 'Replay', 'New seed', 'Pause', 'Save PNG', 'Save GIF', 'Save video', 'Copy link',
    'Fullscreen', 'Keys'])
    assert.ok(snapshot.includes(`button "${name}`), `${name} is not a named button:\n${snapshot}`);
  for (const name of ['Particles', 'Style', 'Size', 'From', 'To', 'Fit in', 'Video format', 'Seed']) assert.ok(snapshot.includes(`"${name}`), `${name} unnamed:\n${snapshot}`);
  await page.focus('#open');
  await page.keyboard.press('Enter');
  const chooser = await chosen;
  await chooser.setFiles({ name: 'stars.bmp', mimeType: 'image/bmp', buffer: readFileSync(path.join(root, 'samples/stars.bmp')) });
  await waitOn(page, () => embers.picture?.name === 'stars.bmp' && embers.stats?.shown.length > 0);
});

test('the controls lie outside the picture, at least 44 px on a touch screen', async () => {
  const cases = [
    { name: 'desktop', options: { viewport: { width: 960, height: 720 } }, least: 0 },
    { name: 'phone', options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }, least: 44 },
    { name: 'landscape phone', options: { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true }, least: 44 },
  ];
  for (const c of cases) {
    const context = await browser.browser.newContext(c.options);
    const page = await context.newPage();
    await page.goto(browser.origin + '?seed=1');
    await waitOn(page, () => embers.stats?.shown.length > 0);
    const boxes = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect().toJSON();
      return { picture: box(document.getElementById('screen')),
        controls: [...document.querySelectorAll('#controls button, #controls select, #controls input:not([hidden])')]
          .filter((e) => !e.hidden).map((e) => ({ id: e.id, ...box(e) })) };
    });
    for (const control of boxes.controls) {
      const overlaps = control.left < boxes.picture.right && control.right > boxes.picture.left &&
        control.top < boxes.picture.bottom && control.bottom > boxes.picture.top;
      assert.ok(!overlaps, `${c.name}: ${control.id} lies over the picture`);
      assert.ok(control.width >= c.least && control.height >= c.least,
        `${c.name}: ${control.id} is ${control.width} x ${control.height}`);
    }
    assert.ok(boxes.picture.width >= 0.9 * Math.min(c.options.viewport.width, 4 / 3 * (c.options.viewport.height - 300)),
      `${c.name}: the picture is ${boxes.picture.width} wide`);
    await context.close();
  }
});

test('a message reaches the live region; a dragged file sees its target; a pasted picture plays', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  assert.deepEqual(await page.evaluate(() => {
    const status = document.getElementById('status');
    return [status.getAttribute('role'), status.getAttribute('aria-live')];
  }), ['status', 'polite']);
  await page.setInputFiles('#picture', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('no picture') });
  await waitOn(page, () => document.getElementById('status').textContent.startsWith('This file'));

  const stars = [...readFileSync(path.join(root, 'samples/stars.bmp'))];
  assert.ok(!(await page.isVisible('#drop')));
  await page.evaluate(() => {
    window.transfer = new DataTransfer();
    window.transfer.items.add(new File(['x'], 'x.bmp'));
    document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: window.transfer, bubbles: true }));
  });
  assert.ok(await page.isVisible('#drop'), 'no drop target while a file is dragged over');
  assert.match(await page.textContent('#drop'), /Drop a picture/);
  await page.evaluate(() => document.body.dispatchEvent(new DragEvent('dragleave', { dataTransfer: window.transfer, bubbles: true })));
  assert.ok(!(await page.isVisible('#drop')), 'the drop target stays after the drag left');

  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'pasted.bmp', { type: 'image/bmp' }));
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, stars);
  await waitOn(page, () => embers.picture?.name === 'pasted.bmp' && embers.stats?.shown.length > 0);
  assert.deepEqual(problems, []);
});

test('Fullscreen is offered only where the browser has it', async () => {
  const context = await browser.browser.newContext();
  await context.addInitScript(() => {
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
    delete Element.prototype.requestFullscreen;
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(browser.origin + '?seed=1');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  assert.ok(!(await page.isVisible('#fullscreen')));
  await page.keyboard.press('f');
  assert.deepEqual(problems, []);
  await context.close();
  const { page: full } = await openPage(browser, '?seed=1');
  assert.ok(await full.isVisible('#fullscreen'));
});
