// The mouse sequences that the desktop's window tests play too, from the
// shared table tests/mouse-sequences.json, in the desktop's picture pixels on
// the 512 x 512 picture of the start (Sun straight up). The caption expected
// afterwards comes from the desktop's figures; `dragging` is checked by a bare
// move afterwards, where no button is held any more.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';

import { captionOf, check, kSweepIndex, runCases } from './harness.mjs';

// The table read strictly: an unknown step, button, key or angle, and a field
// missing, mistyped or unknown, stop the file with the sequence's name, never
// read as some default.
function readSequences(table) {
  const kinds = ['press', 'release', 'move', 'doubleClick', 'resize'];
  const buttons = ['left', 'right', 'middle'];
  const keys = ['Shift', 'Control', 'Alt'];
  const fields = ['name', 'steps', 'sun', 'draws', 'dragging'];
  const text = (v) => JSON.stringify(v);
  const integer = (v) => Number.isInteger(v);
  if (!Array.isArray(table?.sequences) || table.sequences.length === 0) throw new Error('mouse-sequences.json: no sequences');
  return table.sequences.map((entry, index) => {
    const where = typeof entry?.name === 'string' && entry.name !== '' ? `sequence '${entry.name}'` : `sequence ${index + 1}`;
    const fail = (what) => {
      throw new Error(`mouse-sequences.json: ${where}: ${what}`);
    };
    const oneOf = (value, names, what, at = '') => names.includes(value) || fail(`${at}unknown ${what} ${text(value)} (${names.join(', ')})`);
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) fail(`${text(entry)} is not a sequence`);
    if (typeof entry.name !== 'string' || entry.name === '') fail('no name');
    for (const field of fields) if (!(field in entry)) fail(`no field "${field}"`);
    for (const field of Object.keys(entry)) if (!fields.includes(field)) fail(`unknown field "${field}"`);
    if (!Array.isArray(entry.steps) || entry.steps.length === 0) fail('the steps are not a list of steps');
    const steps = entry.steps.map((step, i) => {
      const at = `step ${i + 1}: `;
      if (!Array.isArray(step) || step.length === 0) fail(`${at}${text(step)} is not a step`);
      const [kind, a, b, button = 'left', held = []] = step;
      oneOf(kind, kinds, 'kind', at);
      const clicks = kind !== 'move' && kind !== 'resize';
      if (step.length < 3 || step.length > (clicks ? 5 : 3)) fail(`${at}${text(step)}: ${clicks ? 'x, y, and perhaps a button and keys' : 'two numbers'}`);
      if (!integer(a) || !integer(b)) fail(`${at}${text(step)}: the coordinates are not integers`);
      oneOf(button, buttons, 'button', at);
      if (!Array.isArray(held)) fail(`${at}the keys ${text(held)} are not a list`);
      for (const key of held) oneOf(key, keys, 'key', at);
      return kind === 'resize' ? { kind, width: a, height: b } : { kind, x: a, y: b, button, keys: held };
    });
    const { sun } = entry;
    if (sun !== null) {
      const parts = typeof sun === 'object' && !Array.isArray(sun) ? Object.keys(sun) : [];
      if (parts.length !== 1 || !['pixel', 'angle'].includes(parts[0])) fail(`sun is ${text(sun)}: null, {"pixel": [x, y]} or {"angle": NAME}`);
      if ('pixel' in sun && !(Array.isArray(sun.pixel) && sun.pixel.length === 2 && sun.pixel.every(integer))) fail(`the sun's pixel ${text(sun.pixel)} is not [x, y]`);
      if ('angle' in sun) oneOf(sun.angle, Object.keys(kSweepIndex), 'sun angle');
    }
    if (!integer(entry.draws)) fail(`draws is ${text(entry.draws)}, not an integer`);
    if (typeof entry.dragging !== 'boolean') fail(`dragging is ${text(entry.dragging)}, not true or false`);
    return { name: entry.name, steps, sun, draws: entry.draws, dragging: entry.dragging };
  });
}

const kSequences = readSequences(JSON.parse(fs.readFileSync(new URL('../mouse-sequences.json', import.meta.url), 'utf8')));

// The caption of the Sun at a pixel of the 512 x 512 picture: from the
// desktop's pointer ranges, or outside the picture from the desktop's tool at
// that pointer angle.
function captionAtPixel(h, x, y) {
  if (x >= 0 && y >= 0 && x < 512 && y < 512) return h.captionAtPixel(x, y);
  check(h.refs.cli, 'needs EQUITIDE_CLI');
  const angle = Math.atan2(256 - y, x - 256);
  return execFileSync(h.refs.cli, ['range', '--sun-angle', angle.toPrecision(17)], { encoding: 'utf8' }).trim();
}

async function playSequence(h, c) {
  const start = await h.caption();
  const before = await h.draws();
  const held = new Set();
  for (const step of c.steps) {
    for (const key of step.keys ?? []) await h.page.keyboard.down(key);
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
    } else if (step.kind === 'resize') {
      await h.resizePicture(step.width, step.height);
      await h.settle();
      const p = await h.picture();
      check(p.width === step.width && p.height === step.height, `picture is ${p.width} x ${p.height} after the resize, expected ${step.width} x ${step.height}`);
    }
    // The keys are held for their step alone, as on the desktop.
    for (const key of [...(step.keys ?? [])].reverse()) await h.page.keyboard.up(key);
  }
  const want = c.sun === null ? start.title : c.sun.pixel ? captionAtPixel(h, ...c.sun.pixel) : h.captionAtAngle(c.sun.angle);
  await h.expectCaption(want, 'after the steps');
  await h.expectDraws(c.draws, before, 'after the steps');
  // With a button still held, a bare move is no longer bare.
  if (held.size > 0) return;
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

// WebDriver, by which Firefox is driven, moves the pointer only inside the
// viewport (516 x 540, the picture at (2, 26)).
const insideViewport = (c) => c.steps.every((s) => s.kind === 'resize' || (s.x >= -2 && s.x < 514 && s.y >= -26 && s.y < 514));
// WebKit is driven by real X input (webkit.mjs), which goes anywhere; its
// MiniBrowser's window is never narrower than 447 pixels.
const wideEnough = (c) => c.steps.every((s) => s.kind !== 'resize' || s.width + 4 >= 447);
runCases(kSequences.map((c) => ({
  name: c.name,
  oneFile: true,
  firefox: insideViewport(c) || 'WebDriver cannot move the pointer outside the viewport',
  webkit: wideEnough(c) || 'MiniBrowser\'s window is at least 447 pixels wide',
  run: (h) => playSequence(h, c),
})));
