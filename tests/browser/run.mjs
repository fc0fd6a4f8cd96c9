// The web page of equitide in a real browser: Debian's chromium, headless,
// driven over the DevTools protocol by puppeteer-core, with the page served
// from a static folder by a server of our own on 127.0.0.1.
//
// Usage:
//   node run.mjs --page DIR --sweep FILE --pointer-ranges FILE [--only NAME]...
//
//   --page DIR             the static folder of the web build (index.html at its root)
//   --sweep FILE           the desktop's tide ranges for the Sun angles -pi + i * 2 pi / 3600,
//                          i = 0..3600: one integer (mm) a line, 3601 lines
//   --pointer-ranges FILE  the desktop's tide range for a press at every pixel of a
//                          512 x 512 picture: 512 * 512 little-endian int32, row-major
//   --cli PATH             the desktop's equitide-cli, whose pictures the page's must equal
//   --work DIR             a folder for the desktop's pictures
//   --scene-sweep DIR      the web build's folder with scene_sweep.js and .wasm: the scene's
//                          coordinates over many sizes and angles, run in the browser
//   --desktop-scene-sweep PATH  the desktop's scene_sweep, which compares them
//   --scene-expect 'CATEGORY=N ...'  the counts of values that may differ
//   --only NAME            run only the named case (may be given more than once)
//
// The browser is /usr/bin/chromium unless $CHROMIUM names another. Run
// `npm ci` here first (scripts/install-deps does). As a ctest entry:
//   add_test(NAME web_page_in_browser
//     COMMAND ${NODE} ${PROJECT_SOURCE_DIR}/tests/browser/run.mjs
//             --page <web build's static folder> --sweep <sweep file> --pointer-ranges <ranges file>)
//
// Prints "ok NAME" or "FAIL NAME: reason" for each case, then
// "browser: N passed, N failed"; exits 0 when every case passed, 1 otherwise.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import { mimeType, startServer } from './server.mjs';

// The picture of the desktop's start-up, 512 x 512, lies in a client area
// of 516 x 516; this viewport gives the page that client area below its
// caption bar of 24 pixels.
const kViewport = { width: 516, height: 540 };
const kSide = 512;
const kSweepSteps = 3600;
const kLoadTimeoutMs = 20000;
const kCaseTimeoutMs = 60000;

function usage(message) {
  console.log(`FAIL run.mjs: ${message}`);
  console.log('usage: node run.mjs --page DIR --sweep FILE --pointer-ranges FILE [--only NAME]...');
  process.exit(1);
}

function parseArgs(argv) {
  const options = { only: [] };
  for (let i = 0; i < argv.length; ++i) {
    const flag = argv[i];
    const value = argv[i + 1];
    if (!['--page', '--sweep', '--pointer-ranges', '--cli', '--work', '--scene-sweep', '--desktop-scene-sweep', '--scene-expect', '--only'].includes(flag)) usage(`unknown argument '${flag}'`);
    if (value === undefined) usage(`${flag} needs a value`);
    ++i;
    if (flag === '--only') options.only.push(value);
    else options[flag.slice(2)] = value;
  }
  if (!options.page) usage('--page DIR is missing');
  return options;
}

// ---------------------------------------------------------------------------
// The desktop's reference figures.

function readSweep(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  if (lines.length !== kSweepSteps + 1) throw new Error(`${file} has ${lines.length} lines, expected ${kSweepSteps + 1}`);
  return lines.map((line, i) => {
    if (!/^-?\d+$/.test(line.trim())) throw new Error(`${file}:${i + 1}: '${line}' is not an integer`);
    return Number(line);
  });
}

function readPointerRanges(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length !== kSide * kSide * 4) throw new Error(`${file} has ${bytes.length} bytes, expected ${kSide * kSide * 4}`);
  const ranges = new Int32Array(kSide * kSide);
  for (let i = 0; i < ranges.length; ++i) ranges[i] = bytes.readInt32LE(4 * i);
  return ranges;
}

// ---------------------------------------------------------------------------
// The static server: files of one folder, nothing outside it, no listings.

// One request to the server as sent, the path byte for byte.
function rawGet(origin, rawPath) {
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

function decodePng(buffer) {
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

class CaseFailure extends Error {}

function check(condition, message) {
  if (!condition) throw new CaseFailure(message);
}

const Pi = Math.PI;
// Sun angles of the sweep, by index: -pi + i * 2 pi / 3600.
const kSweepIndex = { '-pi/2': 900, 0: 1800, 'pi/2': 2700, '3pi/4': 3150, pi: 3600 };
const captionOf = (range) => `Tidenhub: ${range} mm`;

class Harness {
  constructor(page, refs) {
    this.page = page;
    this.refs = refs;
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

  // Moves the mouse to picture pixel (x, y) unless it is there.
  async move(x, y) {
    const [px, py] = await this.at(x, y);
    if (px === this.mouseAt[0] && py === this.mouseAt[1]) return;
    await this.page.mouse.move(px, py);
    this.mouseAt = [px, py];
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
function checkPictureInClientArea(p, when) {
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
// The cases.

// Mouse sequences, in the desktop's picture pixels on the 512 x 512 picture
// of the start (Sun straight up). `caption` is the expected caption after
// the steps, given by a pixel of the pointer ranges or by a sweep angle;
// null keeps the start's. `dragging` is what a bare move afterwards shows:
// a move that turns the Sun while dragging and turns nothing otherwise.
const S = {
  press: (x, y, button = 'left') => ({ kind: 'press', x, y, button }),
  release: (x, y, button = 'left') => ({ kind: 'release', x, y, button }),
  move: (x, y) => ({ kind: 'move', x, y }),
  doubleClick: (x, y, button = 'left') => ({ kind: 'doubleClick', x, y, button }),
  keys: (...keys) => ({ kind: 'keys', keys }),
  resize: (width, height) => ({ kind: 'resize', width, height }),
};

const kSequences = [
  { name: 'press right of the centre', steps: [S.press(511, 256)], caption: { pixel: [511, 256] }, draws: 1 },
  { name: 'press at the top', steps: [S.press(256, 0)], caption: { pixel: [256, 0] }, draws: 1 },
  { name: 'press at the left edge', steps: [S.press(0, 256)], caption: { pixel: [0, 256] }, draws: 1 },
  { name: 'press at the bottom', steps: [S.press(256, 511)], caption: { pixel: [256, 511] }, draws: 1 },
  { name: 'press top left', steps: [S.press(0, 0)], caption: { pixel: [0, 0] }, draws: 1 },
  { name: 'press top right', steps: [S.press(511, 0)], caption: { pixel: [511, 0] }, draws: 1 },
  { name: 'press at the centre', steps: [S.press(256, 256)], caption: { angle: 0 }, draws: 1 },
  { name: 'press and release', steps: [S.press(511, 256), S.release(511, 256)], caption: { pixel: [511, 256] }, draws: 1, dragging: false },
  { name: 'right press with keys held', steps: [S.keys('Shift', 'Control'), S.press(0, 256, 'right')], caption: { angle: 'pi' }, draws: 1 },
  { name: 'middle press', steps: [S.press(511, 256, 'middle')], caption: { pixel: [511, 256] }, draws: 1 },
  { name: 'move without press', steps: [S.move(300, 300), S.move(10, 10)], caption: null, draws: 0, dragging: false },
  { name: 'move after release', steps: [S.press(511, 256), S.release(511, 256), S.move(256, 0)], caption: { angle: 0 }, draws: 1, dragging: false },
  { name: 'drag', steps: [S.press(511, 256), S.move(400, 100), S.move(256, 0)], caption: { angle: 'pi/2' }, draws: 3 },
  { name: 'left double-click draws three times', steps: [S.doubleClick(511, 256)], caption: { angle: 0 }, draws: 3, dragging: false },
  {
    name: 'a second press back where the first was is no double-click once the pointer went further',
    steps: [S.press(511, 256), S.release(511, 256), S.move(490, 256), S.press(511, 256), S.release(511, 256)],
    caption: { pixel: [511, 256] },
    draws: 2,
    dragging: false,
  },
  { name: 'right double-click draws twice', steps: [S.move(511, 256), S.doubleClick(256, 0, 'right')], caption: { angle: 'pi/2' }, draws: 2, dragging: false },
  {
    name: 'left drag continued outside the page',
    steps: [S.press(300, 256), S.move(-1000, 256)],
    caption: { angle: 'pi' },
    draws: 2,
  },
  {
    name: 'left drag follows outside the page on every side',
    steps: [S.press(300, 256), S.move(-1000, 256), S.move(256, -1000), S.move(1512, 256), S.move(256, 1511)],
    caption: { angle: '-pi/2' },
    draws: 5,
  },
  {
    name: 'left release outside the page ends the drag',
    steps: [S.press(300, 256), S.move(-1000, 256), S.release(-1000, 256)],
    caption: { angle: 'pi' },
    draws: 2,
    dragging: false,
  },
  {
    name: 'right drag off the picture is not followed',
    steps: [S.press(300, 256, 'right'), S.move(-1000, 256), S.release(-1000, 256, 'right')],
    caption: { angle: 0 },
    draws: 1,
    dragging: true,
  },
  {
    // Chromium hands the page a middle drag's moves outside it.
    name: 'middle drag off the picture is not followed',
    steps: [S.press(300, 256, 'middle'), S.move(-1000, 256), S.move(256, -1000), S.release(256, -1000, 'middle')],
    caption: { angle: 0 },
    draws: 1,
    dragging: true,
  },
  {
    name: 'after a right release outside, bare moves turn the Sun',
    steps: [S.press(300, 256, 'right'), S.release(-1000, 256, 'right'), S.move(256, 0)],
    caption: { angle: 'pi/2' },
    draws: 2,
    dragging: true,
  },
  {
    // The pointer's way back to the picture is a move while dragging.
    name: 'a click on the picture ends a drag released outside',
    steps: [S.press(300, 256, 'right'), S.release(-1000, 256, 'right'), S.press(0, 256), S.release(0, 256)],
    caption: { angle: 'pi' },
    draws: 3,
    dragging: false,
  },
  {
    name: 'a release over the picture reaches it after a press on the bevel',
    steps: [S.press(300, 256, 'right'), S.release(-1000, 256, 'right'), S.press(-1, 100, 'middle'), S.release(100, 100, 'middle')],
    caption: { angle: '3pi/4' },
    draws: 2,
    dragging: false,
  },
  {
    name: 'a left press on the bevel turns nothing',
    steps: [S.press(-1, 100), S.move(100, 100), S.release(100, 100)],
    caption: null,
    draws: 0,
    dragging: false,
  },
  {
    name: 'while the left button captures, other buttons go to the picture too',
    steps: [S.press(511, 256), S.press(-1, 256, 'right'), S.release(-1, 256, 'right')],
    caption: { angle: 'pi' },
    draws: 3,
  },
  {
    // The press, one redraw at the new size, the move to the release.
    name: 'a resize during a left drag keeps the capture',
    steps: [S.press(300, 256), S.resize(200, 300), S.release(100, 700)],
    caption: { angle: '-pi/2' },
    draws: 3,
    dragging: false,
  },
];

async function playSequence(h, c) {
  const start = await h.caption();
  const before = await h.draws();
  const held = new Set();
  for (const step of c.steps) {
    if (step.kind === 'press') {
      await h.press(step.x, step.y, step.button);
      held.add(step.button);
    } else if (step.kind === 'release') {
      await h.release(step.x, step.y, step.button);
      held.delete(step.button);
    } else if (step.kind === 'move') {
      await h.move(step.x, step.y);
    } else if (step.kind === 'doubleClick') {
      await h.doubleClick(step.x, step.y, step.button);
    } else if (step.kind === 'keys') {
      for (const key of step.keys) await h.page.keyboard.down(key);
    } else if (step.kind === 'resize') {
      await h.resizePicture(step.width, step.height);
      await h.settle();
      const p = await h.picture();
      check(p.width === step.width && p.height === step.height, `picture is ${p.width} x ${p.height} after the resize, expected ${step.width} x ${step.height}`);
    }
  }
  const want = c.caption === null ? start.title : c.caption.pixel ? h.captionAtPixel(...c.caption.pixel) : h.captionAtAngle(String(c.caption.angle));
  await h.expectCaption(want, 'after the steps');
  await h.expectDraws(c.draws, before, 'after the steps');
  if (c.dragging === undefined) return;
  check(held.size === 0, 'the dragging state is looked at only with no button held');
  // A bare move to where the range differs from the caption's: the top
  // centre of an even-sized picture has the Sun straight up, the middle of
  // its right edge has it in line with the Moon.
  const p = await h.picture();
  check(p.width % 2 === 0 && p.height % 2 === 0, 'the dragging state is looked at on a picture of even sizes');
  const [target, angle] = want === h.captionAtAngle('pi/2') ? [[p.width - 1, p.height / 2], 0] : [[p.width / 2, 0], 'pi/2'];
  check(h.captionAtAngle(String(angle)) !== want, `no bare move tells dragging from not dragging at '${want}'`);
  const drawn = await h.draws();
  await h.move(...target);
  if (c.dragging) {
    await h.expectCaption(h.captionAtAngle(String(angle)), `bare move to (${target}) while dragging`);
    await h.expectDraws(1, drawn, `bare move to (${target}) while dragging`);
  } else {
    await h.expectCaption(want, `bare move to (${target}) without dragging`);
    await h.expectDraws(0, drawn, `bare move to (${target}) without dragging`);
  }
}

// The desktop's end-to-end probes: the start-up scene (Sun straight up) at
// 512 x 512, and the same scene resized to 800 x 600.
const kBlack = [0, 0, 0];
const kGray = [128, 128, 128];
const kWhite = [255, 255, 255];
const kScreens = [
  {
    name: 'screenshot of the start picture',
    size: null,
    probes: [
      ['top-left corner', 0, 0, kBlack],
      ['bottom-right corner', 511, 511, kBlack],
      ['inside the Earth, below the centre', 256, 400, kBlack],
      ['between outline and water, far side', 49, 256, kBlack],
      ['centre, where the lines meet', 256, 256, kGray],
      ['Moon line', 320, 256, kGray],
      ['Sun line', 256, 120, kGray],
      ['Earth outline, far side', 51, 256, kGray],
      ['water on the Moon side', 465, 256, kWhite],
      ['water on the far side', 47, 256, kWhite],
      ['water under the Sun', 256, 56, kWhite],
    ],
  },
  {
    name: 'screenshot after a resize to 800 x 600',
    size: [800, 600],
    probes: [
      ['top-left corner', 0, 0, kBlack],
      ['bottom-right corner', 799, 599, kBlack],
      ['centre, where the lines meet', 400, 300, kGray],
      ['Earth outline, far side', 80, 300, kGray],
      ['Moon line', 700, 300, kGray],
    ],
  },
];

async function checkScreen(h, c) {
  if (c.size) {
    await h.resizePicture(...c.size);
    await h.settle();
  }
  const p = await h.picture();
  const [w, h2] = c.size ?? [kSide, kSide];
  check(p.width === w && p.height === h2, `picture is ${p.width} x ${p.height}, expected ${w} x ${h2}`);
  const shot = await h.screenshot();
  const colour = (x, y) => shot.at(p.left + x, p.top + y);
  const wrong = [];
  for (const [what, x, y, want] of c.probes) {
    const got = colour(x, y);
    if (got === null || got.join() !== want.join()) wrong.push(`${what} (${x}, ${y}) is ${got}, expected ${want}`);
  }
  // The bevel: the four outside neighbours of the black corners are not black.
  for (const [x, y] of [[-1, 0], [0, -1], [w, h2 - 1], [w - 1, h2]]) {
    const got = colour(x, y);
    if (got === null || got.join() === kBlack.join()) wrong.push(`the bevel at (${x}, ${y}) is ${got}, expected not black`);
  }
  check(wrong.length === 0, wrong.join('; '));
}

// Resizes the viewport and looks at the new picture: client size less the
// bevels, the same Sun, one redraw, and presses mapped on the new picture.
const kResizes = [
  { name: 'viewport resize to a wider picture', size: [612, 562], presses: [[[611, 281], 0], [[306, 0], 'pi/2']] },
  { name: 'viewport resize to a smaller picture', size: [300, 200], presses: [[[150, 199], '-pi/2'], [[0, 100], 'pi']] },
  { name: 'viewport resize to an odd picture', size: [511, 511], presses: [[[255, 255], '3pi/4']] },
];

async function checkResize(h, c) {
  const start = await h.caption();
  const before = await h.draws();
  const [w, hh] = c.size;
  const p0 = await h.picture();
  const viewport = h.page.viewport();
  await h.resizePicture(w, hh);
  await h.settle();
  const p = await h.picture();
  checkPictureInClientArea(p, 'after the resize');
  check(p.width === w && p.height === hh, `picture is ${p.width} x ${p.height}, expected ${w} x ${hh}`);
  check(p.width - p0.width === h.page.viewport().width - viewport.width && p.height - p0.height === h.page.viewport().height - viewport.height,
    'the picture did not grow by what the viewport grew');
  await h.expectCaption(start.title, 'after the resize');
  await h.expectDraws(1, before, 'after the resize');
  for (const [[x, y], angle] of c.presses) {
    await h.press(x, y);
    await h.release(x, y);
    await h.expectCaption(h.captionAtAngle(String(angle)), `press at (${x}, ${y}) of the ${w} x ${hh} picture`);
  }
}

// The page's pictures against the desktop's, pixel for pixel, labels
// included: the picture is resized, a press sets a Sun angle that the
// desktop's tool can be given exactly (0 on the Moon side, pi at the left
// edge of a picture of even height, the start's pi/2 without a press), and
// the tool draws the same.
const kSamePictures = [
  { size: [512, 512], press: null, angle: null },
  { size: [800, 600], press: 'right', angle: '0' },
  { size: [333, 516], press: 'left', angle: '3.141592653589793' },
  { size: [517, 333], press: null, angle: '3.141592653589793' },
  { size: [64, 48], press: 'right', angle: '0' },
  // The Sun stays where the last press put it.
  { size: [1, 1], press: null, angle: '3.141592653589793' },
];

// The picture on the screen against the tool's picture of the same size and
// Sun angle (null: the start's); returns what differs, or null.
async function differenceFromDesktop(h, w, hh, angle) {
  check(h.refs.cli, 'needs --cli');
  await h.settle();
  const p = await h.picture();
  check(p.width === w && p.height === hh, `picture is ${p.width} x ${p.height}, expected ${w} x ${hh}`);
  const file = path.join(h.refs.work, `desktop-${w}x${hh}.png`);
  const args = ['render', '--size', `${w}x${hh}`, '--output', file];
  if (angle) args.push('--sun-angle', angle);
  const caption = execFileSync(h.refs.cli, args, { encoding: 'utf8' }).trim();
  await h.expectCaption(caption, `${w} x ${hh}`);
  const desktop = decodePng(fs.readFileSync(file));
  const shot = await h.screenshot();
  let differ = 0;
  let first = null;
  for (let y = 0; y < hh; ++y)
    for (let x = 0; x < w; ++x) {
      const got = shot.at(p.left + x, p.top + y);
      const want = desktop.at(x, y);
      if (got === null || got.join() !== want.join()) {
        ++differ;
        first = first ?? `(${x}, ${y}) is ${got}, the desktop's ${want}`;
      }
    }
  return differ > 0 ? `${w} x ${hh}: ${differ} pixels differ, first ${first}` : null;
}

async function checkSamePictures(h) {
  const wrong = [];
  for (const c of kSamePictures) {
    const [w, hh] = c.size;
    await h.resizePicture(w, hh);
    if (c.press) {
      const x = c.press === 'right' ? w - 1 : 0;
      await h.press(x, Math.floor(hh / 2));
      await h.release(x, Math.floor(hh / 2));
    }
    const difference = await differenceFromDesktop(h, w, hh, c.angle);
    if (difference) wrong.push(difference);
  }
  check(wrong.length === 0, wrong.join('; '));
}

// Along a row above the picture's centre, where the Sun's angle changes from
// pixel to pixel, at a fractional device scale factor: each
// device pixel that shows a pixel of the picture takes a press as that
// pixel, and one that shows the bevel or the background gives the picture
// nothing. The pointer stands on whole device pixels, as a mouse does. A
// device pixel whose colour mixes the picture's with the bevel's is left out,
// and so is one whose pixel has the caption of a neighbour.
async function checkPressAsDrawn(h, ratio) {
  await h.page.setViewport({ ...h.page.viewport(), deviceScaleFactor: ratio });
  await h.settle();
  const p = await h.picture();
  check(p.width === kSide && p.height === kSide, `picture is ${p.width} x ${p.height}, expected ${kSide} x ${kSide}`);
  // Each picture pixel in a colour of its own, with blue's top bit set; no
  // grey of the panel reads as one.
  await h.page.evaluate(() => {
    const canvas = document.getElementById('ImgDisplay');
    const context = canvas.getContext('2d');
    const image = context.createImageData(canvas.width, canvas.height);
    for (let y = 0; y < canvas.height; ++y)
      for (let x = 0; x < canvas.width; ++x) {
        const i = 4 * (y * canvas.width + x);
        image.data.set([x & 0xff, y & 0xff, 0x80 | (x >> 8) | ((y >> 8) << 2), 255], i);
      }
    context.putImageData(image, 0, 0);
  });
  const shot = await h.screenshot();
  const drawn = (x, y) => {
    const [r, g, b] = shot.at(x, y);
    if ((b & 0xf0) === 0x80) return [r | ((b & 3) << 8), g | (((b >> 2) & 3) << 8)];
    return r === g && g === b ? null : undefined;
  };
  const row = Math.floor((p.top + kSide / 2 - 24 + 0.5) * ratio);
  const width = Math.round(h.page.viewport().width * ratio);
  const columns = new Set();
  for (let d = 0; d < 16; ++d) {
    columns.add(d);
    columns.add(width - 1 - d);
  }
  for (let d = 16; d < width - 16; ++d) columns.add(d);
  // Before each press one far from it, whose caption a press that reaches
  // nothing leaves.
  const reference = [kSide / 2, 1];
  const referenceCaption = h.captionAtPixel(...reference);
  let pictureColumns = 0;
  for (const column of [...columns].sort((a, b) => a - b)) {
    const want = drawn(column, row);
    if (want === undefined) continue;
    // Where the device pixel's centre lies on the border between two
    // pixels either may be drawn.
    if (Number.isInteger((column + 0.5) / ratio)) continue;
    // Only where the caption tells the pixel from both its neighbours.
    if (want !== null) {
      const [x, y] = want;
      const here = h.captionAtPixel(x, y);
      if ((x > 0 && h.captionAtPixel(x - 1, y) === here) || (x + 1 < kSide && h.captionAtPixel(x + 1, y) === here)) continue;
    }
    // At the reference pixel's centre: a pixel's top left corner need not
    // be a device pixel's.
    await h.page.mouse.move(p.left + reference[0] + 0.5, p.top + reference[1] + 0.5);
    await h.page.mouse.down();
    await h.page.mouse.up();
    await h.page.mouse.move(column / ratio, row / ratio);
    h.mouseAt = [column / ratio, row / ratio];
    await h.page.mouse.down();
    await h.page.mouse.up();
    if (want !== null) ++pictureColumns;
    await h.expectCaption(want !== null ? h.captionAtPixel(...want) : referenceCaption,
      `a press at device pixel (${column}, ${row}), which shows ${want !== null ? `(${want})` : 'no picture pixel'}`);
  }
  check(pictureColumns > 8, `only ${pictureColumns} device pixels of the picture were pressed`);
}

function listDiff(got, want, label) {
  const wrong = [];
  for (let i = 0; i < want.length; ++i) if (got[i] !== want[i]) wrong.push(i);
  if (wrong.length === 0) return null;
  return `${wrong.length} of ${want.length} differ, first ${wrong.slice(0, 5).map((i) => `${label(i)}: ${got[i]} instead of ${want[i]}`).join(', ')}`;
}

const kCases = [
  {
    name: 'start caption',
    async run(h) {
      const want = h.captionAtAngle('pi/2');
      await h.expectCaption(want, 'at start');
      const p = await h.picture();
      checkPictureInClientArea(p, 'at start');
      check(p.width === kSide && p.height === kSide, `picture is ${p.width} x ${p.height} in the ${kViewport.width} x ${kViewport.height} viewport, expected ${kSide} x ${kSide}`);
      const draws = await h.draws();
      check(Number.isInteger(draws) && draws >= 1, `equitide.draws is ${draws} once ready, expected at least 1`);
    },
  },
  ...kSequences.map((c) => ({ name: c.name, run: (h) => playSequence(h, c) })),
  {
    name: 'finger press turns the Sun',
    touch: true,
    async run(h) {
      const before = await h.draws();
      const [x, y] = await h.at(511, 256);
      await h.page.touchscreen.touchStart(x, y);
      await h.expectCaption(h.captionAtPixel(511, 256), 'finger down at (511, 256)');
      const [x2, y2] = await h.at(256, 0);
      await h.page.touchscreen.touchMove(x2, y2);
      await h.expectCaption(h.captionAtPixel(256, 0), 'finger moved to (256, 0)');
      await h.page.touchscreen.touchEnd();
      await h.expectDraws(2, before, 'after the finger');
    },
  },
  ...kResizes.map((c) => ({ name: c.name, run: (h) => checkResize(h, c) })),
  ...kScreens.map((c) => ({ name: c.name, run: (h) => checkScreen(h, c) })),
  { name: 'pictures equal the desktop\'s, labels included', run: checkSamePictures },
  {
    name: 'at a device scale factor of 2 each pixel is a block of four, pressed as drawn',
    async run(h) {
      const p = await h.picture();
      const flat = await h.screenshot();
      await h.page.setViewport({ ...h.page.viewport(), deviceScaleFactor: 2 });
      await h.settle();
      const q = await h.picture();
      check(q.width === p.width && q.height === p.height && q.left === p.left && q.top === p.top,
        `picture is ${q.width} x ${q.height} at (${q.left}, ${q.top}), expected ${p.width} x ${p.height} at (${p.left}, ${p.top})`);
      const sharp = await h.screenshot();
      let differ = 0;
      let first = null;
      for (let y = 0; y < p.height; ++y)
        for (let x = 0; x < p.width; ++x) {
          const want = flat.at(p.left + x, p.top + y).join();
          for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
            const got = sharp.at(2 * (p.left + x) + dx, 2 * (p.top + y) + dy);
            if (got === null || got.join() !== want) {
              ++differ;
              first = first ?? `device pixel (${dx}, ${dy}) of (${x}, ${y}) is ${got}, expected ${want}`;
            }
          }
        }
      check(differ === 0, `${differ} device pixels differ, first ${first}`);
      // The lower right device pixel of picture pixel (511, 256) acts on that pixel.
      const [x, y] = await h.at(511, 256);
      await h.page.mouse.move(x + 0.75, y + 0.75);
      await h.page.mouse.down();
      await h.page.mouse.up();
      await h.expectCaption(h.captionAtPixel(511, 256), 'a press in the last device pixel of (511, 256)');
    },
  },
  ...[1.25, 1.5, 1.75].map((ratio) => ({
    name: `at a device scale factor of ${ratio} a press acts on the pixel drawn where it happens`,
    run: (h) => checkPressAsDrawn(h, ratio),
  })),
  {
    name: 'a client area too small for the picture leaves it as it is',
    async run(h) {
      // The desktop's rule: a child is not laid out into an area of no
      // width or height, so the panel's 4 x 4 pixels leave the picture, and
      // the panel still reports its resize.
      const before = await h.draws();
      const viewport = h.page.viewport();
      await h.page.setViewport({ ...viewport, width: 4, height: 24 + 4 });
      await h.settle();
      let p = await h.picture();
      check(p.width === kSide && p.height === kSide, `picture is ${p.width} x ${p.height} in a 4 x 4 client area, expected ${kSide} x ${kSide} kept`);
      check((await h.draws()) > before, 'no redraw for the tiny client area');
      await h.page.setViewport({ ...viewport, width: 304, height: 24 + 204 });
      await h.settle();
      p = await h.picture();
      check(p.width === 300 && p.height === 200, `picture is ${p.width} x ${p.height} after the tiny area, expected 300 x 200`);
      await h.expectCaption(h.captionAtAngle('pi/2'), 'after the tiny area');
    },
  },
  {
    name: 'a failure in a handler is shown on the page, which goes on',
    async run(h) {
      // The platform reports a client area far beyond what a bitmap can
      // have: the resize handler fails with the desktop's message.
      await h.page.evaluate(() => Module._equitide_resize(100000, 100000));
      const shown = await h.page.evaluate(() => ({
        open: document.getElementById('error').open,
        text: document.getElementById('error-text').textContent,
      }));
      check(shown.open, 'no message on the page');
      check(/^Not enough memory for a bitmap of 99996 x \d+ pixels$/.test(shown.text), `the message is '${shown.text}'`);
      await h.page.click('#error button');
      await h.page.evaluate(() => Module._equitide_resize(window.innerWidth, window.innerHeight - 24));
      // Shown again without a press.
      const difference = await differenceFromDesktop(h, kSide, kSide, null);
      check(difference === null, `after the failure: ${difference}`);
      await h.press(511, 256);
      await h.release(511, 256);
      await h.expectCaption(h.captionAtPixel(511, 256), 'a press after the failure');
    },
  },
  {
    name: 'a picture larger than the browser\'s canvas is reported once, and the next size that fits shows it',
    async run(h) {
      const drawn = await h.draws();
      await h.page.setViewport({ ...h.page.viewport(), width: 20000, height: 20000 + 24 });
      await h.page.waitForFunction(() => document.getElementById('error').open, { timeout: 30000 });
      check((await h.draws()) > drawn, 'the program did not draw the large picture');
      const text = await h.page.evaluate(() => document.getElementById('error-text').textContent);
      check(text === 'Der Browser kann kein Bild von 19996 x 19996 Pixeln zeigen.', `the message is '${text}'`);
      await h.page.click('#error button');
      await h.settle();
      check(!(await h.page.evaluate(() => document.getElementById('error').open)), 'a second message');
      await h.resizePicture(800, 600);
      const difference = await differenceFromDesktop(h, 800, 600, null);
      check(difference === null, `after the large picture: ${difference}`);
    },
  },
  {
    name: 'the mouse\'s back and forward buttons leave the page where it is',
    async run(h) {
      // A page behind and one ahead in the history, both this document.
      await h.page.evaluate(() => {
        history.pushState(null, '', '#here');
        history.pushState(null, '', '#ahead');
      });
      await h.page.evaluate(() => new Promise((resolve) => {
        window.addEventListener('popstate', () => resolve(), { once: true });
        history.back();
      }));
      const url = h.page.url();
      const drawn = await h.draws();
      for (const button of ['back', 'forward']) {
        await h.press(300, 300, button);
        await h.release(300, 300, button);
        await h.settle();
        check(h.page.url() === url, `after ${button}: the page went to ${h.page.url()}`);
      }
      await h.expectDraws(0, drawn, 'back and forward');
      await h.expectCaption(h.captionAtAngle('pi/2'), 'back and forward');
    },
  },
  {
    name: 'opened as a file, the page says that it needs a web server',
    async run(h, server) {
      // A page of its own: the case's page lets nothing but the server through.
      const file = await h.page.browserContext().newPage();
      try {
        await file.goto('file://' + path.join(server.root, 'index.html'), { waitUntil: 'load' });
        await file.waitForFunction(() => document.getElementById('error').open, { timeout: 5000 });
        const shown = await file.evaluate(() => [document.getElementById('caption').textContent,
          document.getElementById('error-text').textContent]);
        const want = 'Die Seite muss von einem Webserver geladen werden, nicht als Datei.';
        check(shown[0] === want && shown[1] === want, `the page shows '${shown.join("' and '")}'`);
      } finally {
        await file.close();
      }
    },
  },
  {
    name: 'losing the focus ends a left drag',
    async run(h) {
      await h.press(511, 256);
      await h.page.evaluate(() => window.dispatchEvent(new Event('blur')));
      const drawn = await h.draws();
      await h.move(256, 0);
      await h.expectCaption(h.captionAtPixel(511, 256), 'a move after the focus went');
      await h.expectDraws(0, drawn, 'a move after the focus went');
      await h.release(256, 0);
    },
  },
  {
    name: 'the scene\'s coordinates over many sizes and angles against the desktop\'s',
    async run(h) {
      const sweep = h.refs.sceneSweep;
      check(sweep && sweep.desktop, 'needs --scene-sweep and --desktop-scene-sweep');
      // The sweep program prints its values; in a page of its own, served by
      // a server of its own, its lines are kept and handed back here.
      const own = await startServer(sweep.folder);
      const page = await h.page.browserContext().newPage();
      try {
        await page.goto(own.origin + '/scene_sweep.js', { waitUntil: 'load' });
        const text = await withTimeout(page.evaluate(() => new Promise((resolve, reject) => {
          const lines = [];
          window.Module = {
            print: (line) => lines.push(line),
            printErr: (line) => lines.push('stderr: ' + line),
            postRun: [() => resolve(lines.join('\n') + '\n')],
            onAbort: (what) => reject(new Error('the sweep aborted: ' + what)),
          };
          const script = document.createElement('script');
          script.src = '/scene_sweep.js';
          script.onerror = () => reject(new Error('scene_sweep.js did not load'));
          document.head.appendChild(script);
        })), 120000, 'the sweep in the browser');
        const file = path.join(h.refs.work, 'scene-sweep-browser.txt');
        fs.writeFileSync(file, text);
        const args = ['--compare', file];
        for (const e of sweep.expect) args.push('--expect', e);
        let output;
        try {
          output = execFileSync(sweep.desktop, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
        } catch (error) {
          throw new CaseFailure(`the desktop's sweep finds other differences: ${(error.stdout ?? '') + (error.stderr ?? '')}`.trim());
        }
        check(output !== undefined, 'no comparison');
      } finally {
        await page.close();
        own.server.close();
      }
    },
  },
  {
    name: 'sweep',
    async run(h) {
      const want = h.needSweep();
      const got = await h.page.evaluate((steps) => Array.from(window.equitide.sweepRanges(steps)), kSweepSteps);
      check(got.length === want.length, `sweepRanges(${kSweepSteps}) has ${got.length} entries, expected ${want.length}`);
      const diff = listDiff(got, want, (i) => `step ${i}`);
      check(diff === null, `sweepRanges(${kSweepSteps}): ${diff}`);
    },
  },
  {
    name: 'pointer positions',
    async run(h) {
      const want = h.needPointer();
      const got = await h.page.evaluate((side) => Array.from(window.equitide.pointerRanges(side, side)), kSide);
      check(got.length === want.length, `pointerRanges(${kSide}, ${kSide}) has ${got.length} entries, expected ${want.length}`);
      const diff = listDiff(got, Array.from(want), (i) => `(${i % kSide}, ${Math.floor(i / kSide)})`);
      check(diff === null, `pointerRanges(${kSide}, ${kSide}): ${diff}`);
    },
  },
  {
    name: 'static server',
    browser: false,
    async run(_h, server) {
      for (const file of fs.readdirSync(server.root)) {
        const full = path.join(server.root, file);
        if (!fs.statSync(full).isFile()) continue;
        const got = await rawGet(server.origin, '/' + encodeURIComponent(file));
        check(got.status === 200 && got.type === mimeType(file), `/${file}: ${got.status} ${got.type}, expected 200 ${mimeType(file)}`);
      }
      const index = await rawGet(server.origin, '/');
      check(index.status === 200 && index.type.startsWith('text/html'), `/: ${index.status} ${index.type}, expected index.html`);
      for (const outside of ['/../', '/../package.json', '/%2e%2e/package.json', '/..%2fpackage.json', '/./../x', '/%00']) {
        const got = await rawGet(server.origin, outside);
        check(got.status >= 400, `${outside} is served (${got.status}), expected a refusal`);
      }
    },
  },
];

// ---------------------------------------------------------------------------
// Running one case in a fresh page of its own.

async function withTimeout(promise, ms, what) {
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

async function runInPage(browser, server, refs, c) {
  const context = await browser.createBrowserContext();
  const problems = [];
  const faviconErrors = [];
  try {
    const page = await context.newPage();
    await page.setViewport({ ...kViewport, deviceScaleFactor: 1, hasTouch: Boolean(c.touch) });
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = request.url();
      if (url.startsWith(server.origin + '/') || url.startsWith('data:') || url.startsWith('blob:')) {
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

    await withTimeout(page.goto(`${server.origin}/`, { waitUntil: 'load' }), kLoadTimeoutMs, 'loading index.html');
    await withTimeout(
      page.waitForFunction(() => window.equitide && typeof window.equitide.ready?.then === 'function', { timeout: kLoadTimeoutMs }),
      kLoadTimeoutMs + 1000,
      'window.equitide.ready to appear',
    );
    await withTimeout(page.evaluate(() => window.equitide.ready.then(() => true)), kLoadTimeoutMs, 'window.equitide.ready');
    const harness = new Harness(page, refs);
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

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(options.page) || !fs.statSync(options.page).isDirectory()) usage(`--page ${options.page} is not a folder`);
  const refs = {};
  try {
    if (options.sweep) refs.sweep = readSweep(options.sweep);
    if (options['pointer-ranges']) refs.pointer = readPointerRanges(options['pointer-ranges']);
    if (options.cli) refs.cli = options.cli;
    if (options['scene-sweep']) {
      refs.sceneSweep = {
        folder: options['scene-sweep'],
        desktop: options['desktop-scene-sweep'],
        expect: (options['scene-expect'] ?? '').split(/\s+/).filter((e) => e !== ''),
      };
    }
    refs.work = options.work || fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'equitide-browser-'));
    if (!options.work)
      process.on('exit', () => fs.rmSync(refs.work, { recursive: true, force: true }));
  } catch (error) {
    usage(error.code === 'ENOENT' ? `cannot read ${error.path}` : error.message);
  }
  const unknown = options.only.filter((name) => !kCases.some((c) => c.name === name));
  if (unknown.length > 0) usage(`no case named '${unknown.join("', '")}'; the cases are: ${kCases.map((c) => c.name).join('; ')}`);
  const cases = options.only.length > 0 ? kCases.filter((c) => options.only.includes(c.name)) : kCases;

  const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
  try {
    fs.accessSync(chromium, fs.constants.X_OK);
  } catch {
    console.log(`FAIL browser: no chromium at ${chromium} (install the Debian package chromium, or name one in $CHROMIUM)`);
    process.exit(1);
  }
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch (error) {
    console.log(`FAIL browser: puppeteer-core cannot be loaded (run npm ci in tests/browser): ${error.message.split('\n')[0]}`);
    process.exit(1);
  }

  const server = await startServer(options.page);
  let browser;
  try {
    const args = ['--disable-extensions', '--no-first-run', '--no-default-browser-check', '--mute-audio'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocol: 'cdp' });
  } catch (error) {
    console.log(`FAIL browser: ${chromium} did not start: ${error.message.split('\n')[0]}`);
    server.server.close();
    process.exit(1);
  }

  let passed = 0;
  let failed = 0;
  try {
    for (const c of cases) {
      let problems;
      if (c.browser === false) {
        problems = [];
        try {
          await c.run(null, server);
        } catch (error) {
          problems.push(error.message);
        }
      } else {
        problems = await runInPage(browser, server, refs, c);
      }
      if (problems.length === 0) {
        ++passed;
        console.log(`ok ${c.name}`);
      } else {
        ++failed;
        console.log(`FAIL ${c.name}: ${problems.join('; ')}`);
      }
    }
  } finally {
    await browser.close().catch(() => {});
    server.server.close();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

await main();
