// What the page's benchmarks share: Debian's chromium (or the one $CHROMIUM
// names), headless, driven over the DevTools protocol by the browser tests'
// puppeteer-core (npm ci in tests/browser; the install script does it), the
// page's frame around its picture, and the medians they report.

import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

export const kCaption = 24; // the caption bar above the form
export const kBevels = 4;   // the panel's bevels around the picture

// The viewport in which the page's picture is width x height.
export function viewportFor(width, height) {
  return { width: width + kBevels, height: height + kBevels + kCaption, deviceScaleFactor: 1 };
}

// Chromium with the benchmark's own switches besides the usual ones.
export function launchChromium(extra = []) {
  const args = ['--no-first-run', '--no-default-browser-check', '--mute-audio', ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args, protocol: 'cdp',
  });
}

// The browser's version as Chromium names it, such as "156.0.8078.149".
export async function chromiumVersion(browser) {
  return (await browser.version()).replace(/^[^/]*\//, '');
}

// The value at the share p of the sorted values (0.5: the median).
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

export const median = (values) => percentile(values, 0.5);
