// WebKitGTK for the page's tests: Debian's WebKitWebDriver (W3C WebDriver
// over HTTP) with its MiniBrowser, in an X server of its own (Xvfb), behind
// the few calls of a puppeteer page that the cases make.
//
// The mouse and the keys are real X input (xdotool, the browser's window
// focused), not WebDriver's: WebKitGTK's WebDriver delivers a right-button
// release as a move with the button still down, and the button then sticks.
// The finger is WebDriver's touch pointer. A page's device pixel ratio is
// GDK_SCALE's, fixed for the browser's life: a browser of its own for each.
//
// The browser is $WEBKIT_BROWSER, else Debian's MiniBrowser of
// libwebkit2gtk-4.1; the driver $WEBKIT_WEBDRIVER, else WebKitWebDriver.

import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);
// Guards against a browser that hangs, far beyond what a busy machine
// needs: every wait ends as soon as what it waits for has happened.
const kHangMs = 120000;

export const kWebKitBrowser = process.env.WEBKIT_BROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
export const kWebKitDriver = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';

// Polls until `ready` holds, every 50 ms, for at most `ms`.
async function until(ready, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const got = await Promise.resolve().then(ready).catch(() => false);
    if (got) return got;
    if (Date.now() > end) throw new Error(`${what} took longer than ${ms / 1000} s`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server of its own: Xvfb picks a free display and says which.
// -noreset: an X server resets when its last client leaves and refuses
// connections while it does, and each session's browser leaves before the
// next one's connects, which could then find the display closed (and its
// driver wait for it for ever).
async function startXvfb(width, height, timeoutMs) {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  xvfb.stdout.on('data', (chunk) => { text += chunk; });
  const display = await until(() => (/^\d+\n/.test(text) ? `:${text.trim()}` : null), timeoutMs, 'Xvfb');
  return { process: xvfb, display };
}

class WebDriverError extends Error {}

// One session of WebKitWebDriver: its commands, and the page's calls on them.
class WebKitPage {
  constructor(browser, session) {
    this.browser = browser;
    this.session = session;
    this.window = null;
    // Where the viewport's origin is on the X screen, in CSS pixels: the
    // window is always put at the same place.
    this.offset = null;
    this.buttons = new Set();
    this.mouseAt = null;
    this.current = { width: 0, height: 0, deviceScaleFactor: browser.scale };
    this.chrome = null;
    const page = this;
    this.mouse = {
      move: (x, y) => page.mouseMove(x, y),
      down: (options = {}) => page.mouseButton('mousedown', options.button ?? 'left'),
      up: (options = {}) => page.mouseButton('mouseup', options.button ?? 'left'),
      click: async (x, y, options = {}) => {
        await page.mouseMove(x, y);
        await page.xdotool('click', '--repeat', String(options.count ?? 1), '--delay', '50', page.xButton(options.button ?? 'left'));
      },
    };
    this.keyboard = {
      down: (key) => page.xdotool('keydown', page.xKey(key)),
      up: (key) => page.xdotool('keyup', page.xKey(key)),
    };
    let touching = null;
    const touch = (actions) => page.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions }],
    });
    this.touchscreen = {
      touchStart: (x, y) => { touching = [x, y]; return touch([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y) }, { type: 'pointerDown', button: 0 }]); },
      touchMove: (x, y) => { touching = [x, y]; return touch([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y) }]); },
      touchEnd: () => { touching = null; return touch([{ type: 'pointerUp', button: 0 }]); },
    };
  }

  async command(method, path, body) {
    const response = await fetch(`${this.browser.origin}/session/${this.session}${path}`, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new WebDriverError(`WebDriver ${path}: ${answer.value?.error}: ${answer.value?.message}`);
    return answer.value;
  }

  xdotool(...args) {
    return run('xdotool', args, { env: { ...process.env, DISPLAY: this.browser.display } });
  }

  xButton(button) {
    const number = { left: 1, middle: 2, right: 3, back: 8, forward: 9 }[button];
    if (!number) throw new Error(`no X button for '${button}'`);
    return String(number);
  }

  xKey(key) {
    const name = { Shift: 'Shift_L', Control: 'Control_L', Alt: 'Alt_L' }[key];
    if (!name) throw new Error(`no X key for '${key}'`);
    return name;
  }

  // The X window of this session's browser, focused, and where the page's
  // viewport lies on the screen: a real move there, and the event's screen
  // and client positions.
  async calibrate() {
    const title = `equitide-webkit-${this.session}`;
    const old = await this.evaluate((t) => { const o = document.title; document.title = t; return o; }, title);
    const found = await until(async () => (await this.xdotool('search', '--name', title)).stdout.trim().split('\n')[0], kHangMs, 'the browser\'s window');
    await this.evaluate((o) => { document.title = o; }, old);
    this.window = found;
    await this.xdotool('windowfocus', '--sync', this.window);
    const ratio = this.browser.scale;
    const { stdout } = await this.xdotool('getwindowgeometry', '--shell', this.window);
    const at = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
    await this.evaluate(() => {
      window.equitideProbe = null;
      window.addEventListener('pointermove', (e) => { window.equitideProbe = [e.screenX - e.clientX, e.screenY - e.clientY]; }, { once: true });
    });
    const inner = await this.evaluate(() => [innerWidth, innerHeight]);
    // Into the middle of the viewport, from outside it.
    await this.xdotool('mousemove', '0', '0');
    const outer = await this.command('GET', '/window/rect');
    const target = [Number(at.X) + Math.round(outer.width * ratio / 2), Number(at.Y) + Math.round((outer.height - inner[1] / 2) * ratio)];
    await this.xdotool('mousemove', String(target[0]), String(target[1]));
    this.offset = await until(() => this.evaluate(() => window.equitideProbe), kHangMs, 'the first real move');
    this.mouseAt = null;
  }

  async mouseMove(x, y) {
    if (!this.offset) await this.calibrate();
    const ratio = this.browser.scale;
    await this.xdotool('mousemove', String(Math.round((this.offset[0] + x) * ratio)), String(Math.round((this.offset[1] + y) * ratio)));
    this.mouseAt = [x, y];
  }

  async mouseButton(what, button) {
    if (!this.offset) await this.calibrate();
    await this.xdotool(what, this.xButton(button));
    if (what === 'mousedown') this.buttons.add(button);
    else this.buttons.delete(button);
  }

  // The window sized so that its viewport is width x height CSS pixels.
  async setViewport(viewport) {
    if (viewport.deviceScaleFactor !== undefined && viewport.deviceScaleFactor !== this.browser.scale) {
      throw new Error(`WebKit's device pixel ratio is ${this.browser.scale} for this browser (GDK_SCALE), not ${viewport.deviceScaleFactor}`);
    }
    if (!this.chrome) {
      const rect = await this.command('GET', '/window/rect');
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      this.chrome = [rect.width - inner[0], rect.height - inner[1]];
    }
    const [x, y] = this.browser.place;
    await this.command('POST', '/window/rect', { x, y, width: viewport.width + this.chrome[0], height: viewport.height + this.chrome[1] });
    await until(() => this.evaluate((w, h) => innerWidth === w && innerHeight === h, viewport.width, viewport.height), kHangMs,
      `a viewport of ${viewport.width} x ${viewport.height}`);
    this.current = { ...this.current, width: viewport.width, height: viewport.height };
  }

  viewport() { return { ...this.current }; }

  // The window stays where it is: the viewport's place on the screen too.
  async goto(address) {
    await this.command('POST', '/url', { url: address });
  }

  async url() { return this.command('GET', '/url'); }

  // A function of the page run with arguments, its promise awaited.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn.toString()})(...Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value: value === undefined ? null : value }), (error) => done({ error: String(error && error.stack || error) }));`;
    const answer = await this.command('POST', '/execute/async', { script, args });
    if (answer && answer.error !== undefined) throw new Error(`in WebKit's page: ${answer.error}`);
    return answer?.value ?? undefined;
  }

  async waitForFunction(fn, options = {}) {
    return until(() => this.evaluate(fn), options.timeout ?? 120000, 'a condition in the page');
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  // What only the DevTools protocol has: nothing here.
  setDefaultNavigationTimeout() {}
  setDefaultTimeout() {}
  async setRequestInterception() {}
  on() {}

  async close() {
    // Nothing held, nothing stuck for the next case.
    for (const button of [...this.buttons]) await this.mouseButton('mouseup', button).catch(() => {});
    await fetch(`${this.browser.origin}/session/${this.session}`, { method: 'DELETE' }).catch(() => {});
  }
}

// A browser: its X server, its driver, a session for each page.
export async function launchWebKit({ scale = 1, timeoutMs = 120000 } = {}) {
  for (const [what, file] of [['MiniBrowser', kWebKitBrowser], ['WebKitWebDriver', kWebKitDriver]]) {
    try {
      fs.accessSync(file, fs.constants.X_OK);
    } catch {
      throw new Error(`no ${what} at ${file} (install Debian's webkit2gtk-driver)`);
    }
  }
  // Room for the largest viewport a case asks for, in device pixels, and
  // at a device pixel ratio of 1 for the mouse sequences' moves up to 1000
  // pixels beyond the window on every side.
  const place = scale === 1 ? [1100, 1100] : [0, 0];
  const x = scale === 1 ? await startXvfb(3000, 3000, timeoutMs) : await startXvfb(2400, 2400, timeoutMs);
  const port = await freePort();
  const env = { ...process.env, DISPLAY: x.display, GDK_SCALE: String(scale), GDK_BACKEND: 'x11' };
  delete env.WAYLAND_DISPLAY;
  const driver = spawn(kWebKitDriver, [`--port=${port}`], { env, stdio: 'ignore' });
  const browser = { origin: `http://127.0.0.1:${port}`, display: x.display, scale, place };
  const stop = () => {
    driver.kill();
    x.process.kill();
  };
  try {
    await until(async () => (await (await fetch(`${browser.origin}/status`)).json()).value?.ready, timeoutMs, 'WebKitWebDriver');
  } catch (error) {
    stop();
    throw error;
  }
  const newPage = async () => {
    const response = await fetch(`${browser.origin}/session`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: kWebKitBrowser, args: ['--automation'] } } } }),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`no WebKit session: ${answer.value?.message}`);
    const page = new WebKitPage(browser, answer.value.sessionId);
    await page.command('POST', '/timeouts', { script: 600000, pageLoad: timeoutMs });
    return page;
  };
  return {
    async createBrowserContext() {
      const pages = [];
      const context = {
        async newPage() {
          const page = await newPage();
          page.browserContext = () => context;
          pages.push(page);
          return page;
        },
        async close() {
          for (const page of pages) await page.close();
        },
      };
      return context;
    },
    async version() { return 'WebKitGTK'; },
    async close() { stop(); },
  };
}
