// Offline and installable: a web app manifest with icons; after one visit
// the page loads and plays with the network off; a new version of the site
// replaces the kept one at the next visit.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { site, waitOn } from './support.mjs';

let browser, scratch;
before(async () => {
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
  scratch = mkdtempSync(path.join(tmpdir(), 'embers-offline-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The site served from a copy of its own, which the test may change.
async function serveCopy(name, port = 0) {
  const folder = path.join(scratch, name);
  cpSync(site, folder, { recursive: true });
  const server = await serve(folder, port);
  return { folder, server, origin: `http://127.0.0.1:${server.address().port}/` };
}

function stop(server) {
  server.closeAllConnections();
  return new Promise((resolve) => server.close(resolve));
}

const plays = (page) => waitOn(page, () => embers.stats?.shown.length > 10);

test('the manifest names the page, its start and its icons, which are there', async () => {
  const { server, origin } = await serveCopy('manifest');
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(origin);
  const href = await page.getAttribute('link[rel=manifest]', 'href');
  const manifest = await (await page.request.get(new URL(href, origin).href)).json();
  assert.equal(manifest.name, 'embers');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.display, 'standalone');
  const sizes = [];
  for (const icon of manifest.icons) {
    const png = await (await page.request.get(new URL(icon.src, origin).href)).body();
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG', icon.src);
    const side = png.readUInt32BE(16);
    assert.equal(`${side}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    sizes.push(side);
  }
  assert.ok(sizes.includes(192) && sizes.includes(512), `icons of ${sizes.join(', ')} px`);
  await context.close();
  await stop(server);
});

// A short GIF of what plays, made by the page's recording module.
const recordsGif = (page) => page.evaluate(async () => {
  const { picture, seed } = await embers.current();
  const gif = await embers.record(picture, seed, { size: '320x200', fps: 10, to: 1 });
  return new TextDecoder().decode(gif.subarray(0, 6));
});

test('after one visit the page loads, plays and records with the network off; the recording module is not fetched until a recording is asked for', async () => {
  const { server, origin } = await serveCopy('offline');
  const context = await browser.newContext();
  const page = await context.newPage();
  const fetched = [];
  page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
  await page.goto(origin + '?seed=3');
  await plays(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  assert.deepEqual(fetched.filter((file) => file.includes('record')), []);
  await stop(server);
  await context.setOffline(true);
  for (const address of [origin + '?seed=3', origin, origin + '?seed=9#1.x']) {
    await page.goto(address);
    await plays(page);
    // A file given plays too.
    await page.setInputFiles('#picture', { name: 'again.bmp', mimeType: 'image/bmp', buffer: readFileSync(path.join(site, 'embers.bmp')) });
    await waitOn(page, () => embers.picture?.name === 'again.bmp' && embers.stats?.shown.length > 5);
  }
  assert.equal(await recordsGif(page), 'GIF89a');
  assert.ok(fetched.includes('/embers-record.wasm'), fetched.join(' '));
  await context.close();
});

test('a new version of the site replaces the kept one at the next visit', async () => {
  const { folder, server, origin } = await serveCopy('versions');
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(origin);
  await plays(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const style = path.join(folder, 'embers.css');
  writeFileSync(style, readFileSync(style, 'utf8') + '\nbody { --version: 2; }\n');
  const version = () => page.evaluate(() => getComputedStyle(document.body).getPropertyValue('--version').trim());
  await page.reload();
  await plays(page);
  assert.equal(await version(), '2');
  // And the new version is the one kept.
  await stop(server);
  await context.setOffline(true);
  await page.reload();
  await plays(page);
  assert.equal(await version(), '2');
  await context.close();
});
