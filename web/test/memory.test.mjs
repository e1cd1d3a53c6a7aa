// Hundreds of replays and seed changes leave memory flat: each replaced run
// lets its instance and its memory go, so that afterwards a picture still
// plays and the page holds less than 30 MB more than before.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openPage, root, start, waitOn } from './support.mjs';

let browser;
before(async () => (browser = await start()));
after(() => browser?.stop());

// What the page holds, in MB, after a full garbage collection: its
// JavaScript, its WebAssembly memories and its document, as the browser
// measures them (measureUserAgentSpecificMemory; the site is cross-origin
// isolated), and the renderer process's resident memory beside.
async function memory(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const held = await page.evaluate(async () => (await performance.measureUserAgentSpecificMemory()).bytes / 2 ** 20);
  const browserSession = await page.context().browser().newBrowserCDPSession();
  const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
  await browserSession.detach();
  let resident = 0;
  for (const { type, id } of processInfo) {
    if (type === 'renderer') resident += Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${id}/status`, 'utf8'))[1]) / 1024;
  }
  return { held, resident };
}

test('500 replays and seed changes, then a picture plays, with the page\'s memory grown by under 30 MB', async () => {
  const { page, problems } = await openPage(browser, '?seed=1');
  const cdp = await page.context().newCDPSession(page);
  await waitOn(page, () => embers.stats?.shown.length > 0);
  // A first round brings the page to its working size.
  const replayAndWait = (times) => page.evaluate(async (times) => {
    for (let i = 0; i < times; ++i) {
      const before = embers.stats;
      if (i % 2 === 0) {
        document.getElementById('replay').click();
      } else {
        const seed = document.getElementById('seed');
        seed.value = String(1000 + i);
        seed.dispatchEvent(new Event('change'));
      }
      const deadline = performance.now() + 10000;
      while (embers.stats === before || embers.stats.shown.length === 0) {
        if (performance.now() > deadline) throw new Error(`replay ${i} did not start`);
        await new Promise((r) => setTimeout(r, 1));
      }
    }
  }, times);
  await replayAndWait(20);
  const first = await memory(page, cdp);
  await replayAndWait(500);
  const last = await memory(page, cdp);
  const grown = last.held - first.held;
  console.log(`# over 500 replays and seed changes the page's memory went from ${first.held.toFixed(1)} MB to ` +
    `${last.held.toFixed(1)} MB, the renderer's resident memory from ${first.resident.toFixed(0)} MB to ${last.resident.toFixed(0)} MB`);
  const stars = readFileSync(path.join(root, 'samples/stars.bmp'));
  await page.setInputFiles('#picture', { name: 'stars.bmp', mimeType: 'image/bmp', buffer: stars });
  await waitOn(page, () => embers.picture?.name === 'stars.bmp' && embers.stats?.shown.length > 20);
  assert.ok(grown < 30, `the page's memory grew by ${grown.toFixed(1)} MB`);
  assert.deepEqual(problems, []);
});
