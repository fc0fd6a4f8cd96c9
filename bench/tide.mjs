// The model and the scene in the web page against the desktop, in one run:
// EvaluateTide (the page's build of the model, bench/PageTideBench.cpp), one
// fill of the picture and DrawScene painted whole at 512 x 512 (the page
// itself, as bench/browser.mjs times them) in Chromium, and the desktop's
// BM_EvaluateTide, BM_Fill/512/512 and BM_DrawSceneWhole/512/512
// (equitide_bench of a native build) in turn with them, repetition by
// repetition, so that both see the machine alike; medians, and the ratios of
// the medians.
//
//   node bench/tide.mjs WEB_BUILD_DIR [EQUITIDE_BENCH] [REPETITIONS]
//
// WEB_BUILD_DIR is the web build (build/web: its bench/ and page/ folders);
// without EQUITIDE_BENCH only the page is timed. Runs Chromium as
// bench/chromium.mjs starts it.

import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';

import { startServer } from '../tests/browser/server.mjs';

import { chromiumVersion, launchChromium, median, viewportFor } from './chromium.mjs';

const given = process.argv.slice(2);
const repetitionsArg = given.find((a) => /^\d+$/.test(a));
const [build, nativeBench] = given.filter((a) => !/^\d+$/.test(a));
if (!build) {
  console.error('usage: node bench/tide.mjs WEB_BUILD_DIR [EQUITIDE_BENCH] [REPETITIONS]');
  process.exit(2);
}
const repetitions = Number(repetitionsArg ?? 15);


// The desktop's figures, microseconds per call, from one short run.
const kDesktop = { tide: 'BM_EvaluateTide', fill: 'BM_Fill/512/512', draw: 'BM_DrawSceneWhole/512/512' };
const desktop = () => {
  const filter = `^(${Object.values(kDesktop).join('|')})$`;
  const out = execFileSync(nativeBench, [`--benchmark_filter=${filter}`, '--benchmark_min_time=0.2',
    '--benchmark_format=json'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const figures = {};
  for (const run of JSON.parse(out).benchmarks) {
    const scale = { ns: 1e-3, us: 1, ms: 1e3 }[run.time_unit];
    for (const [key, name] of Object.entries(kDesktop)) if (run.name === name) figures[key] = run.real_time * scale;
  }
  return figures;
};

const benchServer = await startServer(path.join(build, 'bench'));
const pageServer = await startServer(path.join(build, 'page'));
const browser = await launchChromium();
try {
  const model = await browser.newPage();
  await model.goto(benchServer.origin + '/', { waitUntil: 'load' });
  await model.waitForFunction(() => typeof Module === 'object' && Module.calledRun === true);
  // Enough calls first for the engine's optimising compiler to take over.
  await model.evaluate(() => Module._equitide_bench_evaluate_tide(5000));

  const page = await browser.newPage();
  await page.setViewport(viewportFor(512, 512));
  await page.goto(pageServer.origin + '/', { waitUntil: 'load' });
  await page.evaluate(() => window.equitide.ready);
  const size = await page.evaluate(() => {
    const c = document.getElementById('ImgDisplay');
    return [c.width, c.height];
  });
  if (size[0] !== 512 || size[1] !== 512) throw new Error(`picture is ${size.join(' x ')}, expected 512 x 512`);
  await page.evaluate(() => window.equitide.drawScene(500));

  const inPage = { tide: [], fill: [], draw: [] }, onDesktop = { tide: [], fill: [], draw: [] };
  for (let r = 0; r < repetitions; ++r) {
    inPage.tide.push(await model.evaluate(() => {
      const each = [];
      for (let i = 0; i < 9; ++i) each.push(Module._equitide_bench_evaluate_tide(500));
      return each.sort((a, b) => a - b)[4];
    }));
    const drawn = await page.evaluate(() => {
      const time = (f) => {
        const each = [];
        for (let i = 0; i < 9; ++i) {
          const t = performance.now();
          f(100);
          each.push((performance.now() - t) * 10);
        }
        return each.sort((a, b) => a - b)[4];
      };
      return { fill: time(window.equitide.fill), draw: time(window.equitide.drawScene) };
    });
    inPage.fill.push(drawn.fill);
    inPage.draw.push(drawn.draw);
    if (nativeBench) {
      const d = desktop();
      for (const key of Object.keys(onDesktop)) onDesktop[key].push(d[key]);
    }
  }
  const load = os.loadavg().map((l) => l.toFixed(1)).join(' ');
  console.log(`${os.cpus()[0].model}, ${os.cpus().length} processors, Chromium `
    + `${await chromiumVersion(browser)}, load average ${load}; medians of ${repetitions}`);
  const range = (values) => `${median(values).toFixed(1)} us (${Math.min(...values).toFixed(1)} to ${Math.max(...values).toFixed(1)})`;
  for (const [key, what] of [['tide', 'EvaluateTide'], ['fill', 'one fill, 512 x 512'],
    ['draw', 'DrawScene painted whole, 512 x 512']]) {
    let line = `${what.padEnd(36)} page ${range(inPage[key])}`;
    if (nativeBench) {
      line += `, desktop ${range(onDesktop[key])}, ratio ${(median(inPage[key]) / median(onDesktop[key])).toFixed(2)}`;
    }
    console.log(line);
  }
} finally {
  await browser.close();
  benchServer.server.close();
  pageServer.server.close();
}
