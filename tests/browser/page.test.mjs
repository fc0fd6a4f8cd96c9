// The page's own cases: the start, a finger, resizes, the pictures against
// the desktop's, device scale factors, failures, the file protocol, the
// arithmetic in the browser, and the static server.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  CaseFailure, Harness, Pi, captionOf, check, checkPictureInClientArea, decodePng, kLoadTimeoutMs, kSide, kSweepIndex, kSweepSteps,
  kViewport, kWaitTimeoutMs, rawGet, runCases,
} from './harness.mjs';
import { mimeType, startServer } from './server.mjs';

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

// Random presses, drags of small steps and large jumps, releases,
// double-clicks and resizes (down to pictures of 1 to 4 pixels): after
// every step, the page's canvas and the program's bitmap equal the desktop
// tool's picture drawn whole at the same size and Sun angle.
async function checkRandomSteps(h) {
  check(h.refs.cli, 'needs --cli');
  let seed = 1219;
  const below = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor((seed / 2147483648) * n);
  };
  const buttons = ['left', 'left', 'right', 'middle'];
  let held = null;
  let [x, y] = [300, 40];
  let [width, height] = [kSide, kSide];
  for (let step = 0; step < 60; ++step) {
    const kind = below(100);
    let what;
    if (kind < 50) {
      if (below(10) === 0) [x, y] = [below(width + 40) - 20, below(height + 40) - 20];
      else [x, y] = [x + below(7) - 3, y + below(7) - 3];
      await h.move(x, y);
      what = 'move';
    } else if (kind < 64) {
      if (held) await h.release(x, y, held);
      held = buttons[below(4)];
      [x, y] = [below(width), below(height)];
      await h.press(x, y, held);
      what = 'press';
    } else if (kind < 76) {
      if (held) await h.release(x, y, held);
      held = null;
      what = 'release';
    } else if (kind < 86) {
      if (held) await h.release(x, y, held);
      held = null;
      [x, y] = [below(width), below(height)];
      await h.doubleClick(x, y);
      what = 'double-click';
    } else {
      if (held) await h.release(x, y, held);
      held = null;
      if (below(4) === 0) [width, height] = [1 + below(2), 1 + below(2)];
      else [width, height] = [Math.min(Math.max(width + below(301) - 150, 16), 700), Math.min(Math.max(height + below(301) - 150, 16), 700)];
      await h.resizePicture(width, height);
      what = 'resize';
    }
    await h.settle();
    const got = await h.page.evaluate(() => {
      const p = window.equitide.picturePixels();
      return { width: p.width, height: p.height, angle: window.equitide.sunAngle(),
        bitmap: p.bitmap ? Array.from(p.bitmap) : null, shown: Array.from(p.shown) };
    });
    [width, height] = [got.width, got.height];
    const file = path.join(h.refs.work, 'random-step.png');
    execFileSync(h.refs.cli, ['render', '--size', `${got.width}x${got.height}`, '--sun-angle', String(got.angle), '--output', file]);
    const want = decodePng(fs.readFileSync(file));
    let wrongShown = 0;
    let wrongBitmap = 0;
    for (let py = 0; py < got.height; ++py)
      for (let px = 0; px < got.width; ++px) {
        const colour = want.at(px, py);
        const i = (py * got.width + px) * 4;
        if (got.shown[i] !== colour[0] || got.shown[i + 1] !== colour[1] || got.shown[i + 2] !== colour[2]) ++wrongShown;
        if (!got.bitmap || got.bitmap[i] !== colour[0] || got.bitmap[i + 1] !== colour[1] || got.bitmap[i + 2] !== colour[2]) ++wrongBitmap;
      }
    check(wrongShown === 0 && wrongBitmap === 0,
      `step ${step}, ${what}, ${got.width} x ${got.height}, Sun at ${got.angle}: ${wrongShown} pixels of the canvas and ${wrongBitmap} of the bitmap differ from the desktop's`);
  }
  if (held) await h.release(x, y, held);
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

// WebKit's MiniBrowser keeps its window at least 447 pixels wide (its
// toolbar): the same at widths it can have, down to a picture of 2 rows.
const kSamePicturesWide = [
  { size: [512, 512], press: null, angle: null },
  { size: [800, 600], press: 'right', angle: '0' },
  { size: [600, 516], press: 'left', angle: '3.141592653589793' },
  { size: [517, 333], press: null, angle: '3.141592653589793' },
  { size: [447, 48], press: 'right', angle: '0' },
  { size: [1000, 2], press: null, angle: '0' },
];

async function checkSamePictures(h, pictures = kSamePictures) {
  const wrong = [];
  for (const c of pictures) {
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
    const image = new Uint8ClampedArray(canvas.width * canvas.height * 4);
    for (let y = 0; y < canvas.height; ++y)
      for (let x = 0; x < canvas.width; ++x) {
        const i = 4 * (y * canvas.width + x);
        image.set([x & 0xff, y & 0xff, 0x80 | (x >> 8) | ((y >> 8) << 2), 255], i);
      }
    window.equitide.showPixels(image);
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

// A move that leaves the pointer where it was, with the same buttons, is no
// move: the browser's own (the mouse moved to where it is) and a pair sent
// as WebKit sends them at the window's edge (the same move twice, at the same
// time), during a left drag. Each case then moves one pixel on, which draws.
const kStillMoves = [
  { name: 'the mouse moved again to where it is', twice: 'mouse', at: [256, 0], draws: 2 },
  { name: 'one move sent twice', twice: 'event', at: [256, 0], draws: 2 },
  { name: 'a move to where the press was', twice: 'event', at: [511, 256], draws: 1 },
];

async function checkStillMove(h, c) {
  const before = await h.draws();
  await h.press(511, 256);
  const [x, y] = await h.at(...c.at);
  if (c.twice === 'mouse') {
    await h.move(...c.at);
    await h.page.mouse.move(x, y);
  } else {
    await h.page.evaluate((x, y) => {
      const form = document.getElementById('FrmMain');
      const time = performance.now();
      for (let i = 0; i < 2; ++i) {
        form.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse',
          isPrimary: true, clientX: x, clientY: y, button: -1, buttons: 1, timeStamp: time }));
      }
    }, x, y);
  }
  await h.expectCaption(h.captionAtPixel(...c.at), `after ${c.name}`);
  await h.expectDraws(c.draws, before, `after ${c.name}`);
  const next = [c.at[0] - 1, c.at[1] + 1];
  await h.move(...next);
  await h.expectCaption(h.captionAtPixel(...next), `a move on to (${next})`);
  await h.expectDraws(c.draws + 1, before, `a move on to (${next})`);
  await h.release(...next);
}

// Where the browser reports its click count on the press (UIEvent.detail),
// the page follows it, and not its own 400 ms: two left clicks, the second
// counted as the browser says, sent as pointer events at (300, 300).
const kCountedClicks = [
  { name: 'a second click the browser counts as a double-click after 450 ms is one', pause: 450, counts: [1, 2], draws: 3 },
  { name: 'a second click the browser counts afresh at once is no double-click', pause: 0, counts: [1, 1], draws: 2 },
];

async function checkCountedClicks(h, c) {
  // The mouse's own pointer, whose capture the page takes.
  await h.page.evaluate(() => window.addEventListener('pointermove', (e) => { window.mousePointer = e.pointerId; }, { once: true }));
  await h.move(300, 300);
  await h.settle();
  const id = await h.page.evaluate(() => window.mousePointer);
  check(Number.isInteger(id), 'no pointer move seen');
  const before = await h.draws();
  const [x, y] = await h.at(300, 300);
  for (const [i, count] of c.counts.entries()) {
    if (i > 0) await new Promise((resolve) => setTimeout(resolve, c.pause));
    await h.page.evaluate((x, y, count, id) => {
      const form = document.getElementById('FrmMain');
      const send = (type, buttons) => form.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true,
        pointerId: id, pointerType: 'mouse', isPrimary: true, clientX: x, clientY: y, button: 0, buttons, detail: count }));
      send('pointerdown', 1);
      send('pointerup', 0);
    }, x, y, count, id);
  }
  await h.expectDraws(c.draws, before, c.name);
}

// The pointer moves that come between two frames are reported as one, the
// last, at the next frame; a press, a release or the lost focus that comes
// with them is reported at once, after the move before it. Each sequence is
// sent as pointer events twice, in a fresh page each time: all in one task,
// so within one frame, and one event a frame. Both end with the Sun at the
// same angle, to the last bit, and dragging alike (a move of the buttons
// still held then draws or not); only the moves within the frame are drawn
// once instead of each. Steps, in picture pixels: ['press' | 'release', x,
// y, button], a button pressed or released while another is held coming as
// a move that names it; ['move', x, y], or with a button named, a move that
// names the button already held (as WebKit sends); ['blur'].
const kFrameMoves = [
  { name: 'moves within a frame draw once, with the Sun at the last',
    steps: [['press', 511, 256, 'left'], ['move', 400, 100], ['move', 256, 0], ['move', 200, 30]],
    sun: [200, 30], draws: { merged: 2, unmerged: 4 }, dragging: true },
  { name: 'a release right after moves within a frame ends the drag where the last move went',
    steps: [['press', 511, 256, 'left'], ['move', 400, 100], ['move', 300, 40], ['release', 250, 10, 'left']],
    sun: [300, 40], draws: { merged: 2, unmerged: 3 }, dragging: false },
  { name: 'a press right after moves within a frame comes after the last move',
    steps: [['press', 511, 256, 'left'], ['move', 400, 100], ['move', 300, 40], ['press', 256, 0, 'right'],
      ['release', 256, 0, 'right'], ['release', 256, 0, 'left']],
    sun: [256, 0], draws: { merged: 3, unmerged: 4 }, dragging: false },
  { name: 'a move naming the button already held joins the moves within a frame',
    steps: [['press', 511, 256, 'left'], ['move', 400, 100], ['move', 300, 40, 'left']],
    sun: [300, 40], draws: { merged: 2, unmerged: 3 }, dragging: true },
  { name: 'the focus lost right after moves within a frame ends the drag where the last move went',
    steps: [['press', 511, 256, 'left'], ['move', 400, 100], ['move', 300, 40], ['blur']],
    sun: [300, 40], draws: { merged: 2, unmerged: 3 }, dragging: false },
];

// The steps as the browser's pointer events (the mouse's own pointer, whose
// capture the page takes), each press counted by the browser as a first
// click; and the buttons held at the end.
function frameMoveEvents(c, p, id) {
  const bits = { left: 1, right: 2, middle: 4 };
  const numbers = { left: 0, middle: 1, right: 2 };
  let buttons = 0;
  const events = c.steps.map(([kind, x, y, name]) => {
    if (kind === 'blur') return { type: 'blur' };
    const at = { pointerId: id, clientX: p.left + x, clientY: p.top + y };
    if (kind === 'move') return { type: 'pointermove', ...at, button: name ? numbers[name] : -1, buttons };
    const held = buttons;
    buttons = kind === 'press' ? buttons | bits[name] : buttons & ~bits[name];
    // The first button down and the last up are the pointer's own events.
    const type = kind === 'press' ? (held === 0 ? 'pointerdown' : 'pointermove') : (buttons === 0 ? 'pointerup' : 'pointermove');
    return { type, ...at, button: numbers[name], buttons, detail: kind === 'press' ? 1 : 0 };
  });
  return { events, buttons };
}

// Sends the events in one task and returns the drawings made before the
// next frame, or sends each in a task of its own with a frame after it.
async function sendPointerEvents(h, events, oneTask) {
  const send = (list) => h.page.evaluate((list) => {
    const form = document.getElementById('FrmMain');
    for (const e of list) {
      if (e.type === 'blur') window.dispatchEvent(new Event('blur'));
      else form.dispatchEvent(new PointerEvent(e.type, { bubbles: true, cancelable: true, pointerType: 'mouse', isPrimary: true, ...e }));
    }
    return window.equitide.draws;
  }, list);
  if (oneTask) return send(events);
  for (const e of events) {
    await send([e]);
    await h.settle();
  }
  return null;
}

async function playFrameMoves(h, c, oneTask, start) {
  // A fresh page, and the mouse's own pointer seen there.
  if (start !== null) {
    await h.page.goto(start);
    await h.page.waitForFunction(() => window.equitide && typeof window.equitide.ready?.then === 'function', { timeout: kLoadTimeoutMs });
    await h.page.evaluate(() => window.equitide.ready.then(() => true));
  }
  await h.page.evaluate(() => window.addEventListener('pointermove', (e) => { window.mousePointer = e.pointerId; }, { once: true }));
  await h.move(oneTask ? 300 : 301, 300);
  await h.settle();
  const id = await h.page.evaluate(() => window.mousePointer);
  check(Number.isInteger(id), 'no pointer move seen');
  const p = await h.picture();
  const { events, buttons } = frameMoveEvents(c, p, id);
  const how = oneTask ? 'within one frame' : 'one a frame';
  const before = await h.draws();
  const atOnce = await sendPointerEvents(h, events, oneTask);
  if (oneTask) {
    // The last move is drawn at the next frame, anything else at once.
    const pending = c.steps[c.steps.length - 1][0] === 'move' ? 1 : 0;
    check(atOnce - before === c.draws.merged - pending,
      `${how}: ${atOnce - before} drawings before the next frame, expected ${c.draws.merged - pending}`);
  }
  await h.expectCaption(h.captionAtPixel(...c.sun), how);
  await h.expectDraws(oneTask ? c.draws.merged : c.draws.unmerged, before, how);
  const angle = await h.page.evaluate(() => window.equitide.sunAngle());
  // Dragging or not: a move with the buttons still held to the middle of
  // the right edge, where the Sun stands in line with the Moon.
  const drawn = await h.draws();
  await sendPointerEvents(h, [{ type: 'pointermove', pointerId: id, clientX: p.left + 511, clientY: p.top + 256, button: -1, buttons }], true);
  await h.expectDraws(c.dragging ? 1 : 0, drawn, `${how}: a move afterwards`);
  return angle;
}

async function checkFrameMoves(h, c) {
  const start = await h.page.url();
  const merged = await playFrameMoves(h, c, true, null);
  const unmerged = await playFrameMoves(h, c, false, start);
  check(Object.is(merged, unmerged), `the Sun at ${merged} after the events within one frame, at ${unmerged} after one a frame`);
}

const kCases = [
  {
    name: 'start caption',
    oneFile: true,
    firefox: true,
    webkit: true,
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
  {
    name: 'the page around the program: an icon, the caption announced, the picture named, the system\'s colours',
    oneFile: true,
    firefox: true,
    async run(h) {
      const page = await h.page.evaluate(() => {
        const canvas = document.getElementById('ImgDisplay');
        const caption = document.getElementById('caption');
        const icon = document.querySelector('link[rel~="icon"]');
        return {
          icon: icon?.href.slice(0, 25) ?? null,
          live: [caption.getAttribute('role'), caption.getAttribute('aria-live')],
          role: canvas.getAttribute('role'),
          label: canvas.getAttribute('aria-label'),
          licences: document.getElementById('licences')?.content.textContent ?? null,
          file: location.protocol === 'file:',
        };
      });
      check(page.icon === 'data:image/svg+xml,%3Csvg', `the icon is ${page.icon}`);
      check(page.live.join() === 'status,polite', `the caption is ${page.live.join()}, expected a polite status`);
      check(page.role === 'img', `the picture's role is ${page.role}`);
      const start = h.captionAtAngle('pi/2');
      check(page.label === `Erde, Mond und Sonne, ${start}`, `the picture is named '${page.label}'`);
      if (page.file) {
        check(page.licences?.includes('MIT License') && page.licences.includes('Bitstream Vera'),
          'the one file does not carry both licences');
      }
      await h.press(511, 256);
      await h.release(511, 256);
      await h.expectCaption(h.captionAtPixel(511, 256), 'a press');
      const label = await h.page.evaluate(() => document.getElementById('ImgDisplay').getAttribute('aria-label'));
      check(label === `Erde, Mond und Sonne, ${h.captionAtPixel(511, 256)}`, `after a press the picture is named '${label}'`);
      // The colour scheme is emulated only over Chromium's DevTools protocol.
      if (h.browserName !== 'chromium') return;
      const background = () => h.page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
        getComputedStyle(document.getElementById('caption')).color]);
      await h.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
      const light = await background();
      await h.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      const dark = await background();
      check(light.join() === 'rgb(239, 239, 239),rgb(0, 0, 0)' && dark.join() === 'rgb(32, 32, 32),rgb(240, 240, 240)',
        `light ${light.join(' ')}, dark ${dark.join(' ')}`);
    },
  },
  {
    name: 'finger press turns the Sun',
    touch: true,
    oneFile: true,
    firefox: true,
    webkit: true,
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
  ...kStillMoves.map((c) => ({ name: `${c.name} during a left drag draws once`, oneFile: true,
    firefox: true, webkit: true, run: (h) => checkStillMove(h, c) })),
  ...kCountedClicks.map((c) => ({ name: c.name, firefox: true, webkit: true, run: (h) => checkCountedClicks(h, c) })),
  ...kFrameMoves.map((c) => ({ name: c.name, firefox: true, webkit: true, run: (h) => checkFrameMoves(h, c) })),
  ...kResizes.map((c) => ({ name: c.name, oneFile: true,
    firefox: true, webkit: c.size[0] >= 447 || 'MiniBrowser\'s window is at least 447 pixels wide', run: (h) => checkResize(h, c) })),
  ...kScreens.map((c) => ({ name: c.name, oneFile: true,
    firefox: true, webkit: true, run: (h) => checkScreen(h, c) })),
  { name: 'every step of random presses, drags, double-clicks and resizes shows the desktop\'s picture', run: checkRandomSteps },
  { name: 'pictures equal the desktop\'s, labels included', oneFile: true,
    firefox: true, webkit: 'MiniBrowser\'s window is at least 447 pixels wide: the next case', run: (h) => checkSamePictures(h) },
  { name: 'pictures of at least 447 pixels\' width equal the desktop\'s, labels included', oneFile: true,
    firefox: true, webkit: true, run: (h) => checkSamePictures(h, kSamePicturesWide) },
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
  {
    // WebKit's ratio is the browser's from its start (GDK_SCALE=2).
    name: 'at a device pixel ratio of 2 from the start, each pixel of the desktop\'s picture is a block of four, pressed as drawn',
    scale: 2,
    oneFile: true,
    webkit: true,
    async run(h) {
      check(h.refs.cli, 'needs --cli');
      check(await h.page.evaluate(() => window.devicePixelRatio) === 2, 'the device pixel ratio is not 2');
      await h.settle();
      const p = await h.picture();
      check(p.width === kSide && p.height === kSide, `picture is ${p.width} x ${p.height}, expected ${kSide} x ${kSide}`);
      const file = path.join(h.refs.work, 'desktop-ratio-2.png');
      execFileSync(h.refs.cli, ['render', '--size', `${kSide}x${kSide}`, '--output', file]);
      const desktop = decodePng(fs.readFileSync(file));
      const shot = await h.screenshot();
      let differ = 0;
      let first = null;
      for (let y = 0; y < kSide; ++y)
        for (let x = 0; x < kSide; ++x) {
          const want = desktop.at(x, y).join();
          for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
            const got = shot.at(2 * (p.left + x) + dx, 2 * (p.top + y) + dy);
            if (got === null || got.join() !== want) {
              ++differ;
              first = first ?? `device pixel (${dx}, ${dy}) of (${x}, ${y}) is ${got}, the desktop's ${want}`;
            }
          }
        }
      check(differ === 0, `${differ} device pixels differ, first ${first}`);
      // The lower right device pixel of picture pixel (511, 256) acts on that pixel.
      const [x, y] = await h.at(511, 256);
      await h.page.mouse.move(x + 0.5, y + 0.5);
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
    firefox: true,
    async run(h) {
      // The platform reports a client area far beyond what a bitmap can
      // have: the resize handler fails, and the page says so in its own
      // German, naming the size the picture asked for.
      await h.page.evaluate(() => Module._equitide_resize(100000, 100000));
      const shown = await h.page.evaluate(() => ({
        open: document.getElementById('error').open,
        text: document.getElementById('error-text').textContent,
      }));
      check(shown.open, 'no message on the page');
      check(shown.text === 'Nicht genug Speicher für ein Bild von 99996 x 99996 Pixeln.', `the message is '${shown.text}'`);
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
      await h.page.waitForFunction(() => document.getElementById('error').open);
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
    name: 'a tall picture made wide is drawn at its new size, with no message about memory',
    firefox: true,
    async run(h) {
      // 19996 x 19972 pixels, then 29996 x 272: a bitmap of the new width
      // and the old height (2.4 GB) cannot be had in the page's memory, the
      // new one can. Each is drawn; a browser that cannot show one says so,
      // naming its size.
      const sizes = [[20000, 20000, 19996, 19972], [30000, 300, 29996, 272]];
      for (const [viewWidth, viewHeight, width, height] of sizes) {
        const drawn = await h.draws();
        await h.page.setViewport({ ...h.page.viewport(), width: viewWidth, height: viewHeight });
        await h.expectDraws(1, drawn, `the ${width} x ${height} picture`);
        const p = await h.picture();
        check(p.width === width && p.height === height, `picture is ${p.width} x ${p.height}, expected ${width} x ${height}`);
        const shown = await h.page.evaluate(() => ({
          open: document.getElementById('error').open,
          text: document.getElementById('error-text').textContent,
        }));
        const browserLimit = `Der Browser kann kein Bild von ${width} x ${height} Pixeln zeigen.`;
        check(!shown.open || shown.text === browserLimit, `at ${width} x ${height} the page says '${shown.text}'`);
        if (shown.open)
          await h.page.click('#error button');
      }
      await h.expectCaption(h.captionAtAngle('pi/2'), 'the wide picture');
      await h.resizePicture(800, 600);
      const difference = await differenceFromDesktop(h, 800, 600, null);
      check(difference === null, `after the wide picture: ${difference}`);
    },
  },
  {
    name: 'the shown canvas is read back only at sizes that a browser may refuse',
    async run(h, server) {
      // A page of its own that counts the read-backs of the picture's canvas
      // from its start on.
      const page = await h.page.browserContext().newPage();
      try {
        await page.evaluateOnNewDocument(() => {
          window.readBacks = [];
          const read = CanvasRenderingContext2D.prototype.getImageData;
          CanvasRenderingContext2D.prototype.getImageData = function (...args) {
            if (this.canvas.id === 'ImgDisplay') window.readBacks.push(`${this.canvas.width} x ${this.canvas.height}`);
            return read.apply(this, args);
          };
        });
        await page.setViewport({ ...kViewport, deviceScaleFactor: 1 });
        await page.goto(`${server.origin}/`, { waitUntil: 'load', timeout: kLoadTimeoutMs });
        await page.evaluate(() => window.equitide.ready);
        const seen = new Harness(page, h.refs, 'chromium');
        for (const [w, hh] of [[800, 600], [4096, 4096], [3840, 2160], [300, 200]]) {
          await seen.resizePicture(w, hh);
          await seen.settle();
        }
        const sure = await page.evaluate(() => window.readBacks.slice());
        check(sure.length === 0, `read back at ${sure.join(', ')}`);
        await page.setViewport({ ...page.viewport(), width: 4100 + 4, height: 4096 + 24 + 4 });
        await seen.settle();
        const larger = await page.evaluate(() => window.readBacks.slice());
        check(larger.join() === '4100 x 4096', `read back at ${larger.join(', ') || 'no size'}, expected 4100 x 4096`);
      } finally {
        await page.close();
      }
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
        await file.goto('file://' + path.join(server.root, 'index.html'), { waitUntil: 'load', timeout: kLoadTimeoutMs });
        await file.waitForFunction(() => document.getElementById('error').open, { timeout: kWaitTimeoutMs });
        const shown = await file.evaluate(() => [document.getElementById('caption').textContent,
          document.getElementById('error-text').textContent]);
        const want = 'Die Seite muss von einem Webserver geladen werden, nicht als Datei. Als Datei öffnet sich equitide.html.';
        check(shown[0] === want && shown[1] === want, `the page shows '${shown.join("' and '")}'`);
      } finally {
        await file.close();
      }
    },
  },
  {
    name: 'when the browser\'s WebAssembly refuses the program, the page says in German to take a newer browser',
    firefox: true,
    async run(h, server) {
      // What an older engine answers when the module uses what it lacks: the
      // compiler's refusal, and the linker's; the served page streams the
      // module, the one file hands over its bytes. Each in a page of its own.
      const addresses = [['served', `${server.origin}/`]];
      if (h.refs.oneFile) addresses.push(['one file', new URL(`file://${path.resolve(h.refs.oneFile)}`).href]);
      const refusals = [
        ['CompileError', 'WebAssembly.instantiate(): Compiling function #12 failed: invalid opcode 0xfd'],
        ['LinkError', 'WebAssembly.instantiate(): Import #0 module="a" function="a": function import requires a callable'],
      ];
      const want = 'Dieser Browser kann das Programm nicht ausführen: Er unterstützt WebAssembly nicht so weit, '
                   + 'wie das Programm es braucht. Bitte öffnen Sie die Seite in einem neueren Browser.';
      const wrong = [];
      for (const [where, address] of addresses) {
        for (const [kind, text] of refusals) {
          const page = await h.page.browserContext().newPage();
          const errors = [];
          page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
          try {
            await page.evaluateOnNewDocument((kind, text) => {
              const refuse = () => Promise.reject(new WebAssembly[kind](text));
              WebAssembly.instantiate = refuse;
              WebAssembly.instantiateStreaming = refuse;
            }, kind, text);
            await page.goto(address, { waitUntil: 'load', timeout: kLoadTimeoutMs });
            await page.waitForFunction(() => document.getElementById('error').open, { timeout: kWaitTimeoutMs });
            const shown = await page.evaluate(() => [document.getElementById('caption').textContent,
              document.getElementById('error-text').textContent]);
            if (shown[0] !== want || shown[1] !== want) wrong.push(`${where}, ${kind}: the page shows '${shown.join("' and '")}'`);
            if (!errors.some((e) => e.includes(`${kind}: ${text}`))) wrong.push(`${where}, ${kind}: the console has not the engine's text, only ${JSON.stringify(errors)}`);
          } finally {
            await page.close();
          }
        }
      }
      check(wrong.length === 0, wrong.join('; '));
    },
  },
  {
    name: 'the one file starts alike where the browser decodes no base64 into bytes itself',
    firefox: true,
    async run(h) {
      if (!h.refs.oneFile) return;
      // The one file carries its WebAssembly as base64 text; without
      // Uint8Array.fromBase64 (older engines) the page decodes it with atob.
      // Each start in a page of its own: the picture and the caption the same.
      const address = new URL(`file://${path.resolve(h.refs.oneFile)}`).href;
      const start = async (withoutFromBase64) => {
        const page = await h.page.browserContext().newPage();
        try {
          await page.setViewport({ ...kViewport, deviceScaleFactor: 1 });
          if (withoutFromBase64) await page.evaluateOnNewDocument(() => { delete Uint8Array.fromBase64; });
          await page.goto(address, { waitUntil: 'load', timeout: kLoadTimeoutMs });
          await page.evaluate(() => window.equitide.ready);
          await page.waitForFunction(() => document.title.startsWith('Tidenhub'), { timeout: kWaitTimeoutMs });
          return await page.evaluate(() => {
            const canvas = document.getElementById('ImgDisplay');
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let sum = 0;
            for (let i = 0; i < pixels.length; ++i) sum = (sum * 31 + pixels[i]) >>> 0;
            return { title: document.title, width: canvas.width, height: canvas.height, sum,
              fromBase64: typeof Uint8Array.fromBase64 };
          });
        } finally {
          await page.close();
        }
      };
      const plain = await start(false), decoded = await start(true);
      check(decoded.fromBase64 === 'undefined', `Uint8Array.fromBase64 is still a ${decoded.fromBase64}`);
      const want = h.captionAtAngle('pi/2');
      check(plain.title === want && decoded.title === want, `the captions are '${plain.title}' and '${decoded.title}', expected '${want}'`);
      check(decoded.width === kSide && decoded.height === kSide, `the picture is ${decoded.width} x ${decoded.height}`);
      check(JSON.stringify(decoded) === JSON.stringify({ ...plain, fromBase64: 'undefined' }),
        `the pictures differ: ${JSON.stringify(plain)} and ${JSON.stringify(decoded)}`);
    },
  },
  {
    name: 'served, the page installs as an app, once visited starts offline with the desktop\'s picture, and takes a changed folder',
    async run(h, server) {
      // A page of its own in the browser's own profile, as a visitor's (a
      // private window installs nothing), without the case page's request
      // interception, which would pass the worker by.
      // Its own server, which stops after the first visit: the worker's
      // fetches are not the page's, and Chromium's emulated offline state
      // does not reach them.
      const own = await startServer(server.root);
      const page = await h.page.browser().newPage();
      const cdp = await page.createCDPSession();
      try {
        await page.setViewport({ ...kViewport, deviceScaleFactor: 1 });
        await page.goto(`${own.origin}/`, { waitUntil: 'load', timeout: kLoadTimeoutMs });
        await page.evaluate(() => window.equitide.ready);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        check(installabilityErrors.length === 0, `not installable: ${JSON.stringify(installabilityErrors)}`);
        const manifest = await cdp.send('Page.getAppManifest');
        check(manifest.errors.length === 0, `the manifest has errors: ${JSON.stringify(manifest.errors)}`);
        check(await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r !== undefined)), 'no worker registered');
        await page.evaluate(() => navigator.serviceWorker.ready);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: kWaitTimeoutMs });
        const kept = await page.evaluate(async () => {
          const names = await caches.keys();
          return names.length === 1 ? (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname).sort() : names;
        });
        // Every file of the folder but the worker, which the browser keeps itself.
        const folder = fs.readdirSync(server.root).filter((f) => f !== 'equitide-worker.js').map((f) => `/${f}`);
        check(JSON.stringify(kept) === JSON.stringify(['/', ...folder].sort()), `the worker keeps ${JSON.stringify(kept)}, the folder has ${JSON.stringify(folder)}`);
        await new Promise((resolve) => {
          own.server.close(resolve);
          own.server.closeAllConnections();
        });
        await page.setOfflineMode(true);
        // Offline indeed: what the worker did not keep does not come.
        const elsewhere = await page.evaluate(() => fetch('not-kept.txt').then((r) => `answered ${r.status}`, () => null));
        check(elsewhere === null, `offline, a file the worker did not keep was ${elsewhere}`);
        await page.reload({ waitUntil: 'load', timeout: kLoadTimeoutMs });
        await page.evaluate(() => window.equitide.ready);
        const offline = new Harness(page, h.refs, 'chromium');
        await offline.expectCaption(h.captionAtAngle('pi/2'), 'offline');
        const difference = await differenceFromDesktop(offline, kSide, kSide, null);
        check(difference === null, `offline: ${difference}`);
        // The folder changed, as a new build changes it (the worker's
        // version with any file), served again at the same address: the
        // browser takes the new worker, which fetches the new files, and the
        // next start shows them.
        const changed = path.join(h.refs.work, 'page-changed');
        fs.rmSync(changed, { recursive: true, force: true });
        fs.cpSync(server.root, changed, { recursive: true });
        const index = path.join(changed, 'index.html');
        fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="changed" content="yes">\n<title>'));
        const worker = path.join(changed, 'equitide-worker.js');
        fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const version = '([0-9a-f]+)'/, "const version = 'changed'"));
        const again = await startServer(changed, new URL(own.origin).port);
        try {
          await page.setOfflineMode(false);
          await page.reload({ waitUntil: 'load', timeout: kLoadTimeoutMs });
          await page.waitForFunction(() => caches.keys().then((names) => names.join() === 'equitide-changed'), { timeout: kWaitTimeoutMs });
          await page.reload({ waitUntil: 'load', timeout: kLoadTimeoutMs });
          await page.evaluate(() => window.equitide.ready);
          check(await page.evaluate(() => document.querySelector('meta[name="changed"]') !== null), 'after the change, the page is still the old one');
        } finally {
          again.server.close();
          again.server.closeAllConnections();
          fs.rmSync(changed, { recursive: true, force: true });
        }
      } finally {
        await page.setOfflineMode(false);
        // The profile as it was: no worker, no cache.
        await page.evaluate(async () => {
          for (const registration of await navigator.serviceWorker.getRegistrations()) await registration.unregister();
          for (const name of await caches.keys()) await caches.delete(name);
        }).catch(() => {});
        await page.close();
      }
      // The one file stays without: no manifest, so no worker either.
      if (h.refs.oneFile) check(!fs.readFileSync(h.refs.oneFile, 'utf8').includes('<link rel="manifest"'), 'the one file names a manifest');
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
        await page.goto(own.origin + '/scene_sweep.js', { waitUntil: 'load', timeout: kLoadTimeoutMs });
        // As long as the sweep takes, within the case's limit.
        const text = await page.evaluate(() => new Promise((resolve, reject) => {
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
        }));
        const file = path.join(h.refs.work, 'scene-sweep-browser.txt');
        fs.writeFileSync(file, text);
        const args = ['--compare', file];
        for (const bound of sweep.atMost) args.push('--at-most', bound);
        let output;
        try {
          output = execFileSync(sweep.desktop, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
        } catch (error) {
          throw new CaseFailure(`the desktop's sweep finds other differences: ${(error.stdout ?? '') + (error.stderr ?? '')}`.trim());
        }
        check(output !== undefined, 'no comparison');
        // The counts, for the log.
        console.log(output.trim().split('\n').map((line) => `scene sweep in the browser: ${line}`).join('\n'));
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

// The picture through WebGL where the browser has it, and through a 2D
// canvas where it has none, lost its context or cannot hold the size: the
// same pixels either way. Whether the browser has WebGL at all is asked of
// a canvas of its own; the page takes it in Blink alone.
async function hasWebGl(h) {
  return h.page.evaluate(() => {
    const canvas = document.createElement('canvas');
    const webgl = canvas.getContext('webgl2') !== null || canvas.getContext('webgl') !== null;
    return webgl && /^Google/.test(navigator.vendor);
  });
}

async function presentWith(h, kind) {
  const got = await h.page.evaluate((k) => window.equitide.presentWith(k), kind);
  await h.settle();
  return got;
}

// The canvas's pixels as the page reads them back against the program's
// bitmap, which the other cases compare with the desktop's.
async function shownIsBitmap(h, when) {
  const differ = await h.page.evaluate(() => {
    const p = window.equitide.picturePixels();
    let wrong = 0;
    for (let i = 0; i < p.shown.length; ++i) if (!p.bitmap || p.shown[i] !== p.bitmap[i]) ++wrong;
    return wrong;
  });
  check(differ === 0, `${when}: ${differ} bytes of the canvas differ from the bitmap`);
}

async function throughWebGl(h) {
  const want = (await hasWebGl(h)) ? 'webgl' : '2d';
  const got = await presentWith(h, 'webgl');
  check(got === want, `the picture goes through ${got}, expected ${want}`);
}

// Cases above, run again with the picture through WebGL.
const kAgainThroughWebGl = [
  'every step of random presses, drags, double-clicks and resizes shows the desktop\'s picture',
  'pictures equal the desktop\'s, labels included',
  'pictures of at least 447 pixels\' width equal the desktop\'s, labels included',
  'screenshot after a resize to 800 x 600',
  'at a device scale factor of 2 each pixel is a block of four, pressed as drawn',
  'at a device pixel ratio of 2 from the start, each pixel of the desktop\'s picture is a block of four, pressed as drawn',
  'at a device scale factor of 1.5 a press acts on the pixel drawn where it happens',
];

// What takes WebGL away, in the page: a browser without it (its contexts
// refused), its limits (a largest texture of 600 pixels' side), and a
// context lost while the picture is shown.
const kWithoutWebGl = [
  {
    name: 'without WebGL in the browser, the picture goes through a 2D canvas and equals the desktop\'s',
    firefox: true,
    webkit: 'MiniBrowser\'s window is at least 447 pixels wide: the pictures are the next case\'s',
    async run(h) {
      await h.page.evaluate(() => {
        const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === 'webgl' || kind === 'webgl2' ? null : get.call(this, kind, ...rest);
        };
      });
      const got = await presentWith(h, 'webgl');
      check(got === '2d', `the picture goes through ${got}, expected 2d`);
      await shownIsBitmap(h, 'at once');
      await checkSamePictures(h);
    },
  },
  {
    name: 'a picture larger than WebGL\'s largest texture goes through a 2D canvas, and a smaller one through WebGL again',
    firefox: true,
    webkit: true,
    async run(h) {
      const webgl = await hasWebGl(h);
      await h.page.evaluate(() => {
        for (const type of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
          const get = type.prototype.getParameter;
          type.prototype.getParameter = function (name) {
            if (name === this.MAX_TEXTURE_SIZE) return 600;
            return get.call(this, name);
          };
        }
      });
      const wrong = [];
      for (const [w, hh, want] of [[512, 512, 'webgl'], [800, 600, '2d'], [600, 600, 'webgl'], [601, 300, '2d'], [517, 333, 'webgl']]) {
        if (w === 512) await presentWith(h, 'webgl');
        else await h.resizePicture(w, hh);
        await h.settle();
        const got = await h.page.evaluate(() => window.equitide.presentation());
        if (got !== (webgl ? want : '2d')) wrong.push(`at ${w} x ${hh} the picture goes through ${got}, expected ${webgl ? want : '2d'}`);
        await shownIsBitmap(h, `${w} x ${hh}`);
        const difference = await differenceFromDesktop(h, w, hh, null);
        if (difference) wrong.push(difference);
      }
      check(wrong.length === 0, wrong.join('; '));
    },
  },
  {
    name: 'when WebGL loses its context, the picture is shown whole through a 2D canvas at once, and follows the mouse',
    webkit: 'the page takes WebGL in Blink alone',
    async run(h) {
      check(await hasWebGl(h), 'the browser has no WebGL');
      check((await presentWith(h, 'webgl')) === 'webgl', 'the picture does not go through WebGL');
      const before = await h.draws();
      const lost = await h.page.evaluate(() => {
        const canvas = document.getElementById('ImgDisplay');
        const context = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
        const extension = context?.getExtension('WEBGL_lose_context');
        if (!extension) return false;
        extension.loseContext();
        return true;
      });
      check(lost, 'no WEBGL_lose_context');
      await h.page.waitForFunction(() => window.equitide.presentation() === '2d');
      // The page repaints what the program has, without drawing anew.
      await h.expectDraws(0, before, 'after the loss');
      await shownIsBitmap(h, 'after the loss');
      const difference = await differenceFromDesktop(h, kSide, kSide, null);
      check(difference === null, `after the loss: ${difference}`);
      await h.press(511, 256);
      await h.move(256, 0);
      await h.release(256, 0);
      await h.expectCaption(h.captionAtPixel(256, 0), 'a drag after the loss');
      await shownIsBitmap(h, 'a drag after the loss');
      await h.resizePicture(800, 600);
      check((await h.page.evaluate(() => window.equitide.presentation())) === '2d', 'after the loss, a new size goes through WebGL again');
      await shownIsBitmap(h, 'resized after the loss');
    },
  },
];

// The page's own choice by the renderer that the browser names: one in
// software draws and composites on the processor, where a 2D canvas costs
// less; a graphics card's takes WebGL.
const kRenderers = [
  { name: 'SwiftShader', renderer: 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', want: '2d' },
  { name: 'llvmpipe', renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)', want: '2d' },
  { name: 'a graphics card', renderer: 'ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', want: 'webgl' },
  { name: 'a masked one', renderer: 'Apple GPU', want: 'webgl' },
];

async function checkRendererChoice(h, c) {
  const webgl = await hasWebGl(h);
  await h.page.evaluate((renderer) => {
    for (const type of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
      const get = type.prototype.getParameter;
      type.prototype.getParameter = function (name) {
        const unmasked = 0x9246; // WEBGL_debug_renderer_info's UNMASKED_RENDERER_WEBGL
        return name === unmasked || name === this.RENDERER ? renderer : get.call(this, name);
      };
    }
  }, c.renderer);
  const got = await presentWith(h, null);
  const want = webgl ? c.want : '2d';
  check(got === want, `with ${c.renderer} the picture goes through ${got}, expected ${want}`);
  await shownIsBitmap(h, c.renderer);
}

kCases.push(
  ...kRenderers.map((c) => ({ name: `with ${c.name} for the renderer the page chooses ${c.want === 'webgl' ? 'WebGL' : 'a 2D canvas'}`,
    webkit: true, run: (h) => checkRendererChoice(h, c) })),
  {
    name: 'without WebGL 2, the picture goes through WebGL 1 and equals the desktop\'s',
    webkit: 'MiniBrowser\'s window is at least 447 pixels wide: the pictures are the next case\'s',
    async run(h) {
      const webgl = await hasWebGl(h);
      await h.page.evaluate(() => {
        const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
        };
      });
      const got = await presentWith(h, 'webgl');
      check(got === (webgl ? 'webgl' : '2d'), `the picture goes through ${got}`);
      check(await h.page.evaluate(() => document.getElementById('ImgDisplay').getContext('webgl') !== null), 'no WebGL 1 context');
      await checkSamePictures(h);
      await h.resizePicture(kSide, kSide);
      await h.press(511, 256);
      for (const [x, y] of [[500, 200], [420, 90], [256, 0], [100, 80]]) await h.move(x, y);
      await h.release(100, 80);
      await h.expectCaption(h.captionAtPixel(100, 80), 'a drag');
      await shownIsBitmap(h, 'a drag');
    },
  },
  ...kAgainThroughWebGl.map((name) => {
    const c = kCases.find((k) => k.name === name);
    if (!c) throw new Error(`no case '${name}'`);
    return { ...c, name: `${c.name}, through WebGL`, oneFile: false, firefox: 'the page takes WebGL in Blink alone',
      webkit: 'the page takes WebGL in Blink alone',
      run: async (h, server) => {
        await throughWebGl(h);
        await c.run(h, server);
      } };
  }),
  ...kWithoutWebGl,
);

runCases(kCases);
