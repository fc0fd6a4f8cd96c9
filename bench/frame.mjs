// The page's whole frame in Chromium, as a user sees it: a left drag sent as
// the browser's own input events over the DevTools protocol, traced by the
// browser, at 512 x 512, 1920 x 1080 and 3840 x 2160, without and with
// Chromium's CPU throttling at 4 x (a stand-in for a school laptop), in two
// ways of moving:
//   60 Hz         300 moves sent 16.7 ms apart, about one a frame
//   250 Hz        600 moves sent 4 ms apart, as a fast mouse reports
// each sent on a clock without waiting for the page.
// From the trace, median / 95th percentile in ms:
//   handler       the pointer moves' event dispatch
//   rAF           the page's animation-frame callbacks (the frame's move
//                 reported and drawn, the damage put)
//   main/frame    the renderer's main thread per frame (BeginMainFrame)
//   canvas        the canvas's hand-over to the compositor, per frame
//   interval      between frames drawn, with the frames counted as dropped
//   latency       from the input to the frame that shows it (EventLatency)
//   busy/frame    (the last column) all the main thread's tasks, the moves'
//                 dispatch too, which runs outside the frames, over the
//                 frames begun: a mean, not a percentile
// and the number of moves the page received, of its DrawScene calls and of
// the frames drawn. The picture goes to the screen as the page chooses, or
// through WebGL or a 2D canvas as PRESENTATION says; the header names the
// browser's WebGL renderer and its compositing.
//
//   node bench/frame.mjs PAGE_DIR [SIZES [PRESENTATION]]
//     SIZES such as 512x512,1920x1080; PRESENTATION webgl or 2d
//
// Runs Chromium as bench/chromium.mjs starts it.

import os from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';

import { startServer } from '../tests/browser/server.mjs';

import { chromiumVersion, launchChromium, percentile, viewportFor } from './chromium.mjs';

const [folder, sizesArg, presentation] = process.argv.slice(2);
if (!folder || (presentation !== undefined && presentation !== 'webgl' && presentation !== '2d')) {
  console.error('usage: node bench/frame.mjs PAGE_DIR [SIZES [webgl|2d]]');
  process.exit(2);
}
const sizes = (sizesArg ?? '512x512,1920x1080,3840x2160').split(',').map((s) => s.split('x').map(Number));
const kVsync = 1000 / 60;

const categories = [
  '__metadata', 'toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame', 'cc', 'benchmark', 'input', 'blink', 'gpu', 'viz',
];

const pair = (values) =>
  values.length === 0 ? '-' : `${percentile(values, 0.5).toFixed(1)} / ${percentile(values, 0.95).toFixed(1)}`;

// The trace's complete slices (X, or B with its E) on one thread, in ms.
function slices(events, pid, tid) {
  const out = [];
  const open = [];
  for (const e of events) {
    if (e.pid !== pid || e.tid !== tid) continue;
    if (e.ph === 'X') out.push({ name: e.name, ts: e.ts / 1000, dur: (e.dur ?? 0) / 1000, args: e.args });
    else if (e.ph === 'B') open.push(e);
    else if (e.ph === 'E') {
      const b = open.pop();
      if (b) out.push({ name: b.name, ts: b.ts / 1000, dur: (e.ts - b.ts) / 1000, args: b.args });
    }
  }
  return out;
}

function threadNamed(events, name, having) {
  const threads = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === name);
  let best = null, most = -1;
  for (const t of threads) {
    const n = events.filter((e) => e.pid === t.pid && e.tid === t.tid && having(e)).length;
    if (n > most) { best = t; most = n; }
  }
  return best;
}

// Async slices (b and e of one id, paired in time order) named NAME, in ms.
function asyncSlices(events, name, pid) {
  const open = new Map(), out = [];
  for (const e of events) {
    if (e.name !== name || e.pid !== pid) continue;
    const id = `${e.id ?? e.id2?.local ?? e.id2?.global}`;
    if (e.ph === 'b') open.set(id, e);
    else if (e.ph === 'e' && open.has(id)) {
      const b = open.get(id);
      open.delete(id);
      out.push({ ts: b.ts / 1000, end: e.ts / 1000, dur: (e.ts - b.ts) / 1000, args: b.args });
    }
  }
  return out;
}

function analyse(events, from, to) {
  events = [...events].sort((a, b) => a.ts - b.ts);
  const main = threadNamed(events, 'CrRendererMain',
    (e) => e.name === 'EventDispatch' && e.args?.data?.type === 'pointermove');
  if (!main) throw new Error('no renderer main thread in the trace');
  const inWindow = (s) => s.ts >= from && s.ts <= to;
  const onMain = slices(events, main.pid, main.tid).filter(inWindow);
  const handler = onMain.filter((s) => s.name === 'EventDispatch' && s.args?.data?.type === 'pointermove');
  const raf = onMain.filter((s) => s.name === 'FireAnimationFrame');
  const beginMain = onMain.filter((s) => s.name === 'ProxyMain::BeginMainFrame');
  // The main thread's whole work: its outermost slices, the tasks it ran.
  let busy = 0, busyUntil = -Infinity;
  for (const s of [...onMain].sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    if (s.ts < busyUntil) continue;
    busy += s.dur;
    busyUntil = s.ts + s.dur;
  }
  // What the canvas does for the compositor inside the main frames: the
  // outermost slices named after the canvas or WebGL's drawing buffer, and
  // the drawing buffer's read-back for a compositor in software, summed per
  // frame.
  const canvasSlices = onMain.filter((s) => /Canvas|DrawingBuffer|GLES2::ReadPixels/.test(s.name));
  const outermost = canvasSlices.filter((s) => !canvasSlices.some((o) => o !== s && o.ts <= s.ts &&
    o.ts + o.dur >= s.ts + s.dur && o.dur > s.dur));
  const canvasPerFrame = beginMain.map((f) => outermost.filter((s) => s.ts >= f.ts && s.ts + s.dur <= f.ts + f.dur)
    .reduce((sum, s) => sum + s.dur, 0));
  const canvasNames = new Map();
  for (const s of canvasSlices) canvasNames.set(s.name, (canvasNames.get(s.name) ?? 0) + s.dur);
  // Frames: the renderer's compositor reports each frame it began, as
  // presented, dropped or not needed.
  const reports = asyncSlices(events, 'PipelineReporter', main.pid).filter(inWindow);
  const state = (r) => r.args?.frame_reporter?.state ?? r.args?.chrome_frame_reporter?.state ?? '';
  // A frame that several sources took part in is reported once for each,
  // with the same presentation time.
  const presented = [...new Set(reports.filter((r) => /PRESENTED/.test(state(r))).map((r) => r.end.toFixed(1)))]
    .map(Number).sort((a, b) => a - b);
  const dropped = reports.filter((r) => /DROPPED/.test(state(r))).length;
  const intervals = presented.slice(1).map((t, i) => t - presented[i]);
  const latencies = asyncSlices(events, 'EventLatency', main.pid).filter(inWindow)
    .filter((l) => /MOVED|DRAGGED/.test(l.args?.event_latency?.event_type ?? '')).map((l) => l.dur);
  return {
    handler: handler.map((s) => s.dur), raf: raf.map((s) => s.dur), main: beginMain.map((s) => s.dur),
    busy: beginMain.length > 0 ? busy / beginMain.length : NaN,
    canvas: canvasPerFrame, canvasNames, intervals, dropped, frames: presented.length, latencies,
  };
}

const server = await startServer(folder);
const browser = await launchChromium();

try {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  console.log(`${os.cpus()[0].model}, ${os.cpus().length} logical processors, ` +
    `Chromium ${await chromiumVersion(browser)}; ms, median / 95th percentile`);
  await page.goto('chrome://gpu', { waitUntil: 'load' });
  const gpu = await page.evaluate(() => new Promise((resolve) => setTimeout(() => {
    const view = document.querySelector('info-view');
    resolve((view?.shadowRoot ?? document.body).textContent.replace(/\s+/g, ' '));
  }, 1000)));
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl');
    const names = gl?.getExtension('WEBGL_debug_renderer_info');
    return gl ? gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : 'none';
  });
  console.log(`WebGL renderer: ${renderer}; compositing: ${/Compositing: ([^*]*)/.exec(gpu)?.[1].trim() ?? 'unknown'}`);
  console.log('size        CPU  moves        handler     rAF         main/frame  canvas      interval    ' +
    'dropped  latency       received drawn presented busy/frame');
  const canvasSeen = new Map();
  const shownThrough = new Set();
  for (const rate of [1, 4]) {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    for (const [width, height] of sizes) {
      for (const mode of ['60 Hz', '250 Hz']) {
        await page.setViewport(viewportFor(width, height));
        await page.goto(server.origin + '/', { waitUntil: 'load' });
        await page.evaluate(() => window.equitide.ready);
        // (Pages built before the choice was offered have only the 2D canvas.)
        const through = await page.evaluate(async (kind) => {
          if (!window.equitide.presentWith) return '2d';
          if (kind) window.equitide.presentWith(kind);
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          return window.equitide.presentation();
        }, presentation);
        if (presentation && through !== presentation) throw new Error(`the picture goes through ${through}`);
        if (!shownThrough.has(through)) {
          shownThrough.add(through);
          console.log(`the picture goes through ${through}`);
        }
        const box = await page.evaluate(() => {
          const r = document.getElementById('ImgDisplay').getBoundingClientRect();
          return { x: r.x, y: r.y, w: r.width, h: r.height };
        });
        if (box.w !== width || box.h !== height) throw new Error(`picture is ${box.w} x ${box.h}`);
        // Counted in the page: the pointer moves it received.
        await page.evaluate(() => {
          window.benchCounts = { moves: 0 };
          window.addEventListener('pointermove', () => ++window.benchCounts.moves, { capture: true });
        });
        const drawsBefore = await page.evaluate(() => window.equitide.draws ?? NaN);
        // A circle around the centre, a little under the Earth's circle:
        // every move turns the Sun and changes the picture.
        const at = (i, n) => {
          const a = (2 * Math.PI * i) / n;
          return { x: box.x + width / 2 + 0.3 * width * Math.cos(a), y: box.y + height / 2 - 0.3 * height * Math.sin(a) };
        };
        const start = at(0, 1);
        await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...start, buttons: 0 });
        await cdp.send('Input.dispatchMouseEvent',
          { type: 'mousePressed', ...start, button: 'left', buttons: 1, clickCount: 1 });
        await page.tracing.start({ categories });
        const n = mode === '250 Hz' ? 600 : 300;
        // Sent on a clock, never waiting for the page: a mouse reports at its
        // rate whatever the page does with it.
        const period = mode === '250 Hz' ? 4 : kVsync;
        const t0 = performance.now();
        const sent = [];
        for (let i = 1; i <= n; ++i) {
          sent.push(cdp.send('Input.dispatchMouseEvent',
            { type: 'mouseMoved', ...at(i, 150), button: 'left', buttons: 1 }));
          const wait = t0 + period * i - performance.now();
          if (wait > 0) await sleep(wait);
        }
        await Promise.all(sent);
        // Two more frames, so that the last move is shown.
        await page.evaluate(() => new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
        const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
        await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at(n, n), button: 'left', buttons: 0 });
        const counts = await page.evaluate(() => window.benchCounts);
        const drawsAfter = await page.evaluate(() => window.equitide.draws ?? NaN);
        const events = trace.traceEvents ?? trace;
        if (process.env.FRAME_DUMP) {
          (await import('node:fs')).writeFileSync(process.env.FRAME_DUMP, JSON.stringify(events));
          process.exit(0);
        }
        // The trace's clock is the browser's monotonic clock; the page's
        // window is found from the first and last pointer move it saw.
        const moves = events.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'pointermove');
        const first = Math.min(...moves.map((e) => e.ts)) / 1000, last = Math.max(...moves.map((e) => e.ts)) / 1000;
        const r = analyse(events, first - 1, last + 100);
        for (const [name, total] of r.canvasNames) canvasSeen.set(name, (canvasSeen.get(name) ?? 0) + total);
        console.log(`${`${width}x${height}`.padEnd(11)} ${`${rate}x`.padEnd(4)} ${mode.padEnd(12)} ` +
          `${pair(r.handler).padEnd(11)} ${pair(r.raf).padEnd(11)} ${pair(r.main).padEnd(11)} ` +
          `${pair(r.canvas).padEnd(11)} ${pair(r.intervals).padEnd(11)} ${String(r.dropped).padEnd(8)} ` +
          `${pair(r.latencies).padEnd(13)} ${String(counts.moves).padEnd(8)} ` +
          `${String(Number.isNaN(drawsBefore) ? '-' : drawsAfter - drawsBefore).padEnd(5)} ${String(r.frames).padEnd(9)} ` +
          `${r.busy.toFixed(1)}`);
      }
    }
  }
  console.log('canvas slices seen (ms in all): ' +
    [...canvasSeen].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, t]) => `${n} ${t.toFixed(0)}`).join(', '));
} finally {
  await browser.close();
  server.server.close();
}
