// The web page's figures in Chromium: the scene's drawing, and the move path
// (a pointer move while dragging reported to the program, the handler's
// redraw, the picture copied into the page's canvas), at 512 x 512 and
// 1920 x 1080, medians over repetitions, all in one run of one browser.
//
//   node bench/browser.mjs PAGE_DIR [REPETITIONS]
//
// Uses the browser tests' puppeteer-core (npm ci in tests/browser; the
// install script does it) and Debian's chromium, or the one $CHROMIUM names.

import { createRequire } from 'node:module';
import os from 'node:os';

import { startServer } from '../tests/browser/server.mjs';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

const [folder, repetitionsArg] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node bench/browser.mjs PAGE_DIR [REPETITIONS]');
  process.exit(2);
}
const repetitions = Number(repetitionsArg ?? 9);
const kCaption = 24; // the caption bar above the form
const kBevels = 4;   // the panel's bevels around the picture

const server = await startServer(folder);
const args = ['--no-first-run', '--no-default-browser-check', '--mute-audio'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args, protocol: 'cdp',
});

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

try {
  const page = await browser.newPage();
  console.log(`${os.cpus()[0].model}, Chromium ${(await browser.version()).replace(/^[^/]*\//, '')}`);
  console.log('what                         size         median of ' + repetitions);
  for (const [width, height] of [[512, 512], [1920, 1080]]) {
    await page.setViewport({ width: width + kBevels, height: height + kBevels + kCaption, deviceScaleFactor: 1 });
    await page.goto(server.origin + '/', { waitUntil: 'load' });
    await page.evaluate(() => window.equitide.ready);
    const got = await page.evaluate(() => {
      const c = document.getElementById('ImgDisplay');
      return [c.width, c.height];
    });
    if (got[0] !== width || got[1] !== height) throw new Error(`picture is ${got.join(' x ')}, expected ${width} x ${height}`);
    const figures = await page.evaluate((reps) => {
      const inner = 50;
      const draw = [];
      const move = [];
      // A left press at the right edge starts a drag; each move then turns
      // the Sun by a pixel's angle, as a hand does.
      const Press = 0, Release = 2, Move = 3, ssLeft = 8;
      const c = document.getElementById('ImgDisplay');
      const x0 = c.width - 1, y0 = c.height / 2;
      for (let r = 0; r < reps; ++r) {
        let t = performance.now();
        window.equitide.drawScene(inner);
        draw.push((performance.now() - t) / inner);
        Module._equitide_mouse(Press, 0, ssLeft, x0 + 2, y0 + 2);
        t = performance.now();
        for (let i = 0; i < inner; ++i) {
          Module._equitide_mouse(Move, 0, ssLeft, x0 + 2, y0 + 2 - (i % 20));
          window.equitide.paintNow();
        }
        move.push((performance.now() - t) / inner);
        Module._equitide_mouse(Release, 0, 0, x0 + 2, y0 + 2);
      }
      return { draw, move };
    }, repetitions);
    const size = `${width} x ${height}`.padEnd(12);
    console.log(`DrawScene                    ${size} ${(median(figures.draw) * 1000).toFixed(0)} us`);
    console.log(`move path (to the canvas)    ${size} ${(median(figures.move) * 1000).toFixed(0)} us`);
  }
} finally {
  await browser.close();
  server.server.close();
}
