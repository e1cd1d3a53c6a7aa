// What the browser tests share: the built site served on a free loopback
// port, Debian's Chromium driven headless by playwright-core, the native
// programs to compare with, and pictures made on the spot.
//
//   EMBERS_SITE      the built site (default: build-web/site)
//   EMBERS_BUILD     the native build, for embers-render and embers-prepare
//                    (default: build)
//   CHROMIUM         the browser (default: /usr/bin/chromium)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32 } from 'node:zlib';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.resolve(process.env.EMBERS_SITE || path.join(root, 'build-web/site'));
const build = path.resolve(process.env.EMBERS_BUILD || path.join(root, 'build'));
export const embersRender = path.join(build, 'app/embers-render');
export const embersPrepare = path.join(build, 'app/embers-prepare');

export const kVgaHz = 70.086;
export const kBadPictureMessage = "This file hasn't got 320x200x8 dimentions or isn't BMP-file!!!";
export const kTooManyPointsMessage = 'Too many black points on your bitmap!';

// The site, a browser and a scratch folder, for one test file.
export async function start() {
  const server = await serve(site);
  // Memory measured at once rather than at the next collection.
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--enable-blink-features=ForceEagerMeasureMemory'] });
  const scratch = mkdtempSync(path.join(tmpdir(), 'embers-web-'));
  return {
    origin: `http://127.0.0.1:${server.address().port}/`,
    browser,
    scratch,
    async stop() {
      await browser.close();
      server.close();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// A page of the site, once window.embers is there; errors on the page are
// collected in `problems`.
export async function openPage({ origin, browser }, query = '') {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  await page.goto(origin + query);
  await page.waitForFunction(() => window.embers !== undefined);
  return { page, problems };
}

// Runs a program (no shell) and resolves to its exit status, the CRC-32 and
// length of its standard output, and its standard error.
export function runNative(program, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let crc = 0, bytes = 0, stderr = '';
    const out = [];
    child.stdout.on('data', (chunk) => {
      crc = crc32(chunk, crc);
      bytes += chunk.length;
      if (bytes <= 1 << 20) out.push(chunk);
    });
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, crc32: crc, bytes, stdout: Buffer.concat(out), stderr }));
  });
}

// A 320 x 200 BMP of 8 bits per pixel (no colour table) whose pixels of
// index 0 are those for which isBlack(row, column) holds, row 0 at the top.
export function bmp(isBlack) {
  const offset = 54;
  const bytes = Buffer.alloc(offset + 64000, 1);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(0, 6);
  bytes.writeUInt32LE(offset, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(320, 18);
  bytes.writeInt32LE(200, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(8, 28);
  bytes.fill(0, 30, offset);
  bytes.writeUInt32LE(64000, 34);
  for (let row = 0; row < 200; ++row)
    for (let column = 0; column < 320; ++column)
      if (isBlack(row, column)) bytes[offset + (199 - row) * 320 + column] = 0;
  return bytes;
}

// Exactly 4680 points: a block of 78 x 60 in the middle.
export const fullPicture = () => bmp((row, column) => row >= 70 && row < 130 && column >= 121 && column < 199);

// A PNG that Chromium draws from a script run on the page: the script gets
// a 2D context of width x height.
export async function pngFromPage(page, width, height, draw) {
  const bytes = await page.evaluate(async ({ width, height, draw }) => {
    const canvas = new OffscreenCanvas(width, height);
    new Function('context', 'width', 'height', draw)(canvas.getContext('2d'), width, height);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }, { width, height, draw });
  return Buffer.from(bytes);
}

// Waits until the predicate holds on the page, for up to `ms`.
export const waitOn = (page, predicate, argument, ms = 15000) =>
  page.waitForFunction(predicate, argument, { timeout: ms, polling: 50 });
