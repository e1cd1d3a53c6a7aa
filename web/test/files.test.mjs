// Files given to the page, by the file picker or dropped on it: a BMP the
// program takes plays, one it refuses shows its message exactly as written,
// a PNG is converted as embers-prepare converts it and plays, a file no
// conversion can use ends in one line; none freezes the page, and each new
// file replaces the run before it.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  bmp, embersPrepare, kBadPictureMessage, kTooManyPointsMessage, openPage, pngFromPage, root, runNative, start,
  waitOn,
} from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

const consoleText = (page) => page.evaluate(() => {
  const element = document.getElementById('console');
  return element.hidden ? null : element.textContent;
});

// The page still draws and answers: two animation frames come within a second.
async function answers(page) {
  const ms = await page.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
    setTimeout(() => resolve(Infinity), 1000);
  }));
  return ms < 1000;
}

function dropFile(page, name, bytes) {
  return page.evaluate(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, [...bytes]]);
}

const pick = (page, name, bytes) => page.setInputFiles('#picture', { name, mimeType: 'application/octet-stream', buffer: bytes });

// A PNG whose header claims 100000 x 100000 pixels (and holds no more).
function pngBombHeader() {
  const header = Buffer.from('89504e470d0a1a0a0000000d49484452000186a0000186a008060000000000000000', 'hex');
  return header;
}

test('a refused picture or one no conversion can use ends in its one line, by picker or dropped', async () => {
  const { page, problems } = await openPage(browser, '?seed=3');
  const cases = [
    { name: 'notes.txt', bytes: Buffer.from('not a picture\n'), line: kBadPictureMessage },
    { name: 'empty.bmp', bytes: Buffer.alloc(0), line: kBadPictureMessage },
    { name: 'wide.bmp', bytes: (() => { const b = bmp(() => false); b.writeInt32LE(640, 18); return b; })(),
      line: kBadPictureMessage },
    { name: 'crowded.bmp', bytes: bmp((row, column) => row * 320 + column < 4681), line: kTooManyPointsMessage },
    { name: 'broken.png', bytes: Buffer.from('89504e470d0a1a0a', 'hex'),
      line: "embers: cannot read 'broken.png': not a PNG picture this browser can decode" },
    { name: 'bomb.png', bytes: pngBombHeader(),
      line: "embers: cannot read 'bomb.png': the picture is 100000x100000 pixels, more than can be decoded " +
        '(at most 67108864 pixels, 65536 a side)' },
    { name: 'blank.png', bytes: await pngFromPage(page, 64, 48, "context.fillStyle = '#fff'; context.fillRect(0, 0, width, height);"),
      line: null },  // a picture without any particle: the conversion's own line
  ];
  for (const give of [pick, dropFile]) {
    for (const c of cases) {
      // What the console said before goes, so that only the new file's line counts.
      await page.evaluate(() => (document.getElementById('console').textContent = ''));
      await give(page, c.name, c.bytes);
      const text = await waitOn(page, () => {
        const element = document.getElementById('console');
        return !element.hidden && element.textContent;
      }).then((handle) => handle.jsonValue());
      if (c.line !== null) assert.equal(text, c.line, `${give.name} ${c.name}`);
      else assert.match(text, /^embers: cannot read 'blank\.png': [^\n]+$/, `${give.name} ${c.name}`);
      if (!text.startsWith('embers: ')) await waitOn(page, () => embers.stats.status === 1);
      assert.ok(await answers(page), `${give.name} ${c.name}: the page stopped drawing`);
    }
  }
  assert.deepEqual(problems, []);
});

test('a PNG is converted as embers-prepare converts it, and plays', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  const pictures = {
    // A drawing: a ring and a bar, dark on light.
    'drawing.png': await pngFromPage(page, 400, 300, `
      context.fillStyle = '#fff'; context.fillRect(0, 0, width, height);
      context.strokeStyle = '#000'; context.lineWidth = 30;
      context.beginPath(); context.arc(200, 150, 100, 0, 2 * Math.PI); context.stroke();
      context.fillStyle = '#000'; context.fillRect(40, 260, 320, 20);`),
    // Many tones: stippled.
    'gradient.png': await pngFromPage(page, 320, 240, `
      const g = context.createRadialGradient(160, 120, 10, 160, 120, 160);
      g.addColorStop(0, '#000'); g.addColorStop(1, '#fff');
      context.fillStyle = g; context.fillRect(0, 0, width, height);`),
  };
  for (const [name, bytes] of Object.entries(pictures)) {
    const png = path.join(browser.scratch, name), converted = path.join(browser.scratch, name + '.bmp');
    writeFileSync(png, bytes);
    const prepared = await runNative(embersPrepare, [png, '-o', converted]);
    assert.equal(prepared.status, 0, prepared.stderr);
    await pick(page, name, bytes);
    await waitOn(page, (n) => embers.picture?.name === n && embers.stats?.shown.length > 10, name);
    const playing = await page.evaluate(() => [...embers.picture.bytes]);
    assert.ok(Buffer.from(playing).equals(readFileSync(converted)), `${name}: not embers-prepare's picture`);
    assert.equal(await consoleText(page), null);
  }
  assert.deepEqual(problems, []);
});

test('each new file replaces the run before it', async () => {
  const { page, problems } = await openPage(browser, '?seed=7');
  await waitOn(page, () => embers.stats?.shown.length > 5);
  const flame = readFileSync(path.join(root, 'samples/flame.bmp'));
  const stars = readFileSync(path.join(root, 'samples/stars.bmp'));
  // The sample's run, then flame.bmp's, replaced at once by stars.bmp.
  await page.evaluate(() => (window.replaced = [embers.stats]));
  await pick(page, 'flame.bmp', flame);
  await pick(page, 'stars.bmp', stars);
  await waitOn(page, () => embers.picture?.name === 'stars.bmp' && embers.stats?.shown.length > 20);
  await page.evaluate(() => window.replaced.push(embers.stats));
  // A refused file replaces the stars' run in turn.
  await pick(page, 'notes.txt', Buffer.from('no picture'));
  await waitOn(page, (m) => document.getElementById('console').textContent === m, kBadPictureMessage);
  const counts = () => page.evaluate(() => window.replaced.map((stats) => stats.shown.length));
  const before = await counts();
  await page.waitForTimeout(500);
  assert.deepEqual(await counts(), before, 'a replaced run still draws');
  assert.deepEqual(problems, []);
});

test('an SVG is drawn by the browser and converted, and plays', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  const svg = readFileSync(path.join(root, 'samples/src/flame.svg'));
  await pick(page, 'flame.svg', svg);
  await waitOn(page, () => embers.picture?.name === 'flame.svg' && embers.stats?.shown.length > 10);
  const run = await page.evaluate(() => embers.render(embers.picture.bytes, 5));
  assert.equal(run.status, 0);
  assert.equal(await consoleText(page), null);
  // Drawn by another renderer than embers-prepare's, the flame keeps about
  // as many particles.
  const count = (bytes) => bytes.subarray(bytes.readUInt32LE(10)).filter((b) => b === 0).length;
  const mine = count(Buffer.from(await page.evaluate(() => [...embers.picture.bytes])));
  const converted = path.join(browser.scratch, 'flame.bmp');
  const prepared = await runNative(embersPrepare, [path.join(root, 'samples/src/flame.svg'), '-o', converted]);
  assert.equal(prepared.status, 0, prepared.stderr);
  const theirs = count(readFileSync(converted));
  assert.ok(Math.abs(mine - theirs) <= 0.05 * theirs, `${mine} particles against embers-prepare's ${theirs}`);
  assert.deepEqual(problems, []);
});

test('a picture whose shape cannot be told is usable through the choices on the page', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  // Dark but for a light band and a light disc: the border is too mixed.
  const mixed = await pngFromPage(page, 640, 480, `
    context.fillStyle = '#fff'; context.fillRect(0, 0, width, height);
    context.fillStyle = '#000'; context.fillRect(0, 0, 640, 420);
    context.fillStyle = '#fff'; context.beginPath(); context.arc(320, 150, 80, 0, 2 * Math.PI); context.fill();`);
  await pick(page, 'mixed.png', mixed);
  const line = await waitOn(page, () => document.getElementById('status').textContent.startsWith('embers: ') &&
    document.getElementById('status').textContent).then((handle) => handle.jsonValue());
  assert.match(line, /^embers: cannot read 'mixed\.png': cannot tell the shape from the background: the border is [0-9]+% dark; choose Particles: light pixels or dark pixels$/);
  assert.doesNotMatch(line, /--/);
  const cases = [{ polarity: '2', style: '0' }, { polarity: '1', style: '0' }, { polarity: '1', style: '1' }];
  const particles = [];
  for (const { polarity, style } of cases) {
    await page.evaluate(() => (window.before = embers.stats));
    await page.selectOption('#polarity', polarity);
    await page.selectOption('#style', style);
    await waitOn(page, () => embers.picture?.name === 'mixed.png' && embers.stats !== window.before && embers.stats?.shown.length > 5);
    // The same picture embers-prepare makes with the same choices.
    const png = path.join(browser.scratch, 'mixed.png'), converted = path.join(browser.scratch, 'mixed.bmp');
    writeFileSync(png, mixed);
    const args = [png, '-o', converted, polarity === '2' ? '--invert' : '--no-invert', '--style', ['auto', 'outline'][Number(style)]];
    const prepared = await runNative(embersPrepare, args);
    assert.equal(prepared.status, 0, prepared.stderr);
    const playing = Buffer.from(await page.evaluate(() => [...embers.picture.bytes]));
    assert.ok(playing.equals(readFileSync(converted)), `not the picture of embers-prepare ${args.slice(3).join(' ')}`);
    particles.push(playing.toString('base64'));
  }
  assert.equal(new Set(particles).size, cases.length, 'a choice made no difference');

  // A white picture has no dark pixel: the page says what to choose.
  await page.selectOption('#polarity', '0');
  await pick(page, 'white.png', await pngFromPage(page, 64, 48, "context.fillStyle = '#fff'; context.fillRect(0, 0, width, height);"));
  await waitOn(page, () => document.getElementById('status').textContent.startsWith("embers: cannot read 'white.png'"));
  assert.doesNotMatch(await page.textContent('#status'), /--/);
  assert.deepEqual(problems, []);
});

test('a file that cannot be read gives one line', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  // A file chosen, then changed on disk before the page reads it.
  const file = path.join(browser.scratch, 'changing.png');
  writeFileSync(file, await pngFromPage(page, 64, 48, "context.fillRect(0, 0, 20, 20);"));
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'elsewhere';
    document.body.append(input);
  });
  await page.setInputFiles('#elsewhere', file);
  writeFileSync(file, 'changed since');
  await page.evaluate(() => embers.open(document.getElementById('elsewhere').files[0]));
  await waitOn(page, () => document.getElementById('status').textContent.startsWith("embers: cannot read 'changing.png'"));
  assert.equal(await page.textContent('#status'),
    "embers: cannot read 'changing.png': the file could not be read (it changed or went away after it was chosen)");
  assert.ok(await answers(page));
  assert.deepEqual(problems, []);
});

test('a choice on the page converts the picture given again, but never restarts a BMP that plays as it is', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  await waitOn(page, () => embers.stats?.shown.length > 0);
  await pick(page, 'stars.bmp', readFileSync(path.join(root, 'samples/stars.bmp')));
  await waitOn(page, () => embers.picture?.name === 'stars.bmp' && embers.stats?.shown.length > 10);
  await page.evaluate(() => (window.before = embers.stats));
  await page.selectOption('#style', '3');
  await page.waitForTimeout(500);
  assert.ok(await page.evaluate(() => embers.stats === window.before), 'the BMP\'s run was restarted');
  assert.deepEqual(problems, []);
});
