// The mouse sequences that the desktop's window tests play too, from the
// shared table tests/mouse-sequences.json, in the desktop's picture pixels on
// the 512 x 512 picture of the start (Sun straight up). The caption expected
// afterwards comes from the desktop's figures; `dragging` is checked by a bare
// move afterwards, where no button is held any more.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';

import { captionOf, check, runCases } from './harness.mjs';

const table = JSON.parse(fs.readFileSync(new URL('../mouse-sequences.json', import.meta.url), 'utf8'));
const kSequences = table.sequences.map((entry) => ({
  name: entry.name,
  steps: entry.steps.map(([kind, a, b, button = 'left', keys = []]) =>
    kind === 'resize' ? { kind, width: a, height: b } : { kind, x: a, y: b, button, keys }),
  sun: entry.sun,
  draws: entry.draws,
  dragging: entry.dragging,
}));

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
runCases(kSequences.map((c) => ({
  name: c.name,
  oneFile: true,
  firefox: insideViewport(c) || 'WebDriver cannot move the pointer outside the viewport',
  run: (h) => playSequence(h, c),
})));
