// The static server of the page's tests and benchmarks: one folder served on
// 127.0.0.1 at a port of the system's choosing, nothing outside it.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kMimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.ttf': 'font/ttf',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

export function mimeType(file) {
  return kMimeTypes[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
}

// The file a request path names, or null when it names nothing servable:
// outside the folder (also through a symbolic link), a folder without
// index.html, or not a regular file.
function resolveRequest(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  // A ".." anywhere is refused, not clamped at the folder's top.
  if (decoded.split('/').includes('..')) return null;
  let file = path.resolve(root, '.' + decoded);
  const inside = (p) => p === root || p.startsWith(root + path.sep);
  if (!inside(file)) return null;
  try {
    if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    const real = fs.realpathSync(file);
    if (!inside(real) || !fs.statSync(real).isFile()) return null;
    return real;
  } catch {
    return null;
  }
}

// On a port of the system's choosing, or on `port` (a folder served again
// at the same address).
export function startServer(folder, port = 0) {
  const root = fs.realpathSync(folder);
  const server = http.createServer((request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end(request.method === 'HEAD' ? undefined : text);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'method not allowed\n');
    // The raw path, before any URL parser could take ".." segments out.
    const rawPath = request.url.split(/[?#]/)[0];
    if (!rawPath.startsWith('/')) return send(400, 'bad request\n');
    const file = resolveRequest(root, rawPath);
    if (file === null) return send(404, 'not found\n');
    fs.readFile(file, (error, data) => {
      if (error) return send(404, 'not found\n');
      response.writeHead(200, {
        'Content-Type': mimeType(file),
        'Content-Length': data.length,
        'Cache-Control': 'no-store',
        'X-Content-Type-Options': 'nosniff',
      });
      response.end(request.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, root, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

