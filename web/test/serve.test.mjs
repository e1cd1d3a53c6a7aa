// The site's server answers with the site's files and their types, and
// with nothing outside its folder however the path is written; a port in
// use or a bad one is one line, from the server and from scripts/web.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../serve.mjs';

let scratch, server;
before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'embers-serve-'));
  mkdirSync(path.join(scratch, 'site'));
  writeFileSync(path.join(scratch, 'site/index.html'), '<!doctype html>');
  writeFileSync(path.join(scratch, 'site/embers-web.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  writeFileSync(path.join(scratch, 'secret.txt'), 'outside the site');
  server = await serve(path.join(scratch, 'site'));
});
after(() => {
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The path goes out as written, without the normalising a URL would do.
function get(rawPath, method = 'GET') {
  return new Promise((resolve, reject) => {
    const options = { host: '127.0.0.1', port: server.address().port, path: rawPath, method };
    const sent = request(options, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'], body }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

test('the site\'s files come with their types', async () => {
  assert.deepEqual(await get('/'), { status: 200, type: 'text/html; charset=utf-8', body: '<!doctype html>' });
  assert.equal((await get('/embers-web.wasm')).type, 'application/wasm');
  assert.equal((await get('/missing.js')).status, 404);
  assert.equal((await get('/', 'POST')).status, 405);
});

test('nothing outside the site is served', async () => {
  const tries = ['/../secret.txt', '/%2e%2e/secret.txt', '/..%2fsecret.txt', '/..%5csecret.txt',
    '/%2e%2e%2fsecret.txt', '//../secret.txt', '/site/../../secret.txt', '/%00', '/%E0%A4%A'];
  for (const rawPath of tries) {
    const answer = await get(rawPath);
    assert.ok([400, 403, 404].includes(answer.status), `${rawPath}: ${answer.status}`);
    assert.ok(!answer.body.includes('outside the site'), rawPath);
  }
});

// Runs a program and resolves to its exit status and standard error.
function run(program, args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('close', (status) => resolve({ status, stderr }));
  });
}

test('a port in use, or one that is no port, is one line and no stack trace', async () => {
  const busy = server.address().port;
  const serving = fileURLToPath(new URL('../serve.mjs', import.meta.url));
  const scriptsWeb = fileURLToPath(new URL('../../scripts/web', import.meta.url));
  const cases = [
    { program: process.execPath, args: [serving, path.join(scratch, 'site'), String(busy)], status: 1,
      line: `embers: cannot serve on http://127.0.0.1:${busy}/: the port is in use by another program` },
    { program: process.execPath, args: [serving, path.join(scratch, 'site'), '80x'], status: 2,
      line: 'usage: node web/serve.mjs FOLDER [PORT]   (PORT 0 to 65535; 0: any free one)' },
    { program: scriptsWeb, args: ['--port', 'x'], status: 2,
      line: "scripts/web: invalid port 'x' (1 to 65535)\nTry 'scripts/web --help' for more information." },
    { program: scriptsWeb, args: ['--port', '65536'], status: 2,
      line: "scripts/web: invalid port '65536' (1 to 65535)\nTry 'scripts/web --help' for more information." },
    { program: scriptsWeb, args: ['--port'], status: 2,
      line: "scripts/web: option '--port' needs a value\nTry 'scripts/web --help' for more information." },
  ];
  for (const c of cases) {
    const answer = await run(c.program, c.args);
    assert.deepEqual(answer, { status: c.status, stderr: `${c.line}\n` }, c.args.join(' '));
  }
});
