// The harness of the web page's browser tests: Debian's chromium, headless,
// driven over the DevTools protocol by puppeteer-core, with the page served
// from a static folder by a server of our own on 127.0.0.1; each case runs in
// a fresh page as a test of Node's own runner (node --test).
//
// What the cases are compared with comes from the environment (tests/web/
// browser.sh sets it from the desktop's own programs):
//   EQUITIDE_PAGE            the static folder of the web build (index.html at its root)
//   EQUITIDE_SWEEP           the desktop's tide ranges for the Sun angles -pi + i * 2 pi / 3600,
//                            i = 0..3600: one integer (mm) a line
//   EQUITIDE_POINTER_RANGES  the desktop's tide range for a press at every pixel of a
//                            512 x 512 picture: 512 * 512 little-endian int32, row-major
//   EQUITIDE_CLI             the desktop's equitide-cli, whose pictures the page's must equal
//   EQUITIDE_WORK            a folder for the desktop's pictures (a temporary one otherwise)
//   EQUITIDE_ONE_FILE        the one-file page, equitide.html: the cases marked oneFile run
//                            on it too, opened from disk
//   EQUITIDE_SCENE_SWEEP     the web build's folder with scene_sweep.js and .wasm
//   EQUITIDE_DESKTOP_SCENE_SWEEP  the desktop's scene_sweep, which compares them
//   EQUITIDE_SCENE_AT_MOST   'CATEGORY=P% ...': the shares of values that may differ
// The browsers are /usr/bin/chromium and /usr/bin/firefox-esr unless $CHROMIUM
// or $FIREFOX name others, and WebKitGTK's MiniBrowser over WebKitWebDriver
// (webkit.mjs); $EQUITIDE_BROWSERS chooses among them. Run
// `npm ci` here first (scripts/install-deps does). Run all:
//   node --test page.test.mjs sequences.test.mjs
// or one case: node --test --test-name-pattern='^drag$' sequences.test.mjs

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';

import { startServer } from './server.mjs';
import { launchWebKit } from './webkit.mjs';


// The picture of the desktop's start-up, 512 x 512, lies in a client area
// of 516 x 516; this viewport gives the page that client area below its
// caption bar of 24 pixels.
export const kViewport = { width: 516, height: 540 };
export const kSide = 512;
export const kSweepSteps = 3600;
// Guards against a browser or page that hangs, far beyond what a busy
// machine needs: every wait ends as soon as what it waits for has happened.
// For starting a browser or loading a page, for any one wait in a case, and
// for a whole case.
export const kLoadTimeoutMs = 120000;
export const kWaitTimeoutMs = 120000;
export const kCaseTimeoutMs = 600000;

// ---------------------------------------------------------------------------
// The desktop's reference figures.

export function readSweep(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  if (lines.length !== kSweepSteps + 1) throw new Error(`${file} has ${lines.length} lines, expected ${kSweepSteps + 1}`);
  return lines.map((line, i) => {
    if (!/^-?\d+$/.test(line.trim())) throw new Error(`${file}:${i + 1}: '${line}' is not an integer`);
    return Number(line);
  });
}

export function readPointerRanges(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length !== kSide * kSide * 4) throw new Error(`${file} has ${bytes.length} bytes, expected ${kSide * kSide * 4}`);
  const ranges = new Int32Array(kSide * kSide);
  for (let i = 0; i < ranges.length; ++i) ranges[i] = bytes.readInt32LE(4 * i);
  return ranges;
}


// The references named by the environment, read once.
export function loadRefs() {
  const env = process.env;
  if (!env.EQUITIDE_PAGE || !fs.existsSync(env.EQUITIDE_PAGE) || !fs.statSync(env.EQUITIDE_PAGE).isDirectory()) {
    throw new Error(`EQUITIDE_PAGE must name the web build's page folder (it is '${env.EQUITIDE_PAGE ?? ''}')`);
  }
  const refs = { page: env.EQUITIDE_PAGE };
  if (env.EQUITIDE_SWEEP) refs.sweep = readSweep(env.EQUITIDE_SWEEP);
  if (env.EQUITIDE_POINTER_RANGES) refs.pointer = readPointerRanges(env.EQUITIDE_POINTER_RANGES);
  if (env.EQUITIDE_CLI) refs.cli = env.EQUITIDE_CLI;
  if (env.EQUITIDE_ONE_FILE) refs.oneFile = env.EQUITIDE_ONE_FILE;
  if (env.EQUITIDE_SCENE_SWEEP) {
    refs.sceneSweep = {
      folder: env.EQUITIDE_SCENE_SWEEP,
      desktop: env.EQUITIDE_DESKTOP_SCENE_SWEEP,
      atMost: (env.EQUITIDE_SCENE_AT_MOST ?? '').split(/\s+/).filter((e) => e !== ''),
    };
  }
  refs.work = env.EQUITIDE_WORK || fs.mkdtempSync(path.join(env.TMPDIR || '/tmp', 'equitide-browser-'));
  if (!env.EQUITIDE_WORK) process.on('exit', () => fs.rmSync(refs.work, { recursive: true, force: true }));
  return refs;
}

// ---------------------------------------------------------------------------
// The static server: files of one folder, nothing outside it, no listings.

// One request to the server as sent, the path byte for byte.
export function rawGet(origin, rawPath) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const request = http.request({ host: hostname, port, path: rawPath, method: 'GET' }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'] }));
    });
    request.on('error', reject);
    request.end();
  });
}

// ---------------------------------------------------------------------------
// Screenshots: PNG, 8 bits a sample, RGB or RGBA, not interlaced (what
// chromium writes).

export function decodePng(buffer) {
  if (buffer.readUInt32BE(0) !== 0x89504e47) throw new Error('the screenshot is not a PNG file');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const chunks = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8];
      const colour = body[9];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || body[12] !== 0) {
        throw new Error(`screenshot PNG of depth ${depth}, colour type ${colour}, interlace ${body[12]}: not read here`);
      }
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      chunks.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  const packed = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = packed[y * (stride + 1)];
    const line = packed.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter} in line ${y}`);
      pixels[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  return {
    width,
    height,
    at(x, y) {
      if (x < 0 || y < 0 || x >= width || y >= height) return null;
      const i = y * stride + x * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}

// ---------------------------------------------------------------------------
// What a case works with: the page, its picture, the mouse in picture
// pixels, and the expected captions from the desktop's figures.

export class CaseFailure extends Error {}

export function check(condition, message) {
  if (!condition) throw new CaseFailure(message);
}

export const Pi = Math.PI;
// Sun angles of the sweep, by index: -pi + i * 2 pi / 3600.
export const kSweepIndex = { '-pi/2': 900, 0: 1800, 'pi/2': 2700, '3pi/4': 3150, pi: 3600 };
export const captionOf = (range) => `Tidenhub: ${range} mm`;

export class Harness {
  constructor(page, refs, browserName) {
    this.page = page;
    this.refs = refs;
    this.browserName = browserName; // chromium or firefox
    // Where the mouse is, in page coordinates: the browser reports a move
    // to where the pointer already is, the desktop does not.
    this.mouseAt = [0, 0];
  }

  needSweep() {
    check(this.refs.sweep, 'needs --sweep');
    return this.refs.sweep;
  }

  needPointer() {
    check(this.refs.pointer, 'needs --pointer-ranges');
    return this.refs.pointer;
  }

  // The caption the desktop shows for a Sun angle of the sweep.
  captionAtAngle(name) {
    const index = kSweepIndex[name];
    if (index === undefined) throw new Error(`no sweep index for the angle ${name}`);
    return captionOf(this.needSweep()[index]);
  }

  // The caption the desktop shows after a press at pixel (x, y) of its
  // 512 x 512 picture.
  captionAtPixel(x, y) {
    check(x >= 0 && y >= 0 && x < kSide && y < kSide, `(${x}, ${y}) is not a pixel of the ${kSide} x ${kSide} picture`);
    return captionOf(this.needPointer()[y * kSide + x]);
  }

  async layout() {
    return this.page.evaluate(() => {
      const canvas = document.getElementById('ImgDisplay');
      const form = document.getElementById('FrmMain');
      const caption = document.getElementById('caption');
      if (!canvas || !form || !caption) {
        return { missing: ['ImgDisplay', 'FrmMain', 'caption'].filter((id) => !document.getElementById(id)) };
      }
      const c = canvas.getBoundingClientRect();
      const f = form.getBoundingClientRect();
      return {
        width: canvas.width,
        height: canvas.height,
        left: c.left,
        top: c.top,
        cssWidth: c.width,
        cssHeight: c.height,
        clientLeft: f.left + form.clientLeft,
        clientTop: f.top + form.clientTop,
        clientWidth: form.clientWidth,
        clientHeight: form.clientHeight,
        formBottom: f.bottom,
        formRight: f.right,
        viewWidth: window.innerWidth,
        viewHeight: window.innerHeight,
      };
    });
  }

  async picture() {
    const l = await this.layout();
    check(!l.missing, `no element #${(l.missing ?? []).join(', #')}`);
    return l;
  }

  async caption() {
    return this.page.evaluate(() => ({
      title: document.title,
      text: document.getElementById('caption')?.textContent ?? null,
    }));
  }

  async draws() {
    return this.page.evaluate(() => window.equitide.draws);
  }

  // Lets every event sent so far be handled and a frame be drawn.
  async settle() {
    await this.page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
    );
  }

  async expectCaption(want, when) {
    await this.settle();
    const got = await this.caption();
    check(got.title === want, `${when}: title is '${got.title}', expected '${want}'`);
    check(got.text === want, `${when}: #caption shows '${got.text}', expected '${want}'`);
  }

  async expectDraws(want, since, when) {
    await this.settle();
    const got = (await this.draws()) - since;
    check(got === want, `${when}: ${got} drawings, expected ${want}`);
  }

  // Page coordinates of picture pixel (x, y), also for pixels outside the
  // picture: the left edge of the pixel's column and the top of its row.
  async at(x, y) {
    const p = await this.picture();
    return [p.left + x, p.top + y];
  }

  // Moves the mouse to picture pixel (x, y) unless it is there. The page
  // reports the moves that come between two frames as one, at the next
  // frame: each move here is shown in a frame of its own, as a hand moves
  // the mouse, before the next step.
  async move(x, y) {
    const [px, py] = await this.at(x, y);
    if (px === this.mouseAt[0] && py === this.mouseAt[1]) return;
    await this.page.mouse.move(px, py);
    this.mouseAt = [px, py];
    await this.settle();
  }

  async press(x, y, button = 'left') {
    await this.move(x, y);
    await this.page.mouse.down({ button });
  }

  async release(x, y, button = 'left') {
    await this.move(x, y);
    await this.page.mouse.up({ button });
  }

  async doubleClick(x, y, button = 'left') {
    const [px, py] = await this.at(x, y);
    await this.page.mouse.click(px, py, { button, count: 2 });
    this.mouseAt = [px, py];
  }

  // Resizes the viewport so that the picture becomes width x height.
  async resizePicture(width, height) {
    const p = await this.picture();
    const viewport = this.page.viewport();
    await this.page.setViewport({ ...viewport, width: viewport.width + width - p.width, height: viewport.height + height - p.height });
  }

  async screenshot() {
    return decodePng(Buffer.from(await this.page.screenshot({ type: 'png', captureBeyondViewport: false })));
  }
}

// The picture sits in the form's client area behind the panel's two 1-pixel
// bevels: client size - 4, 2 pixels in from each edge, one canvas pixel a
// CSS pixel.
export function checkPictureInClientArea(p, when) {
  check(p.width === p.clientWidth - 4 && p.height === p.clientHeight - 4,
    `${when}: picture is ${p.width} x ${p.height}, expected the client area ${p.clientWidth} x ${p.clientHeight} less 4`);
  check(p.cssWidth === p.width && p.cssHeight === p.height,
    `${when}: picture of ${p.width} x ${p.height} pixels shown at ${p.cssWidth} x ${p.cssHeight} CSS px`);
  check(p.left === p.clientLeft + 2 && p.top === p.clientTop + 2,
    `${when}: picture at (${p.left}, ${p.top}), expected 2 px inside the client area at (${p.clientLeft}, ${p.clientTop})`);
  check(p.formBottom <= p.viewHeight && p.formRight <= p.viewWidth,
    `${when}: #FrmMain reaches (${p.formRight}, ${p.formBottom}), outside the ${p.viewWidth} x ${p.viewHeight} viewport`);
}

// ---------------------------------------------------------------------------
// Running one case in a fresh page of its own.

export async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new CaseFailure(`${what} took longer than ${ms / 1000} s`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

export async function runInPage(browser, name, server, refs, c, address = `${server.origin}/`) {
  const context = await browser.createBrowserContext();
  const problems = [];
  const faviconErrors = [];
  try {
    const page = await context.newPage();
    page.setDefaultNavigationTimeout(kLoadTimeoutMs);
    page.setDefaultTimeout(kWaitTimeoutMs);
    await page.setViewport({ ...kViewport, deviceScaleFactor: c.scale ?? 1, hasTouch: Boolean(c.touch) });
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = request.url();
      if (url.startsWith(server.origin + '/') || url === address || url.startsWith('data:') || url.startsWith('blob:')) {
        request.continue();
      } else {
        problems.push(`request to another address blocked: ${url}`);
        request.abort('blockedbyclient');
      }
    });
    page.on('console', (message) => {
      if (message.type() !== 'error') return;
      const where = message.location()?.url ?? '';
      // The browser asks for /favicon.ico by itself; that one's absence is
      // not the page's fault unless the page names an icon.
      if (where === `${server.origin}/favicon.ico`) faviconErrors.push(message.text());
      else problems.push(`console error: ${message.text()}${where ? ` (${where})` : ''}`);
    });
    page.on('pageerror', (error) => problems.push(`uncaught page error: ${error.message ?? error}`));
    page.on('response', (response) => {
      if (response.status() >= 400 && response.url() !== `${server.origin}/favicon.ico`) {
        problems.push(`${response.url()} answered ${response.status()}`);
      }
    });

    await withTimeout(page.goto(address, { waitUntil: 'load' }), kLoadTimeoutMs, `loading ${address}`);
    await withTimeout(
      page.waitForFunction(() => window.equitide && typeof window.equitide.ready?.then === 'function', { timeout: kLoadTimeoutMs }),
      kLoadTimeoutMs + 1000,
      'window.equitide.ready to appear',
    );
    await withTimeout(page.evaluate(() => window.equitide.ready.then(() => true)), kLoadTimeoutMs, 'window.equitide.ready');
    const harness = new Harness(page, refs, name);
    await withTimeout(c.run(harness, server), kCaseTimeoutMs, 'the case');
    await harness.settle();
    if (faviconErrors.length > 0 && (await page.evaluate(() => document.querySelector('link[rel~="icon"]') !== null))) {
      problems.push(...faviconErrors.map((text) => `console error: ${text} (favicon)`));
    }
  } catch (error) {
    problems.unshift(error instanceof CaseFailure ? error.message : `${error.name ?? 'error'}: ${error.message ?? error}`);
  } finally {
    await context.close().catch(() => {});
  }
  return problems;
}


// Debian's Chromium over the DevTools protocol, Debian's Firefox ESR over
// WebDriver BiDi, or Debian's WebKitGTK over WebDriver (webkit.mjs; webkit2
// at a device pixel ratio of 2).
async function launchBrowser(name) {
  if (name === 'webkit' || name === 'webkit2') return launchWebKit({ scale: name === 'webkit2' ? 2 : 1, timeoutMs: kLoadTimeoutMs });
  const executable = name === 'firefox' ? process.env.FIREFOX || '/usr/bin/firefox-esr'
    : process.env.CHROMIUM || '/usr/bin/chromium';
  try {
    fs.accessSync(executable, fs.constants.X_OK);
  } catch {
    throw new Error(`no ${name} at ${executable} (install Debian's package, or name one in $${name.toUpperCase()})`);
  }
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch (error) {
    throw new Error(`puppeteer-core cannot be loaded (run npm ci in tests/browser): ${error.message.split('\n')[0]}`);
  }
  // A call into the browser may last as long as a case.
  const limits = { timeout: kLoadTimeoutMs, protocolTimeout: kCaseTimeoutMs };
  if (name === 'firefox') return puppeteer.launch({ browser: 'firefox', executablePath: executable, headless: true, ...limits });
  // WebGL in software where the machine has no graphics card, as Chromium
  // gave it without asking before.
  const args = ['--disable-extensions', '--no-first-run', '--no-default-browser-check', '--mute-audio', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: executable, headless: true, args, protocol: 'cdp', ...limits });
}

// Registers each case as a test: one server for the file, a browser for
// each of $EQUITIDE_BROWSERS (chromium firefox webkit unless it says
// otherwise), a fresh page for each case (none for a case with browser:
// false). Every case runs in Chromium on the served folder; the cases marked
// oneFile also on the one-file page opened from disk, and those marked
// firefox or webkit in Firefox or WebKit, both ways (a text instead says why
// a case is skipped there). A case with scale: 2 runs in WebKit at a device
// pixel ratio of 2, in a browser of its own.
export function runCases(cases) {
  const refs = loadRefs();
  const names = (process.env.EQUITIDE_BROWSERS ?? 'chromium firefox webkit').split(/\s+/).filter((n) => n !== '');
  let server;
  const browsers = {};
  before(async () => {
    server = await startServer(refs.page);
  });
  after(async () => {
    for (const browser of Object.values(browsers)) await browser.close().catch(() => {});
    server?.server.close();
  });
  const browser = async (name) => {
    browsers[name] ??= await launchBrowser(name);
    return browsers[name];
  };
  const options = { timeout: kCaseTimeoutMs + 3 * kLoadTimeoutMs };
  const oneFile = refs.oneFile ? new URL(`file://${path.resolve(refs.oneFile)}`).href : null;
  for (const name of names) {
    const inName = name === 'chromium' ? '' : `, in ${{ firefox: 'Firefox', webkit: 'WebKit' }[name] ?? name}`;
    // In Firefox and WebKit a case says what keeps it from running there,
    // when it can't.
    const chosen = cases.filter((c) => name === 'chromium' || c[name]);
    const skip = (c) => (name !== 'chromium' && c[name] !== true ? { ...options, skip: c[name] } : options);
    const browserOf = (c) => (name === 'webkit' && c.scale === 2 ? 'webkit2' : name);
    for (const c of chosen) {
      test(`${c.name}${inName}`, skip(c), async () => {
        let problems = [];
        if (c.browser === false) {
          try {
            await c.run(null, server);
          } catch (error) {
            problems.push(error.message);
          }
        } else {
          problems = await runInPage(await browser(browserOf(c)), name, server, refs, c);
        }
        assert.deepEqual(problems, [], problems.join('; '));
      });
    }
    // The one-file page, opened from disk, as a teacher hands it out.
    if (oneFile === null) continue;
    for (const c of chosen.filter((c) => c.oneFile)) {
      test(`${c.name}${inName}, in the one file opened from disk`, skip(c), async () => {
        const problems = await runInPage(await browser(browserOf(c)), name, server, refs, c, oneFile);
        assert.deepEqual(problems, [], problems.join('; '));
      });
    }
  }
}
