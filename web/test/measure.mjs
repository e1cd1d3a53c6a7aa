// The site's figures, measured here (printed, never asserted):
//   node web/test/measure.mjs
//   EMBERS_SITE_BEFORE=FOLDER node web/test/measure.mjs   (and another build beside)
// in headless Chromium: what the first load fetches before the first lit
// frame, gzipped, and what comes only on demand; the first lit frame at
// 100 ms round trip (the median of five fresh loads); the CPU that playing
// takes, every process of the browser over 10 s of the swirl (the median of
// three, in turns with the other build when one is given); the milliseconds
// per frame of each phase with 4680 particles (the best of three unpaced
// runs) and the time from giving the file picker a 4000 x 3000 photo-like
// PNG to its converted picture.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { fullPicture, openPage, pngFromPage, site, start } from './support.mjs';

const before = process.env.EMBERS_SITE_BEFORE && path.resolve(process.env.EMBERS_SITE_BEFORE);
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const gzipped = (folder, file) => gzipSync(readFileSync(path.join(folder, file)), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// The time of the first frame put on a canvas with a lit pixel, whichever
// build draws it.
function noteFirstLitFrame() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    if (window.firstLitMs === undefined && image.width === 320) {
      for (let i = 0; i < image.data.length; i += 4) {
        if (image.data[i] > 32) {
          window.firstLitMs = performance.now();
          break;
        }
      }
    }
    return put.call(this, image, ...rest);
  };
}

async function withSite(folder, work) {
  const server = await serve(folder);
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
  try {
    return await work(browser, `http://127.0.0.1:${server.address().port}/`);
  } finally {
    await browser.close();
    server.close();
  }
}

// First lit frame at a round trip of 100 ms, and the files fetched by then.
function firstLoad(folder) {
  return withSite(folder, async (browser, origin) => {
    const times = [];
    let fetched = [];
    for (let run = 0; run < 5; ++run) {
      const context = await browser.newContext({ serviceWorkers: 'block' });
      const page = await context.newPage();
      await page.addInitScript(noteFirstLitFrame);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions',
        { offline: false, latency: 100, downloadThroughput: -1, uploadThroughput: -1 });
      const requested = [];
      page.on('request', (request) => requested.push(new URL(request.url()).pathname.slice(1) || 'index.html'));
      await page.goto(origin + '?seed=1');
      await page.waitForFunction(() => window.firstLitMs !== undefined, null, { timeout: 60000, polling: 20 });
      times.push(await page.evaluate(() => window.firstLitMs));
      fetched = [...new Set(requested)];
      await context.close();
    }
    return { ms: median(times), runs: times, fetched };
  });
}

// The CPU, in % of one core, of every process of the browser over 10 s of
// the swirl, 3 s into it.
function playingCpu(folder) {
  return withSite(folder, async (browser, origin) => {
    const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
    await page.goto(origin + '?seed=1');
    await page.waitForTimeout(3000);
    const session = await browser.newBrowserCDPSession();
    const cpu = async () => (await session.send('SystemInfo.getProcessInfo')).processInfo
      .reduce((sum, process) => sum + process.cpuTime, 0);
    const start = await cpu();
    await page.waitForTimeout(10000);
    return ((await cpu()) - start) * 10;
  });
}

const load = await firstLoad(site);
const onFirstLoad = load.fetched.filter((file) => !file.startsWith('favicon'));
const loaded = onFirstLoad.reduce((sum, file) => sum + gzipped(site, file), 0);
const onDemand = readdirSync(site).filter((file) => !onFirstLoad.includes(file));
console.log(`first load, to the first lit frame: ${kb(loaded)} gzipped (${onFirstLoad.join(', ')})`);
// What the service worker fetches at the first visit is on its list; the
// rest it keeps once the page has fetched it.
const precached = readFileSync(path.join(site, 'sw.js'), 'utf8');
const atFirstUse = onDemand.filter((file) => file !== 'sw.js' && !precached.includes(`'${file}'`));
console.log(`on demand: ${kb(onDemand.reduce((sum, file) => sum + gzipped(site, file), 0))} gzipped ` +
  `(${onDemand.map((file) => `${file} ${kb(gzipped(site, file))}`).join(', ')}); the service worker keeps ` +
  (atFirstUse.length ? `them after the first visit, ${atFirstUse.join(', ')} once first used` : 'them all after the first visit'));
console.log(`first lit frame at 100 ms round trip: ${load.ms.toFixed(0)} ms after the page was asked for ` +
  `(runs: ${load.runs.map((ms) => ms.toFixed(0)).join(', ')})`);
if (before) {
  const old = await firstLoad(before);
  console.log(`  the other build: ${old.ms.toFixed(0)} ms (runs: ${old.runs.map((ms) => ms.toFixed(0)).join(', ')})`);
}

const cpu = { now: [], before: [] };
for (let turn = 0; turn < 3; ++turn) {
  cpu.now.push(await playingCpu(site));
  if (before) cpu.before.push(await playingCpu(before));
}
console.log(`CPU while playing: ${median(cpu.now).toFixed(1)} % of a core (runs: ${cpu.now.map((p) => p.toFixed(1)).join(', ')})`);
if (before) {
  console.log(`  the other build: ${median(cpu.before).toFixed(1)} % (runs: ${cpu.before.map((p) => p.toFixed(1)).join(', ')}); ` +
    `ratio ${(median(cpu.now) / median(cpu.before)).toFixed(2)}`);
}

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
