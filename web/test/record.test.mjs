// embers.record: a GIF has the bytes of embers-render's with the same
// options (size, fps, loop, from and to, and a size budget), for several
// pictures and seeds; a WebM and an MP4 that ffmpeg decodes hold every
// frame of the run's timeline and last as long as the run, and a video
// within a budget fits it; options it cannot take are refused with a line
// saying why, and a budget nothing reaches with embers-render's line.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { bmp, embersRender, fullPicture, openPage, root, runNative, start } from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

const sample = readFileSync(path.join(root, 'samples/embers.bmp'));
const ring = bmp((row, column) => Math.abs(Math.hypot(row - 100, (column - 160) * 0.83) - 60) < 2);

// The page's recording: its length and SHA-256 (a GIF of 20 MB is slow to
// hand over whole), its bytes when small, or its error's message.
const recordOnPage = (page, bytes, seed, options, whole = false) =>
  page.evaluate(async ([bytes, seed, options, whole]) => {
    try {
      const made = await embers.record(new Uint8Array(bytes), seed, options);
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', made));
      return { length: made.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''),
        bytes: whole ? Array.from(made) : undefined };
    } catch (error) {
      return { error: error.message };
    }
  }, [[...bytes], seed, options, whole]);

const gifCases = [
  { name: 'the sample', bytes: sample, seed: 1, options: {}, args: [] },
  { name: 'the sample', bytes: sample, seed: 0xffffffff, options: { size: '320x200' }, args: ['--size', '320x200'] },
  { name: 'a ring', bytes: ring, seed: 4242, options: { size: '640x480', fps: 20 }, args: ['--size', '640x480', '--fps', '20'] },
  { name: '4680 points', bytes: fullPicture(), seed: 7, options: { loop: 3 }, args: ['--loop', '3'] },
  { name: 'the sample', bytes: sample, seed: 9, options: { from: 'return' }, args: ['--from', 'return'] },
  { name: 'a ring', bytes: ring, seed: 2, options: { from: '3.25', to: 'fade', size: '960x720' },
    args: ['--from', '3.25', '--to', 'fade', '--size', '960x720'] },
  { name: 'the sample', bytes: sample, seed: 11, options: { to: 'scatter', fps: 12.5 }, args: ['--to', 'scatter', '--fps', '12.5'] },
];

test('Save GIF gives the bytes of embers-render -o x.gif with the same options', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  for (const c of gifCases) {
    const picture = path.join(browser.scratch, 'picture.bmp');
    const gif = path.join(browser.scratch, 'native.gif');
    writeFileSync(picture, c.bytes);
    const native = await runNative(embersRender, [picture, '--seed', String(c.seed), '-q', ...c.args, '-o', gif]);
    assert.equal(native.status, 0, native.stderr);
    const web = await recordOnPage(page, c.bytes, c.seed, { format: 'gif', ...c.options });
    const expected = readFileSync(gif);
    assert.equal(web.error, undefined, `${c.name}, seed ${c.seed}`);
    assert.equal(web.length, expected.length, `${c.name}, seed ${c.seed}: length`);
    assert.equal(web.sha256, createHash('sha256').update(expected).digest('hex'), `${c.name}, seed ${c.seed}: bytes`);
  }
  assert.deepEqual(problems, []);
});

// Short stretches, so that each budget's estimate and tries are quick; each
// budget gives up something else.
const budgetCases = [
  { name: 'the sample, lossy between two steps', bytes: sample, seed: 1, maxSize: '300k', args: [] },
  { name: '4680 points, smaller and fewer frames a second', bytes: fullPicture(), seed: 7, maxSize: 80000,
    options: { size: '640x480' }, args: ['--size', '640x480'] },
  { name: 'a ring, a budget in 1024s', bytes: ring, seed: 2, maxSize: '0.14MiB', args: [] },
];

test('Save GIF within a budget gives the bytes of embers-render --max-size, and a budget nothing reaches its line', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  const stretch = { from: '29', to: '31' };
  const stretchArgs = ['--from', '29', '--to', '31'];
  for (const c of budgetCases) {
    const picture = path.join(browser.scratch, 'picture.bmp');
    const gif = path.join(browser.scratch, 'native.gif');
    writeFileSync(picture, c.bytes);
    const native = await runNative(embersRender, [picture, '--seed', String(c.seed), ...stretchArgs, ...c.args,
      '--max-size', String(c.maxSize), '-o', gif]);
    assert.equal(native.status, 0, native.stderr);
    const chosen = /^embers-render: (.*lossy \d+: .* MB)$/m.exec(native.stderr)?.[1];
    assert.ok(chosen, native.stderr);
    const web = await page.evaluate(async ([bytes, seed, options]) => {
      let chosen;
      const made = await embers.record(new Uint8Array(bytes), seed, options, { chosen: (line) => (chosen = line) });
      return { bytes: Array.from(made), chosen };
    }, [[...c.bytes], c.seed, { format: 'gif', ...stretch, ...c.options, maxSize: c.maxSize }]);
    assert.ok(Buffer.from(web.bytes).equals(readFileSync(gif)), `${c.name}: the bytes of embers-render's (${chosen})`);
    assert.equal(web.chosen, chosen, c.name);
  }

  const picture = path.join(browser.scratch, 'full.bmp');
  writeFileSync(picture, fullPicture());
  const native = await runNative(embersRender, [picture, '--seed', '7', ...stretchArgs, '--size', '640x480',
    '--max-size', '20k', '-o', path.join(browser.scratch, 'none.gif')]);
  assert.equal(native.status, 1, native.stderr);
  const line = /^embers-render: (no recording .*); nothing was written to/m.exec(native.stderr)?.[1];
  assert.ok(line, native.stderr);
  const web = await recordOnPage(page, fullPicture(), 7, { ...stretch, size: '640x480', maxSize: '20k' });
  assert.equal(web.error, line);
  assert.deepEqual(problems, []);
});

const refusals = [
  [{ size: '400x200' }, /size takes 320x200 .* not 400x200/],
  [{ size: 'big' }, /not big/],
  [{ format: 'avi' }, /unknown format 'avi'/],
  [{ fps: 51 }, /fps must be above 0 and at most 50 for gif/],
  [{ fps: 0 }, /fps must be above 0/],
  [{ format: 'webm', loop: 2 }, /loop is for gif/],
  [{ format: 'webm', size: '324x243' }, /even width and height/],
  [{ shout: true }, /does not record with shout/],
  [{ from: 'later' }, /invalid from time 'later'/],
  [{ to: '-1' }, /invalid to time '-1'/],
  [{ to: '999' }, /to takes a time within the run, which ends at \d+\.\d{3} s, not 999/],
  [{ from: 'fade', to: 'return' }, /from \(\d+\.\d{3} s\) must come before to/],
  [{ maxSize: 'big' }, /invalid maxSize 'big' \(bytes, such as 10M, 9.5MiB or 500k\)/],
  [{ maxSize: 0 }, /invalid maxSize '0'/],
  [{ maxSize: '10 MB' }, /invalid maxSize '10 MB'/],
];

test('options a recording cannot take are refused with a line saying why, and a picture the effect refuses too', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  for (const [options, message] of refusals) {
    const web = await recordOnPage(page, sample, 1, options);
    assert.match(web.error ?? '', message, JSON.stringify(options));
  }
  const notAPicture = await recordOnPage(page, Buffer.from('not a picture\n'), 1, {});
  assert.match(notAPicture.error ?? '', /not one the effect plays/);
  assert.deepEqual(problems, []);
});

function probe(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries',
    'stream=codec_name,width,height,nb_read_frames:format=duration', '-of', 'json', file]);
  const { streams: [stream], format } = JSON.parse(out);
  return { codec: stream.codec_name, width: stream.width, height: stream.height,
    frames: Number(stream.nb_read_frames), duration: Number(format.duration) };
}

test('Save video gives a WebM and an MP4 that ffmpeg decodes, every frame of the timeline, as long as the run', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  for (const [format, options, args] of [['webm', {}, []], ['mp4', { size: '320x240', fps: 30, from: 'return' }, ['--from', 'return']]]) {
    const fps = options.fps ?? 70;
    // The timeline's frames at that rate: those of embers-render's video.
    const native = await runNative(embersRender, [path.join(root, 'samples/embers.bmp'), '--seed', '3', '-q',
      '--format', 'rgb24', '--fps', String(fps), ...args, '-o', '-']);
    const frames = native.bytes / 192000;
    const web = await recordOnPage(page, sample, 3, { format, ...options }, true);
    assert.equal(web.error, undefined, format);
    const file = path.join(browser.scratch, `run.${format}`);
    writeFileSync(file, Buffer.from(web.bytes));
    const got = probe(file);
    assert.equal(got.frames, frames, `${format}: ${JSON.stringify(got)}`);
    assert.ok(Math.abs(got.duration - frames / fps) < 1.5 / fps, `${format}: ${got.duration} s against ${frames / fps}`);
    const [width, height] = (options.size ?? '640x480').split('x').map(Number);
    assert.deepEqual([got.width, got.height], [width, height], format);
  }
  assert.deepEqual(problems, []);
});

test('Save video within a budget fits it, every frame of the stretch that ffmpeg decodes', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  const maxSize = 60000;
  const web = await page.evaluate(async ([bytes, options]) => {
    let chosen, share = 0;
    const made = await embers.record(new Uint8Array(bytes), 3, options,
      { chosen: (line) => (chosen = line), progress: (value) => (share = value) });
    return { bytes: Array.from(made), chosen, share };
  }, [[...sample], { format: 'webm', size: '320x240', fps: 30, from: '29', to: '31', maxSize }]);
  assert.ok(web.bytes.length <= maxSize, `${web.bytes.length} bytes`);
  assert.equal(web.share, 1, 'the progress ends whole, also for a stretch that ends before the run');
  assert.match(web.chosen, /^\d+ kbit\/s: 0\.\d MB$/);
  const file = path.join(browser.scratch, 'budget.webm');
  writeFileSync(file, Buffer.from(web.bytes));
  assert.equal(probe(file).frames, 60);
  // Under the least bitrate no try is made; a try the browser's encoder
  // cannot bring down to its bitrate is the smallest it can make.
  const unreachable = [
    [1000, /^no recording of this run fits in 1000 bytes; the smallest it can make is about 0\.0 MB \(20 kbit\/s\)$/],
    [6000, /^no recording of this run fits in 6000 bytes; the smallest it can make is about \d+\.\d MB \(23 kbit\/s\)$/],
  ];
  for (const [maxSize, line] of unreachable) {
    const none = await recordOnPage(page, sample, 3, { format: 'webm', from: '29', to: '31', maxSize });
    assert.match(none.error ?? '', line);
  }
  assert.deepEqual(problems, []);
});

test('the Save GIF button downloads the run that plays, with progress; Cancel stops a recording with one line', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  const gif = path.join(browser.scratch, 'native-5.gif');
  const native = await runNative(embersRender, [path.join(root, 'samples/embers.bmp'), '--seed', '5', '-q', '-o', gif]);
  assert.equal(native.status, 0, native.stderr);
  const downloaded = page.waitForEvent('download');
  await page.click('#save-gif');
  await page.waitForFunction(() => document.getElementById('record-progress').value > 0, null, { polling: 50 });
  const download = await downloaded;
  assert.match(download.suggestedFilename(), /^embers-\d{8}-\d{6}\.gif$/);
  const saved = path.join(browser.scratch, 'saved.gif');
  await download.saveAs(saved);
  assert.ok(readFileSync(saved).equals(readFileSync(gif)), 'the saved GIF is embers-render --seed 5 -o x.gif');
  assert.ok(await page.locator('#record-progress').isHidden());

  await page.click('#save-video');
  await page.click('#record-cancel');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'The recording is cancelled.');
  assert.ok(await page.locator('#record-cancel').isHidden());
  assert.deepEqual(problems, []);
});

test('Fit in records the run that plays within the budget chosen, and says what it chose', async () => {
  const { page, problems } = await openPage(browser, '?seed=5');
  const gif = path.join(browser.scratch, 'native-fade.gif');
  const native = await runNative(embersRender, [path.join(root, 'samples/embers.bmp'), '--seed', '5', '--from', 'fade',
    '--max-size', '8M', '-o', gif]);
  assert.equal(native.status, 0, native.stderr);
  const chosen = /^embers-render: (.* MB)$/m.exec(native.stderr)?.[1];
  await page.selectOption('#record-from', 'fade');
  await page.selectOption('#record-max-size', { label: '8 MB' });
  const downloaded = page.waitForEvent('download');
  await page.click('#save-gif');
  const saved = path.join(browser.scratch, 'saved-fade.gif');
  await (await downloaded).saveAs(saved);
  assert.ok(readFileSync(saved).equals(readFileSync(gif)), 'the saved GIF is embers-render --from fade --max-size 8M');
  assert.equal(await page.textContent('#status'), `Saved the GIF: ${chosen}.`);
  assert.deepEqual(problems, []);
});
