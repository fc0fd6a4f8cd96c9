#!/usr/bin/env python3
"""The mouse sequences of the desktop's window tests (mouse-sequences.json),
played with xdotool on the Windows program under wine, each on a fresh
window: the Sun where each leaves it (the title's range) and whether a bare
move then still turns it. The draw counts are not visible from outside.
Each step is handled before the next is played, and each title read once
the program has handled everything before it (xping), however slow the
machine.
Usage: window-sequences.py APP REFERENCE_CLI POINTER_RANGES XCLOSE XPING SEQUENCES_JSON [LOG]"""
import json
import math
import subprocess
import sys
import time

app, cli, pointer_ranges, xclose, xping, sequences_file = sys.argv[1:7]
# Where the picture's window is moved, so that positions a thousand pixels
# around it are on the screen too.
ORIGIN = 1100
LOG = sys.argv[7] if len(sys.argv) > 7 else "/dev/null"
# The longest that any one wait may take, in seconds: only a guard against a
# program that hangs, far beyond what a busy machine needs.
LIMIT = 120
BUTTONS = {"left": "1", "middle": "2", "right": "3"}
KEYS = {"Shift": "shift", "Control": "ctrl", "Alt": "alt"}
ANGLES = {"0": 0.0, "pi/2": math.pi / 2, "-pi/2": -math.pi / 2, "3pi/4": 3 * math.pi / 4, "pi": math.pi}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=LIMIT).stdout.strip()


def xdotool(*args):
    return run("xdotool", *[str(a) for a in args])


def caption_for_angle(angle):
    return run(cli, "range", "--sun-angle", repr(angle))


def caption_for_pixel(x, y, width=512, height=512):
    return "Tidenhub: %s mm" % run(pointer_ranges, str(width), str(height), str(x), str(y))


def settle(wid):
    """Returns once the program has handled every event sent to it so far."""
    run(xping, wid)


def title(wid):
    """The title once the program has handled every event sent so far."""
    settle(wid)
    return xdotool("getwindowname", wid)


def play(sequence):
    log = open(LOG, "w")
    process = subprocess.Popen([app], stdout=log, stderr=subprocess.STDOUT)
    try:
        wid = None
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            found = subprocess.run(["xdotool", "search", "--name", "^Tidenhub: 174 mm$"], capture_output=True, text=True)
            if found.stdout.split():
                wid = found.stdout.split()[0]
                break
            if process.poll() is not None:
                return ["the program ended with status %d before its window showed: %s"
                        % (process.returncode, open(LOG).read()[-2000:])]
            time.sleep(0.1)
        if wid is None:
            return ["no window titled 'Tidenhub: 174 mm' within %d s" % LIMIT]
        xdotool("windowmove", "--sync", wid, ORIGIN, ORIGIN)
        settle(wid)
        left, top = ORIGIN + 2, ORIGIN + 2
        width, height = 512, 512
        held = set()
        for step in sequence["steps"]:
            kind = step[0]
            if kind == "resize":
                width, height = step[1], step[2]
                xdotool("windowsize", "--sync", wid, width + 4, height + 4)
                settle(wid)
                continue
            x, y = left + step[1], top + step[2]
            button = BUTTONS[step[3]] if len(step) > 3 else "1"
            keys = [KEYS[k] for k in step[4]] if len(step) > 4 else []
            xdotool("mousemove", x, y)
            settle(wid)
            if kind == "move":
                continue
            for key in keys:
                xdotool("keydown", key)
            if kind == "press":
                xdotool("mousedown", button)
                held.add(button)
            elif kind == "release":
                xdotool("mouseup", button)
                held.discard(button)
            elif kind == "doubleClick":
                xdotool("click", "--repeat", 2, "--delay", 60, button)
            for key in reversed(keys):
                xdotool("keyup", key)
            settle(wid)
        sun = sequence["sun"]
        if sun is None:
            expected = "Tidenhub: 174 mm"
        elif "pixel" in sun:
            expected = caption_for_pixel(*sun["pixel"])
        else:
            expected = caption_for_angle(ANGLES[sun["angle"]])
        failures = []
        got = title(wid)
        if got != expected:
            failures.append("the title is '%s', expected '%s'" % (got, expected))
        # A bare move to a pixel of another range turns the Sun while the
        # drag lasts, and nothing otherwise.
        for probe in ((width // 2, height - 1), (0, height // 2), (width // 2, 0)):
            moved = caption_for_pixel(probe[0], probe[1], width, height)
            if moved != got:
                break
        xdotool("mousemove", left + probe[0], top + probe[1])
        after = title(wid)
        wanted = moved if sequence["dragging"] else got
        if after != wanted:
            failures.append("after a bare move the title is '%s', expected '%s' (%s)"
                            % (after, wanted, "dragging" if sequence["dragging"] else "no drag"))
        # The X server's buttons up again for the next window.
        for button in sorted(held):
            xdotool("mouseup", button)
        run(xclose, wid)
        process.wait(timeout=LIMIT)
        if process.returncode != 0:
            failures.append("the program ended with status %d" % process.returncode)
        return failures
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def check_sequences(table):
    """The table read strictly: an unknown step, button, key or angle, and a
    field missing, mistyped or unknown, are each refused with the sequence's
    name, never played as some default. Returns what is wrong, one line each."""
    fields = ("name", "steps", "sun", "draws", "dragging")
    kinds = ("press", "release", "move", "doubleClick", "resize")
    problems = []

    def integer(value):
        return isinstance(value, int) and not isinstance(value, bool)

    def one_of(value, names, what):
        if not isinstance(value, str) or value not in names:
            raise ValueError("unknown %s %s (%s)" % (what, json.dumps(value), ", ".join(names)))

    def check_step(step):
        if not isinstance(step, list) or not step:
            raise ValueError("%s is not a step" % json.dumps(step))
        one_of(step[0], kinds, "kind")
        clicks = step[0] not in ("move", "resize")
        if not 3 <= len(step) <= (5 if clicks else 3):
            raise ValueError("%s: %s" % (json.dumps(step), "x, y, and perhaps a button and keys" if clicks else "two numbers"))
        if not integer(step[1]) or not integer(step[2]):
            raise ValueError("%s: the coordinates are not integers" % json.dumps(step))
        if len(step) > 3:
            one_of(step[3], list(BUTTONS), "button")
        if len(step) > 4:
            if not isinstance(step[4], list):
                raise ValueError("the keys %s are not a list" % json.dumps(step[4]))
            for key in step[4]:
                one_of(key, list(KEYS), "key")

    def check_entry(entry):
        if not isinstance(entry, dict):
            raise ValueError("%s is not a sequence" % json.dumps(entry))
        for field in fields:
            if field not in entry:
                raise ValueError('no field "%s"' % field)
        for field in entry:
            if field not in fields:
                raise ValueError('unknown field "%s"' % field)
        if not isinstance(entry["steps"], list) or not entry["steps"]:
            raise ValueError("the steps are not a list of steps")
        for number, step in enumerate(entry["steps"], 1):
            try:
                check_step(step)
            except ValueError as e:
                raise ValueError("step %d: %s" % (number, e))
        sun = entry["sun"]
        if sun is not None:
            if not isinstance(sun, dict) or len(sun) != 1 or not ("pixel" in sun or "angle" in sun):
                raise ValueError('sun is %s: null, {"pixel": [x, y]} or {"angle": NAME}' % json.dumps(sun))
            if "pixel" in sun and not (isinstance(sun["pixel"], list) and len(sun["pixel"]) == 2
                                       and all(integer(v) for v in sun["pixel"])):
                raise ValueError("the sun's pixel %s is not [x, y]" % json.dumps(sun["pixel"]))
            if "angle" in sun:
                one_of(sun["angle"], list(ANGLES), "sun angle")
        if not integer(entry["draws"]):
            raise ValueError("draws is %s, not an integer" % json.dumps(entry["draws"]))
        if not isinstance(entry["dragging"], bool):
            raise ValueError("dragging is %s, not true or false" % json.dumps(entry["dragging"]))

    sequences = table.get("sequences") if isinstance(table, dict) else None
    if not isinstance(sequences, list) or not sequences:
        return ["no sequences"]
    for index, entry in enumerate(sequences, 1):
        name = entry.get("name") if isinstance(entry, dict) else None
        if not isinstance(name, str) or not name:
            problems.append("sequence %d: no name" % index)
            continue
        try:
            check_entry(entry)
        except ValueError as e:
            problems.append("sequence '%s': %s" % (name, e))
    return problems


def main():
    table = json.load(open(sequences_file))
    problems = check_sequences(table)
    for problem in problems:
        print("FAIL: %s: %s" % (sequences_file, problem))
    if problems:
        return 1
    sequences = table["sequences"]
    failed = 0
    for sequence in sequences:
        failures = play(sequence)
        # A start that wine did not bring to a window is tried once more,
        # and said; a second one fails.
        if len(failures) == 1 and failures[0].startswith("the program ended") and "before its window" in failures[0]:
            print("NOTE: %s: %s; started again" % (sequence["name"], failures[0]))
            failures = play(sequence)
        for f in failures:
            print("FAIL: %s: %s" % (sequence["name"], f))
        failed += bool(failures)
    print("window sequences: %d of %d as on the desktop" % (len(sequences) - failed, len(sequences)))
    return 1 if failed else 0


sys.exit(main())
