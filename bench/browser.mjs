// The web page's figures in Chromium: one fill of the picture, the scene
// drawn and painted whole, and the move path (a pointer move while dragging
// reported to the program, the handler's redraw, the changed part copied into
// the page's canvas) in small steps, as a hand drags, and in jumps that turn
// the Sun by 90 degrees, at 512 x 512, 1920 x 1080 and 3840 x 2160, without
// and with Chromium's CPU throttling at 4 x, medians over repetitions, all in
// one run of one browser.
//
//   node bench/browser.mjs PAGE_DIR... [REPETITIONS]
//
// With more than one folder (builds of the page made with other options),
// each figure is taken for each folder in turn, in the same run.
//
// Runs Chromium as bench/chromium.mjs starts it.

import os from 'node:os';

import { startServer } from '../tests/browser/server.mjs';

import { chromiumVersion, launchChromium, median, viewportFor } from './chromium.mjs';

const given = process.argv.slice(2);
const folders = given.filter((a) => !/^\d+$/.test(a));
const repetitionsArg = given.find((a) => /^\d+$/.test(a));
if (folders.length === 0) {
  console.error('usage: node bench/browser.mjs PAGE_DIR... [REPETITIONS]');
  process.exit(2);
}
const repetitions = Number(repetitionsArg ?? 9);

const servers = [];
for (const folder of folders) servers.push(await startServer(folder));
const browser = await launchChromium();


try {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  console.log(`${os.cpus()[0].model}, Chromium ${await chromiumVersion(browser)}`);
  if (folders.length > 1) folders.forEach((folder, i) => console.log(`page ${i + 1}: ${folder}`));
  console.log(`${folders.length > 1 ? 'page ' : ''}what                         size         throttling   median of ${repetitions}`);
  for (const rate of [1, 4]) {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    for (const [width, height] of [[512, 512], [1920, 1080], [3840, 2160]]) for (const [which, server] of servers.entries()) {
      await page.setViewport(viewportFor(width, height));
      await page.goto(server.origin + '/', { waitUntil: 'load' });
      await page.evaluate(() => window.equitide.ready);
      const got = await page.evaluate(() => {
        const c = document.getElementById('ImgDisplay');
        return [c.width, c.height];
      });
      if (got[0] !== width || got[1] !== height) throw new Error(`picture is ${got.join(' x ')}, expected ${width} x ${height}`);
      const figures = await page.evaluate((reps) => {
        const inner = 40;
        const fill = [], draw = [], steps = [], jumps = [];
        const Press = 0, Release = 2, Move = 3, ssLeft = 8;
        const c = document.getElementById('ImgDisplay');
        const right = [c.width - 10 + 2, c.height / 2 + 2], top = [c.width / 2 + 3, 12];
        // The moves, timed to the canvas: each one redrawn and painted.
        const drag = (at) => {
          Module._equitide_mouse(Press, 0, ssLeft, right[0], right[1]);
          window.equitide.paintNow();
          const t = performance.now();
          for (let i = 1; i <= inner; ++i) {
            Module._equitide_mouse(Move, 0, ssLeft, ...at(i));
            window.equitide.paintNow();
          }
          const each = (performance.now() - t) / inner;
          Module._equitide_mouse(Release, 0, 0, right[0], right[1]);
          return each;
        };
        for (let r = 0; r < reps; ++r) {
          let t = performance.now();
          // (Pages built before the fill was offered have none.)
          if (window.equitide.fill) {
            window.equitide.fill(inner);
            fill.push((performance.now() - t) / inner);
          }
          t = performance.now();
          window.equitide.drawScene(inner);
          draw.push((performance.now() - t) / inner);
          window.equitide.paintNow();
          // Two pixels a move, up and down a column near the right edge.
          steps.push(drag((i) => [right[0], right[1] - 2 * (i % 40 < 20 ? i % 20 : 20 - i % 20) - 1]));
          jumps.push(drag((i) => (i % 2 ? top : right)));
        }
        return { fill, draw, steps, jumps };
      }, repetitions);
      const size = `${width} x ${height}`.padEnd(12);
      const throttling = (rate === 1 ? 'none' : `${rate} x`).padEnd(12);
      const label = folders.length > 1 ? `${which + 1}`.padEnd(5) : '';
      const show = (what, values) =>
        console.log(`${label}${what.padEnd(28)} ${size} ${throttling} ${(median(values) * 1000).toFixed(0)} us`);
      if (figures.fill.length > 0) show('one fill', figures.fill);
      show('DrawScene, painted whole', figures.draw);
      show('move path, small steps', figures.steps);
      show('move path, 90-degree jumps', figures.jumps);
    }
  }
} finally {
  await browser.close();
  for (const server of servers) server.server.close();
}
