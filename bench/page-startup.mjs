// The one-file page's start-up in Chromium: from the start of the page's
// navigation until its first picture is on the screen (the browser's first
// contentful paint; the picture is the page's first content) and, before
// that, until the picture is put into its canvas; for the one file opened
// from disk and, as the floor, a trivial page beside it that puts one
// 512 x 512 image into a canvas from its own script; at 512 x 512, without
// and with Chromium's CPU throttling at 4 x, medians over repetitions (each
// in a fresh tab), all in one run of one browser.
//
//   node bench/page-startup.mjs ONE_FILE... [REPETITIONS]
//
// With more than one file (builds of the page made with other options),
// each figure is taken for each file in turn, in the same run.
//
// Runs Chromium as bench/chromium.mjs starts it.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { chromiumVersion, launchChromium, median, viewportFor } from './chromium.mjs';

const given = process.argv.slice(2);
const files = given.filter((a) => !/^\d+$/.test(a));
const repetitionsArg = given.find((a) => /^\d+$/.test(a));
if (files.length === 0) {
  console.error('usage: node bench/page-startup.mjs ONE_FILE... [REPETITIONS]');
  process.exit(2);
}
const repetitions = Number(repetitionsArg ?? 15);
const kSide = 512;

// The floor: a page that puts one image of the picture's size at once.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'equitide-startup-'));
const trivial = path.join(scratch, 'trivial.html');
fs.writeFileSync(trivial, `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>trivial</title></head><body>
<canvas id="c" width="${kSide}" height="${kSide}"></canvas>
<script>
const pixels = new Uint8ClampedArray(${kSide} * ${kSide} * 4).fill(255);
document.getElementById('c').getContext('2d').putImageData(new ImageData(pixels, ${kSide}, ${kSide}), 0, 0);
</script></body></html>
`);
const pages = [['trivial page', trivial], ...files.map((f, i) => [files.length > 1 ? `one file ${i + 1}` : 'one file', path.resolve(f)])];

const browser = await launchChromium(['--allow-file-access-from-files']);


try {
  console.log(`${os.cpus()[0].model}, Chromium ${await chromiumVersion(browser)}`);
  files.forEach((file, i) => console.log(`${files.length > 1 ? `one file ${i + 1}` : 'one file'}: ${file}`));
  console.log(`${'what'.padEnd(16)} throttling   medians of ${repetitions}: picture put, picture shown`);
  for (const rate of [1, 4]) {
    const times = pages.map(() => []), shown = pages.map(() => []);
    // The pages in turn, so that a change in the machine's load reaches each alike.
    for (let r = 0; r < repetitions; ++r) {
      for (const [which, [, file]] of pages.entries()) {
        const page = await browser.newPage();
        try {
          const cdp = await page.createCDPSession();
          await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          await page.setViewport(viewportFor(kSide, kSide));
          // The first image put into a canvas, timed from the navigation's start.
          await page.evaluateOnNewDocument(() => {
            const put = CanvasRenderingContext2D.prototype.putImageData;
            CanvasRenderingContext2D.prototype.putImageData = function (...a) {
              if (self.firstPicture === undefined) self.firstPicture = performance.now();
              return put.apply(this, a);
            };
          });
          await page.goto(new URL(`file://${file}`).href, { waitUntil: 'load' });
          await page.waitForFunction(() => self.firstPicture !== undefined
            && performance.getEntriesByName('first-contentful-paint').length > 0, { polling: 'raf' });
          times[which].push(await page.evaluate(() => self.firstPicture));
          shown[which].push(await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime));
        } finally {
          await page.close();
        }
      }
    }
    const throttling = (rate === 1 ? 'none' : `${rate} x`).padEnd(12);
    pages.forEach(([name], i) => console.log(`${name.padEnd(16)} ${throttling} ${median(times[i]).toFixed(1).padStart(6)} ms ${median(shown[i]).toFixed(1).padStart(6)} ms`));
  }
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
