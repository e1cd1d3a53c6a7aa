// Serves the built site from one folder on the loopback address, with the
// types a browser insists on (application/wasm for the module), and nothing
// outside that folder. Node alone, nothing to install:
//   node web/serve.mjs FOLDER [PORT]     (port 8000 unless given; 0: any free one)
// It prints the address it serves, or one line when it cannot (the port
// in use), and the tests import serve().
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

export function serve(folder, port = 0, host = '127.0.0.1') {
  const root = path.resolve(folder);
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let file;
    try {
      const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
        // Cross-origin isolated (the site is all one origin), so that the
        // page may measure its own memory (measureUserAgentSpecificMemory).
        'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port = '8000'] = process.argv.slice(2);
  if (!folder || !/^[0-9]{1,5}$/.test(port) || Number(port) > 65535) {
    console.error('usage: node web/serve.mjs FOLDER [PORT]   (PORT 0 to 65535; 0: any free one)');
    process.exit(2);
  }
  try {
    const server = await serve(folder, Number(port));
    const { address, port: serving } = server.address();
    console.log(`embers: serving ${path.resolve(folder)} on http://${address}:${serving}/`);
  } catch (error) {
    const cause = { EADDRINUSE: 'the port is in use by another program', EACCES: 'no permission to use the port' };
    console.error(`embers: cannot serve on http://127.0.0.1:${port}/: ${cause[error.code] ?? error.message}`);
    process.exit(1);
  }
}
